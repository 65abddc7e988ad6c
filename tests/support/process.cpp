/*
 * Forks and execs helper programs with an exact environment, and runs one to its end while
 * collecting its output. RunProcess passes pipe write ends to StartProcess and closes its own
 * copies. It reads both pipes with poll until each reaches end of file, then waits for the child
 * and turns its status into an exit code with ExitCodeOf.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kestrum::test {

namespace {

void Drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // Reads at most 4096 bytes per call. End of file or an error appends nothing, which RunProcess
  // takes as the stream's end.
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& cwd, int out_fd, int err_fd) {
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> env_strings;
  // env_strings must outlive the fork, because c_env points into its strings; the map orders
  // variables by name.
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> c_argv, c_env;
  for (const auto& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env_strings) c_env.push_back(const_cast<char*>(e.c_str()));
  c_argv.push_back(nullptr);
  c_env.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    // Each failing step in the child exits with its own code (125, 126 or 127), which ExitCodeOf
    // passes on unchanged.
    if (null_in < 0) _exit(125);
    dup2(null_in, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // execve does no PATH search, so argv[0] must be a full path; it returns only on failure.
    execve(c_argv[0], c_argv.data(), c_env.data());
    _exit(127);
  }
  return pid;
}

// For example, exit(3) gives 3, and death by SIGKILL (9) gives 137.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::filesystem::path& cwd) {
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps these pipes out of the new program, except the copies dup2 makes on
  // descriptors 1 and 2, which do not carry the flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = StartProcess(argv, env, cwd, out_pipe[1], err_pipe[1]);
  // Closing the parent's write ends lets the reads reach end of file once every holder of the
  // child's copies has closed them.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    // Both pipes are watched together, so a child that fills one pipe does not stall while the
    // parent waits on the other.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::string& into = i == 0 ? result.out : result.err;
      const std::size_t before = into.size();
      Drain(fds[i].fd, into);
      // Nothing appended means end of file or an error. The descriptor is closed and set to -1,
      // which poll then skips.
      if (into.size() == before) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = ExitCodeOf(status);
  return result;
}

}  // namespace kestrum::test
