// The floor for the command-line switch: a plain program that does the same file
// work as one switch (read the settings file, read the hive, replace the hive
// atomically) and nothing else.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrum_floor <settings file> <hive file>\n");
    return 2;
  }
  const std::string settings = Slurp(argv[1]);
  const std::string hive = Slurp(argv[2]);
  if (settings.size() > hive.size() + (1u << 30)) return 1;  // keep the read from being optimised away
  const std::string tmp = std::string(argv[2]) + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, hive.data(), hive.size()) != static_cast<ssize_t>(hive.size()) || fsync(fd) != 0) return 1;
  close(fd);
  return rename(tmp.c_str(), argv[2]) == 0 ? 0 : 1;
}
