#include "sys/files/working_directory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kestrum::sys {

std::string ProcessWorkingDirectory::Get() const {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // A removed or unreachable directory has no absolute name; "." still names it,
    // where an empty text would turn "<cwd>/file" into a file at the root.
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace kestrum::sys
