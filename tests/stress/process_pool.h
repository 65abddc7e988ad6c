#pragma once
// Runs many programs side by side, for tests where processes race over one hive and one
// settings file. Header-only: the stress and hostile test programs share it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kestrum::test {

// This test program, for tests that start it again in one of its helper modes.
inline std::filesystem::path SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Starts argv with exactly env in cwd, standard output and error going to the given files.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& cwd, const std::filesystem::path& out,
                   const std::filesystem::path& err) {
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot open the output files");
  const pid_t pid = StartProcess(argv, env, cwd, out_fd, err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return pid;
}

// One finished command of a lane.
struct LaneStep {
  std::size_t lane;
  std::size_t step;
  const std::vector<std::string>& argv;
  const ProcessResult& result;
};

// Runs the lanes at once; the commands of one lane run one after another. Calls finished
// for every command that has ended, in the order they end.
inline void RunLanes(const std::vector<std::vector<std::vector<std::string>>>& lanes,
                     const std::map<std::string, std::string>& env, const std::filesystem::path& cwd,
                     const std::function<void(const LaneStep&)>& finished) {
  TempDir scratch;
  std::map<pid_t, std::size_t> running;  // pid -> lane
  std::vector<std::size_t> next(lanes.size(), 0);
  const auto out_of = [&](std::size_t lane) { return scratch / ("out." + std::to_string(lane)); };
  const auto err_of = [&](std::size_t lane) { return scratch / ("err." + std::to_string(lane)); };
  const auto start = [&](std::size_t lane) {
    if (next[lane] < lanes[lane].size()) {
      running[Spawn(lanes[lane][next[lane]], env, cwd, out_of(lane), err_of(lane))] = lane;
    }
  };
  for (std::size_t lane = 0; lane < lanes.size(); ++lane) start(lane);
  while (!running.empty()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) throw std::runtime_error("waitpid");
    const auto it = running.find(pid);
    if (it == running.end()) continue;  // not one of ours
    const std::size_t lane = it->second;
    running.erase(it);
    ProcessResult result{ExitCodeOf(status), ReadFile(out_of(lane)), ReadFile(err_of(lane))};
    finished({lane, next[lane], lanes[lane][next[lane]], result});
    ++next[lane];
    start(lane);
  }
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrum::test
