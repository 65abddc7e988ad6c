#pragma once
// Files as the stores and the installer keep them: an owning descriptor, whole reads of
// regular files, and replacement in one step.
//
// | operation        | rule                                                                  |
// |------------------|-----------------------------------------------------------------------|
// | errors           | std::system_error with errno, its what() naming the path              |
// | reading          | regular files only (a pipe or a device is an error, never a hang);     |
// |                  | a missing file is "nothing", not an error                             |
// | replacing        | temporary file "<name>.tmp.<pid>" beside the target, written, given   |
// |                  | its final permission bits, fsync, rename over the target, folder fsync |
// | temporary file   | created with no permission bit the final file lacks, from the first   |
// |                  | moment; removed again when anything fails, the target then untouched  |
// | symbolic links   | a link to a file is kept: the file it leads to is replaced; a dangling |
// |                  | link is replaced by the file                                          |
// | leftovers        | temporaries of writers that died are removed by RemoveLeftovers, which |
// |                  | only a writer holding the file's lock may call; files kept without a  |
// |                  | lock use RemoveEndedWritersLeftovers, which spares running writers    |

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::sys {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    Reset();
    fd_ = other.Release();
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false when the close reported an error (a late write failure).
  bool Close();

 private:
  void Reset();
  int fd_;
};

// The permission bits a replaced file gets.
struct FileMode {
  mode_t bits = 0666;
  bool less_umask = true;  // a new file's bits less the umask, as open() gives them; else exactly these

  static FileMode Exactly(mode_t bits) { return {bits & 07777, false}; }
  static FileMode New(mode_t bits) { return {bits & 0777, true}; }
};

// The whole content of an open descriptor, from where it stands.
std::string ReadAll(int fd, const std::filesystem::path& path_for_errors);

// The bytes of a regular file; nothing when the file is missing. Anything but a regular file
// is an error with EINVAL.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path);

// The file that replacing path writes: the file a symbolic link leads to, else path itself.
std::filesystem::path ReplacementTarget(const std::filesystem::path& path);

using ByteSink = std::function<void(std::string_view)>;

// Replaces target (see ReplacementTarget: pass its result) with what write hands to its sink.
void ReplaceFile(const std::filesystem::path& target, FileMode mode, const std::function<void(const ByteSink&)>& write);
void ReplaceFile(const std::filesystem::path& target, FileMode mode, std::string_view content);

// Removes "<name>.tmp.<digits>" files beside target: under the target's lock no writer is
// inside its save, so any such file is the leftover of one that died there.
void RemoveLeftovers(const std::filesystem::path& target);

// Removes those of them whose writer has ended: no process with the id in the name is
// left. For files that no lock of ours guards, so that a running writer's temporary is
// never taken from under it.
void RemoveEndedWritersLeftovers(const std::filesystem::path& target);

// Makes a rename in the folder durable; best effort, the rename has happened either way.
void SyncFolder(const std::filesystem::path& folder);

// The folder a file is in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file);

}  // namespace kestrum::sys
