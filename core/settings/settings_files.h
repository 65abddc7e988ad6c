#pragma once
// The settings files of one run (core/settings/settings_schema.h): Kestrum.ini in the
// run's settings folder, bridge.ini and dialup.ini in the user's configuration folder.
// Each file is read and parsed at its first read and answered from memory after that;
// Reread is for the reads that must see the file as it is now. A write goes to disk at
// once, and later reads see the file as that write left it. Kestrum.ini's path is formed
// anew at each access (another folder's file is another file); the user's configuration
// folder is looked up once, when bridge.ini or dialup.ini is first wanted.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/settings_schema.h"
#include "sys/text/profile.h"

namespace kestrum::sys {
class WorkingDirectory;
}

namespace kestrum::core {

class SettingsFiles {
 public:
  // Kestrum.ini is the one in folder.
  explicit SettingsFiles(const sys::WorkingDirectory& folder) : folder_(folder) {}
  SettingsFiles(const SettingsFiles&) = delete;
  SettingsFiles& operator=(const SettingsFiles&) = delete;

  std::string Path(IniFile file) const;

  // The file's text, read at the first call for its path.
  const sys::ProfileText& Text(IniFile file);
  // Drops what is held of the file: the next read goes to the disk.
  void Reread(IniFile file);

  // The key's text in section, or its default.
  std::string ReadText(std::string_view section, const TextKey& key);
  // The key's text when it fits the key's buffer whole; nullopt when it is longer, so that
  // a caller never applies a shortened host, port or list.
  std::optional<std::string> ReadWholeText(std::string_view section, const TextKey& key);
  // The key's number in section, or its default when missing or empty.
  std::int32_t ReadInteger(std::string_view section, const IntegerKey& key);
  // "1" reads as on and "0" as off; anything else as the default.
  bool ReadSwitch(const SwitchKey& key);

  // Sets the key to value; false when the file could not be written.
  bool WriteText(std::string_view section, const TextKey& key, std::string_view value);
  // Sets the key to "1" or "0"; false when the file could not be written.
  bool WriteFlag(std::string_view section, const IntegerKey& key, bool on);

 private:
  const sys::WorkingDirectory& folder_;
  std::map<std::string, sys::ProfileText, std::less<>> texts_;  // by path
};

}  // namespace kestrum::core
