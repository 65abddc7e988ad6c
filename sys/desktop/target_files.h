#pragma once
// Files and processes of the desktop targets: whole-file reads, replacing a file in
// one step, the settings kept from before the first change, and the session bus.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::sys {

// The file's bytes; nullopt when it does not exist. Sets reason and returns nullopt
// too when it exists but cannot be read: check reason.
std::optional<std::string> ReadTextFile(const std::string& path, std::string& reason);

// Why the file at path must not be replaced: it is not a regular file, or it has no
// write permission for anyone (whoever runs us, root included). Empty when it may
// be, or when it does not exist.
std::string ReplaceRefusal(const std::string& path);

// Replaces the file with text through a temporary file beside it and a rename,
// creating its folder. A file without any write permission is never replaced. A
// private file is readable by its owner only; any other keeps the bits it has.
// False with reason on failure; the old file is then whole.
bool ReplaceTextFile(const std::string& path, const std::string& text, std::string& reason,
                     bool private_file = false);

// Removes the temporary files that writers of the file left when they were killed
// before their rename.
void RemoveTextFileLeftovers(const std::string& path);

// Removes the file; a missing file is no failure.
bool RemoveTextFile(const std::string& path, std::string& reason);

// A target's settings from before the bridge first changed them: each key's old
// value, or nullopt when the key was not set.
using SavedSettings = std::map<std::string, std::optional<std::string>>;

// The settings from before are kept in a file of their own for each target
// (sys/session/state_paths.h), readable by the user alone: the settings can hold what
// the user keeps from others.
std::optional<SavedSettings> LoadSavedSettings(const std::string& path);
// Keeps the settings unless some are kept already.
bool KeepSavedSettings(const std::string& path, const SavedSettings& settings, std::string& reason);
// Keeps the settings in place of any kept before. The file is private: settings may
// hold a password.
bool StoreSavedSettings(const std::string& path, const SavedSettings& settings, std::string& reason);

// What the bridge wrote last, in the form of the settings from before, is recorded
// beside them. A key that no longer holds it was changed by the user since, and a
// restore leaves it as the user left it.
// Adds settings to the record of what was written last, replacing the keys they name.
bool RecordWrittenSettings(const std::string& path, const SavedSettings& settings, std::string& reason);

// Drops from before each key whose value now (changed(key, written value) true)
// differs from what the record at written_path says the bridge wrote; without a
// record, before stays whole.
void KeepUserChanges(SavedSettings& before, const std::string& written_path,
                     const std::function<bool(const std::string&, const std::optional<std::string>&)>& changed);

// True when something is at the path (an error while looking counts as nothing).
bool PathExists(const std::string& path);

// True when this process has a session bus to talk to: DBUS_SESSION_BUS_ADDRESS,
// or the bus socket in $XDG_RUNTIME_DIR.
bool HasSessionBus();

// The program's path when it is found in PATH, else empty.
std::string FindProgram(const std::string& name);

// Runs argv (no shell) with its output discarded; its exit code, or -1 when it
// could not be started or did not end normally.
int RunProgram(const std::vector<std::string>& argv);

}  // namespace kestrum::sys
