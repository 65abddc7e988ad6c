#pragma once
// Runs a program to its end and collects what it printed.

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

// Runs argv[0] with exactly the given environment, in the given directory.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::filesystem::path& cwd);

}  // namespace kestrum::test
