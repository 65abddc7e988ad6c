#pragma once
// Copying one file over another so that a failed copy never leaves a torn file.

#include <string>

namespace kestrum::sys {

// Copies source to destination as sys/files/file_io.h replaces a file: 0777 less the umask when
// the source is executable by anyone, else 0666 less the umask. An existing destination is
// replaced; on failure it stays as it was and reason says why.
bool CopyFileOver(const std::string& source, const std::string& destination, std::string& reason);

}  // namespace kestrum::sys
