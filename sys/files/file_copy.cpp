#include "sys/files/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sys/files/file_io.h"

namespace kestrum::sys {

bool CopyFileOver(const std::string& source, const std::string& destination, std::string& reason) {
  try {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) throw std::system_error(errno, std::generic_category(), source);
    if (!S_ISREG(st.st_mode)) throw std::system_error(EINVAL, std::generic_category(), source);
    // Programs stay executable and other files do not become so; the umask has its say, as with cp.
    const FileMode mode = FileMode::New((st.st_mode & 0111) != 0 ? 0777 : 0666);
    // Reading the source whole before the rename also makes a copy onto itself harmless.
    const std::string content = ReadAll(in.get(), source);
    ReplaceFile(ReplacementTarget(destination), mode, content);
    return true;
  } catch (const std::system_error& error) {
    reason = error.what();
  } catch (const std::bad_alloc&) {
    reason = source + ": out of memory";
  }
  return false;
}

}  // namespace kestrum::sys
