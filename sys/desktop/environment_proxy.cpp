// The proxy variables of new sessions: a file in $XDG_CONFIG_HOME/environment.d,
// which the user's service manager reads at log-in.

#include "sys/desktop/proxy_texts.h"
#include "sys/desktop/target_files.h"
#include "sys/desktop/targets.h"
#include "sys/session/state_paths.h"
#include "sys/session/user_folders.h"

namespace kestrum::sys {

namespace {

// The one key under which the saved and written records hold the whole file's text, nullopt
// standing for no file.
constexpr const char* kFileKey = "file";

std::string FilePath() { return ConfigFolder() + "/environment.d/60-kestrum-proxy.conf"; }

// A switch killed while writing leaves its temporary files beside these.
void RemoveTargetLeftovers() {
  RemoveTextFileLeftovers(FilePath());
  RemoveTextFileLeftovers(SavedSettingsPath("environment"));
}

// Makes the file hold text, or removes it when text is nullopt.
std::optional<std::string> Put(const std::string& path, const std::optional<std::string>& text) {
  // Returns the helper's reason on failure, nullopt when the file now holds text or is gone.
  std::string reason;
  const bool done = text ? ReplaceTextFile(path, *text, reason) : RemoveTextFile(path, reason);
  if (!done) return reason;
  return std::nullopt;
}

}  // namespace

// A read error (a non-empty reason) fails before anything changes. Empty text from
// EnvironmentFileText means the file should not exist at all.
std::optional<std::string> FollowEnvironment(const DesktopProxyValues& values) {
  RemoveTargetLeftovers();
  const std::string path = FilePath();
  std::string reason;
  const std::optional<std::string> current = ReadTextFile(path, reason);
  if (!reason.empty()) return reason;
  const std::string text = EnvironmentFileText(values);
  const std::optional<std::string> wanted = text.empty() ? std::nullopt : std::optional<std::string>(text);
  if (current == wanted) return std::nullopt;
  // The file's text is kept before it is replaced, so a write that fails later still leaves the
  // earlier file recorded for RestoreEnvironment.
  if (!KeepSavedSettings(SavedSettingsPath("environment"), {{kFileKey, current}}, reason)) return reason;
  if (auto failure = Put(path, wanted)) return failure;
  if (!RecordWrittenSettings(WrittenSettingsPath("environment"), {{kFileKey, wanted}}, reason)) return reason;
  return std::nullopt;
}

// Without a saved record there is nothing to bring back, and that counts as success.
std::optional<std::string> RestoreEnvironment() {
  RemoveTargetLeftovers();
  const std::string saved = SavedSettingsPath("environment");
  const std::string written = WrittenSettingsPath("environment");
  const std::optional<SavedSettings> before = LoadSavedSettings(saved);
  if (!before) return std::nullopt;
  const std::string path = FilePath();
  std::string reason;
  const std::optional<std::string> current = ReadTextFile(path, reason);
  if (!reason.empty()) return reason;
  SavedSettings restored = *before;
  // A record without the key still restores, meaning the file is removed.
  restored.try_emplace(kFileKey, std::nullopt);
  // If KeepUserChanges drops the key, the find below fails and the file is left as the user has
  // it.
  KeepUserChanges(restored, written,
                  [&current](const std::string&, const std::optional<std::string>& value) { return current != value; });
  const auto found = restored.find(kFileKey);
  if (found != restored.end()) {
    if (auto failure = Put(path, found->second)) return failure;
  }
  // The records are removed only after the file is put back; a failed Put keeps them for another
  // attempt.
  if (!RemoveTextFile(saved, reason) || !RemoveTextFile(written, reason)) return reason;
  return std::nullopt;
}

}  // namespace kestrum::sys
