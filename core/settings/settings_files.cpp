/*
 * Keeps one parsed ProfileText per file path, loaded on first use and served from memory
 * afterwards. Path maps each IniFile to its path; the Kestrum.ini path follows the folder at each
 * call. Every read goes through Text. A successful write replaces the held text with the file's
 * text after the write, and a failed write drops it so the next read reloads.
 */
#include "core/settings/settings_files.h"

#include <limits>

#include "core/settings/settings_file.h"
#include "sys/session/state_paths.h"

namespace kestrum::core {

std::string SettingsFiles::Path(IniFile file) const {
  switch (file) {
    case IniFile::kKestrum:
      return SettingsFilePath(folder_);
    case IniFile::kBridge:
      return sys::BridgeSettingsPath();
    case IniFile::kDialUp:
      return sys::DialledConnectionPath();
  }
  // Only reached for a value outside the enum, which then maps to an empty path.
  return {};
}

// A reference returned here stays valid until Reread or a failed WriteText erases that path's
// entry.
const sys::ProfileText& SettingsFiles::Text(IniFile file) {
  std::string path = Path(file);
  const auto held = texts_.find(path);
  if (held != texts_.end()) return held->second;
  sys::ProfileText text = sys::ProfileText::Load(path);
  return texts_.emplace(std::move(path), std::move(text)).first->second;
}

void SettingsFiles::Reread(IniFile file) { texts_.erase(Path(file)); }

std::string SettingsFiles::ReadText(std::string_view section, const TextKey& key) {
  return Text(key.file).ReadString(section, key.name, key.fallback, key.buffer);
}

// Reads without a size cap, then rejects at buffer bytes or more; with buffer 256, 255 bytes pass
// and 256 give nullopt.
std::optional<std::string> SettingsFiles::ReadWholeText(std::string_view section, const TextKey& key) {
  std::string text =
      Text(key.file).ReadString(section, key.name, key.fallback, std::numeric_limits<std::size_t>::max());
  if (text.size() >= key.buffer) return std::nullopt;
  return text;
}

std::int32_t SettingsFiles::ReadInteger(std::string_view section, const IntegerKey& key) {
  return Text(key.file).ReadInt(section, key.name, key.fallback);
}

// Values such as "01", "yes" or "" give the key's fallback.
bool SettingsFiles::ReadSwitch(const SwitchKey& key) {
  const std::string value = ReadText(key.section, key.Text());
  if (value == "0") return false;
  if (value == "1") return true;
  return key.fallback;
}

bool SettingsFiles::WriteText(std::string_view section, const TextKey& key, std::string_view value) {
  std::string path = Path(key.file);
  std::string after;
  if (!sys::WriteProfileString(section, key.name, value, path, &after)) {
    // The file is as it was, or as another writer left it: read it again when asked.
    texts_.erase(path);
    return false;
  }
  // The cache takes the text as written, so later reads skip the disk.
  texts_.insert_or_assign(std::move(path), sys::ProfileText(after));
  return true;
}

bool SettingsFiles::WriteFlag(std::string_view section, const IntegerKey& key, bool on) {
  return WriteText(section, TextKey{key.file, key.name, "", 2}, on ? "1" : "0");
}

}  // namespace kestrum::core
