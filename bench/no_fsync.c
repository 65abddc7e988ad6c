/* Preloaded into the switches timed by bench/desktop.sh: the hive's flushes to disk
 * become no-ops, so that their spread under load does not hide the bridge's cost.
 * The dconf service, a process of its own, still flushes its database. */

int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}
