#pragma once
// Taking files and folders away. Each call is done when the thing is gone, also when
// it was never there; otherwise it gives the path and the reason.

#include <string>

namespace kestrum::sys {

// Removes a file or a symbolic link (never what the link leads to).
bool RemoveFileAt(const std::string& path, std::string& reason);

// Removes a folder when it is empty; a folder that still holds something stays, and
// that is no failure.
bool RemoveFolderIfEmpty(const std::string& path, std::string& reason);

// Removes a folder and everything in it; a symbolic link is removed as a link.
bool RemoveTree(const std::string& path, std::string& reason);

}  // namespace kestrum::sys
