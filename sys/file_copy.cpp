/*
 * Copies a regular file over a destination by writing a hidden temporary beside it and renaming
 * that into place. Fd closes its descriptor on every return path, CopyContent streams the bytes,
 * and Reason pairs a path with the current errno text. The steps run in a fixed order (copy,
 * fchmod, fsync, close, rename, folder fsync), and the first failure stops the rest and unlinks
 * the temporary.
 */
#include "sys/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrum::sys {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Marks the descriptor closed before closing it, so the destructor never closes it twice; the
  // result matters because close can report a write that failed late.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool CopyContent(int from, int to) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes also ends the copy, so the loop cannot spin without progress.
      if (w <= 0) return false;
      done += w;
    }
  }
}

std::string Reason(const std::string& path) { return path + ": " + std::strerror(errno); }

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& destination, std::string& reason) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
    reason = Reason(source);
    return false;
  }
  // Anything but a regular file is refused with EINVAL.
  if (!S_ISREG(st.st_mode)) {
    reason = source + ": " + std::strerror(EINVAL);
    return false;
  }
  const std::size_t slash = destination.rfind('/');
  // For "dir/a.txt", slash is 3 and the pattern is "dir/.a.txt.XXXXXX"; for a bare "a.txt", slash
  // is npos, npos + 1 wraps to 0, and the pattern is ".a.txt.XXXXXX".
  std::string temp = destination.substr(0, slash + 1) + "." + destination.substr(slash + 1) + ".XXXXXX";
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) {
    reason = Reason(destination);
    return false;
  }
  // Reading the source whole before the rename also makes a copy onto itself harmless.
  const bool copied = CopyContent(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
                      ::fsync(out.get()) == 0 && out.Close() && ::rename(temp.c_str(), destination.c_str()) == 0;
  if (!copied) {
    reason = Reason(destination);
    ::unlink(temp.c_str());
    return false;
  }
  // For "/a" slash is 0 and the folder is "/"; for "a" it is "."; otherwise it is the part before
  // the last slash.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // makes the rename durable; the copy is complete either way
  return true;
}

}  // namespace kestrum::sys
