// KDE's proxy settings: the [Proxy Settings] group of kioslaverc, written by KDE's
// configuration tool where one is installed, then announced to KIO on the session bus.

#include <array>

#include "sys/desktop/bridge.h"
#include "sys/desktop/desktop_module.h"
#include "sys/desktop/kde_config_text.h"
#include "sys/desktop/proxy_texts.h"
#include "sys/desktop/target_files.h"
#include "sys/desktop/targets.h"
#include "sys/session/state_paths.h"
#include "sys/session/user_folders.h"

namespace kestrum::sys {

namespace {

constexpr const char* kGroup = "Proxy Settings";
constexpr std::array<const char*, 6> kManagedKeys{"ProxyType", "httpProxy", "httpsProxy",
                                                  "ftpProxy", "socksProxy", "NoProxyFor"};

std::string ConfigPath() { return ConfigFolder() + "/kioslaverc"; }

std::string ConfigTool() {
  std::string tool = FindProgram("kwriteconfig6");
  return tool.empty() ? FindProgram("kwriteconfig5") : tool;
}

// The group's entries now; nullopt with reason when the file cannot be read.
std::optional<std::map<std::string, std::string>> CurrentEntries(const std::string& path, std::string& reason) {
  const std::optional<std::string> text = ReadTextFile(path, reason);
  if (!reason.empty()) return std::nullopt;
  return text ? KdeGroupEntries(*text, kGroup) : std::map<std::string, std::string>{};
}

bool Agrees(const std::map<std::string, std::string>& current,
            const std::map<std::string, std::optional<std::string>>& wanted) {
  for (const auto& [key, value] : wanted) {
    const auto found = current.find(key);
    if (value ? found == current.end() || found->second != *value : found != current.end()) return false;
  }
  return true;
}

// A switch killed while writing leaves its temporary files beside these.
void RemoveTargetLeftovers() {
  RemoveTextFileLeftovers(ConfigPath());
  RemoveTextFileLeftovers(SavedSettingsPath("kde"));
}

// Tells running KDE programs to read kioslaverc again, through the desktop module.
// Without a session bus no KDE program is there to tell.
std::optional<std::string> AnnounceReload() {
  if (!HasSessionBus()) return std::nullopt;
  const DesktopModule* module = LoadModule<DesktopModule>();
  if (module == nullptr) return std::string("部品 (") + DesktopModule::kFile + ") を読み込めません";
  std::optional<std::string> failure;
  module->announce_kio_reload(&failure);
  return failure;
}

// Writes the entries that differ, reads them back and announces the change.
std::optional<std::string> Write(const std::string& path, const std::string& tool,
                                 const std::map<std::string, std::string>& current,
                                 const std::map<std::string, std::optional<std::string>>& wanted) {
  std::map<std::string, std::optional<std::string>> changes;
  for (const auto& [key, value] : wanted) {
    if (!Agrees(current, {{key, value}})) changes.emplace(key, value);
  }
  // The tool would replace even a file the user made read-only.
  std::string reason = ReplaceRefusal(path);
  if (!reason.empty()) return reason;
  if (!tool.empty()) {
    for (const auto& [key, value] : changes) {
      std::vector<std::string> argv{tool, "--file", path, "--group", kGroup, "--key", key};
      if (value) {
        argv.push_back(*value);
      } else {
        argv.emplace_back("--delete");
      }
      if (RunProgram(argv) != 0) return "'" + path + "' の書き込みに失敗しました (" + tool + ")";
    }
  } else {
    const std::optional<std::string> text = ReadTextFile(path, reason);
    if (!reason.empty()) return reason;
    if (!ReplaceTextFile(path, EditKdeGroup(text.value_or(""), kGroup, changes), reason)) return reason;
  }
  const auto written = CurrentEntries(path, reason);
  if (!written) return reason;
  if (!Agrees(*written, wanted)) return "'" + path + "' の書き込みに失敗しました";
  return AnnounceReload();
}

}  // namespace

std::optional<std::string> FollowKde(const DesktopProxyValues& values) {
  RemoveTargetLeftovers();
  const std::string path = ConfigPath();
  const std::string tool = ConfigTool();
  if (tool.empty() && !PathExists(path)) return std::nullopt;
  std::string reason;
  const auto current = CurrentEntries(path, reason);
  if (!current) return reason;
  std::map<std::string, std::optional<std::string>> wanted;
  for (const auto& [key, value] : KdeProxyEntries(values)) wanted.emplace(key, value);
  // KDE reads a missing ProxyType as no proxy: a user who never set one already agrees.
  std::map<std::string, std::string> effective = *current;
  effective.try_emplace("ProxyType", "0");
  if (Agrees(effective, wanted)) return std::nullopt;

  SavedSettings before;
  for (const char* key : kManagedKeys) {
    const auto found = current->find(key);
    before[key] = found == current->end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  if (!KeepSavedSettings(SavedSettingsPath("kde"), before, reason)) return reason;
  const std::optional<std::string> failure = Write(path, tool, *current, wanted);
  // Recorded when the file holds it, also when only telling KIO failed.
  const auto now = CurrentEntries(path, reason);
  if (now && Agrees(*now, wanted) && !RecordWrittenSettings(WrittenSettingsPath("kde"), wanted, reason)) return reason;
  return failure;
}

std::optional<std::string> RestoreKde() {
  RemoveTargetLeftovers();
  const std::string saved = SavedSettingsPath("kde");
  const std::string written = WrittenSettingsPath("kde");
  std::optional<SavedSettings> before = LoadSavedSettings(saved);
  if (!before) return std::nullopt;
  const std::string path = ConfigPath();
  const std::string tool = ConfigTool();
  if (tool.empty() && !PathExists(path)) return std::nullopt;
  std::string reason;
  const auto current = CurrentEntries(path, reason);
  if (!current) return reason;
  KeepUserChanges(*before, written, [&current](const std::string& key, const std::optional<std::string>& value) {
    return !Agrees(*current, {{key, value}});
  });
  if (!Agrees(*current, *before)) {
    if (auto failure = Write(path, tool, *current, *before)) return failure;
  }
  if (!RemoveTextFile(saved, reason) || !RemoveTextFile(written, reason)) return reason;
  return std::nullopt;
}

}  // namespace kestrum::sys
