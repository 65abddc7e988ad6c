#pragma once
// Copying one file over another so that a failed copy never leaves a torn file.

#include <string>

namespace kestrum::sys {

// Copies source to destination through a temporary file beside the destination
// and a rename, with the source's permission bits. An existing destination is
// replaced; on failure it stays as it was and reason says why.
bool CopyFileOver(const std::string& source, const std::string& destination, std::string& reason);

}  // namespace kestrum::sys
