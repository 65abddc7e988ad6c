#pragma once
// Runs a program to its end and collects what it printed.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrum::test {

struct ProcessResult {
  int exit_code = -1;  // as a shell sees it (0..255), or 128 + signal
  std::string out;
  std::string err;
};

// Starts argv[0] with exactly the given environment, in the given directory, its
// standard input from /dev/null and its output and errors to the given descriptors.
pid_t StartProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& cwd, int out_fd, int err_fd);

// The exit code of a wait status as a shell sees it: 0..255, or 128 + signal.
int ExitCodeOf(int status);

// Runs argv[0] with exactly the given environment, in the given directory.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::filesystem::path& cwd);

}  // namespace kestrum::test
