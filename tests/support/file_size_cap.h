#pragma once
// Caps the size of files this process writes, as a full disk would; even root obeys it.

#include <sys/resource.h>

#include <csignal>

namespace kestrum::test {

class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;  // a write past the cap fails with EFBIG instead of killing
    applied_ = ::sigaction(SIGXFSZ, &ignore, &old_action_) == 0 && ::getrlimit(RLIMIT_FSIZE, &old_limit_) == 0;
    rlimit capped = old_limit_;
    capped.rlim_cur = bytes;
    applied_ = applied_ && ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

  bool applied() const { return applied_; }

 private:
  struct sigaction old_action_ {};
  rlimit old_limit_{};
  bool applied_ = false;
};

}  // namespace kestrum::test
