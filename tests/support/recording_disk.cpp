/*
 * Wraps the real disk so each Read and Replace is appended to touched before being passed through,
 * and counts those entries per file for assertions. Clear empties the record.
 */
#include "tests/support/recording_disk.h"

#include <algorithm>

namespace kestrum::test {

namespace {

int Count(const std::vector<RecordingDisk::Touch>& touched, bool replaced, const std::filesystem::path& file) {
  // Both sides are normalized lexically, so "a/./b" and "a/b" count as one file, while a symlink
  // and its target stay different paths.
  const std::filesystem::path wanted = file.lexically_normal();
  return static_cast<int>(std::count_if(touched.begin(), touched.end(), [&](const RecordingDisk::Touch& touch) {
    return touch.replaced == replaced && touch.path.lexically_normal() == wanted;
  }));
}

}  // namespace

std::optional<std::string> RecordingDisk::Read(const std::filesystem::path& path) {
  // The read is recorded before it happens, so a read of a missing file still counts.
  touched.push_back({false, path});
  return sys::RealDisk().Read(path);
}

void RecordingDisk::Replace(const std::filesystem::path& target, sys::FileMode mode, std::string_view content) {
  touched.push_back({true, target});
  sys::RealDisk().Replace(target, mode, content);
}

int RecordingDisk::Replacements(const std::filesystem::path& file) const { return Count(touched, true, file); }

int RecordingDisk::Reads(const std::filesystem::path& file) const { return Count(touched, false, file); }

void RecordingDisk::Clear() { touched.clear(); }

}  // namespace kestrum::test
