// The floor for the command-line switch: a plain program that does the same file
// work as one switch and nothing else: one read of each file the switch reads (a
// file that is not there costs its failed open, as it does the switch), then one
// atomic replacement of the hive (temporary file, fsync, rename).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Reads the whole file; its size, or 0 when it cannot be opened.
size_t ReadWhole(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[65536];
  size_t total = 0;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
  close(fd);
  return total;
}

std::string Slurp(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kestrum_floor <hive file> [other file read]...\n");
    return 2;
  }
  size_t read_bytes = 0;
  for (int i = 2; i < argc; ++i) read_bytes += ReadWhole(argv[i]);
  const std::string hive = Slurp(argv[1]);
  if (read_bytes > hive.size() + (1u << 30)) return 1;  // keeps the reads from being optimised away
  const std::string tmp = std::string(argv[1]) + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, hive.data(), hive.size()) != static_cast<ssize_t>(hive.size()) || fsync(fd) != 0) return 1;
  close(fd);
  return rename(tmp.c_str(), argv[1]) == 0 ? 0 : 1;
}
