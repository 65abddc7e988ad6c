/*
 * Reads, replaces and removes the text files the desktop targets use, keeps a record of settings
 * as they were before, and finds and runs helper programs. A saved record is a "[Before]" header,
 * then one escaped "key=value" line per setting, where the value is "set:" plus the text, or
 * "unset" for a setting that was absent. KeepSavedSettings writes a record only when none exists,
 * and RecordWrittenSettings merges keys into one. KeepUserChanges drops from a before-record each
 * key whose written value the callback reports as changed. Failures come back as false or nullopt,
 * with a message in reason where the function takes one.
 */
#include "sys/desktop/target_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "sys/files/file_io.h"

extern char** environ;

namespace kestrum::sys {

namespace {

constexpr std::string_view kSavedHeader = "[Before]";

std::string ErrnoText(int error) { return std::strerror(error); }

// Saved settings sit on one "key=value" line each: backslashes and line breaks are
// escaped, and in keys the equals sign too.
std::string Escape(std::string_view text, bool key) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '=' && key) {
      out += "\\q";
    } else {
      out += c;
    }
  }
  return out;
}

// Any other escaped character stands for itself, and a backslash at the very end is kept as it is.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i] == 'q' ? '=' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Set values always carry "set:", so a value whose text is "unset" cannot be mistaken for an
// absent setting.
std::string SavedSettingsText(const SavedSettings& settings) {
  std::string text = std::string(kSavedHeader) + "\n";
  for (const auto& [key, value] : settings) {
    text += Escape(key, true) + "=" + (value ? "set:" + Escape(*value, false) : std::string("unset")) + "\n";
  }
  return text;
}

}  // namespace

std::optional<std::string> ReadTextFile(const std::string& path, std::string& reason) {
  reason.clear();
  try {
    return ReadRegularFile(path);
  } catch (const std::system_error& error) {
    reason = "'" + path + "' を読めません (" + ErrnoText(error.code().value()) + ")";
    return std::nullopt;
  }
}

// A path that stat cannot read is no refusal. Only an existing file that is not regular, or one
// with no write bit for anyone, stops a replace.
std::string ReplaceRefusal(const std::string& path) {
  struct stat old {};
  if (stat(path.c_str(), &old) != 0) return {};
  if (!S_ISREG(old.st_mode)) return "'" + path + "' はﾌｧｲﾙではありません";
  if ((old.st_mode & 0222) == 0) return "'" + path + "' は書き込み禁止です";
  return {};
}

bool ReplaceTextFile(const std::string& path, const std::string& text, std::string& reason, bool private_file) {
  reason = ReplaceRefusal(path);
  if (!reason.empty()) return false;
  std::error_code ec;
  // A failure to create the directories is not reported here; only the replace's own failure sets
  // reason.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  struct stat old {};
  // A file that is there keeps its bits; a new one gets what a program's new file gets.
  const FileMode mode = private_file                       ? FileMode::Exactly(0600)
                        : stat(path.c_str(), &old) == 0 ? FileMode::Exactly(old.st_mode)
                                                        : FileMode::New(0666);
  try {
    ReplaceFile(ReplacementTarget(path), mode, text);
    return true;
  } catch (const std::system_error& error) {
    reason = "'" + path + "' の書き込みに失敗しました (" + ErrnoText(error.code().value()) + ")";
    return false;
  } catch (const std::bad_alloc&) {
    reason = "'" + path + "' の書き込みに失敗しました (" + ErrnoText(ENOMEM) + ")";
    return false;
  }
}

void RemoveTextFileLeftovers(const std::string& path) { RemoveEndedWritersLeftovers(ReplacementTarget(path)); }

bool RemoveTextFile(const std::string& path, std::string& reason) {
  // A file that is already gone counts as removed.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  reason = "'" + path + "' を削除できません (" + ErrnoText(errno) + ")";
  return false;
}

// An unreadable file gives nullopt. The header and lines without '=' are skipped, a value not
// starting with "set:" reads as unset, and a later line for the same key wins.
std::optional<SavedSettings> LoadSavedSettings(const std::string& path) {
  std::string reason;
  const std::optional<std::string> text = ReadTextFile(path, reason);
  if (!text) return std::nullopt;
  SavedSettings settings;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line == kSavedHeader) continue;
    const std::string key = Unescape(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    if (value.starts_with("set:")) {
      settings[key] = Unescape(value.substr(4));
    } else {
      settings[key] = std::nullopt;
    }
  }
  return settings;
}

bool KeepSavedSettings(const std::string& path, const SavedSettings& settings, std::string& reason) {
  // An existing record is left untouched, so the settings saved first survive later calls.
  if (access(path.c_str(), F_OK) == 0) return true;
  return StoreSavedSettings(path, settings, reason);
}

bool StoreSavedSettings(const std::string& path, const SavedSettings& settings, std::string& reason) {
  return ReplaceTextFile(path, SavedSettingsText(settings), reason, true);
}

bool RecordWrittenSettings(const std::string& path, const SavedSettings& settings, std::string& reason) {
  // An unreadable record starts empty; the given keys overwrite recorded ones and other keys stay.
  SavedSettings record = LoadSavedSettings(path).value_or(SavedSettings{});
  for (const auto& [key, value] : settings) record[key] = value;
  return ReplaceTextFile(path, SavedSettingsText(record), reason, true);
}

void KeepUserChanges(SavedSettings& before, const std::string& written_path,
                     const std::function<bool(const std::string&, const std::optional<std::string>&)>& changed) {
  const std::optional<SavedSettings> written = LoadSavedSettings(written_path);
  // Without a written record, before is left unchanged.
  if (!written) return;
  for (const auto& [key, value] : *written) {
    if (changed(key, value)) before.erase(key);
  }
}

bool PathExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// An empty DBUS_SESSION_BUS_ADDRESS falls through to the runtime directory, which must be an
// absolute path holding a socket named bus.
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return false;
  struct stat st {};
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Without PATH, a fixed list of directories is searched. Empty and relative PATH entries are
// skipped, so the current directory is never searched. An empty result means nothing executable
// was found.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = std::min(dirs.find(':'), dirs.size());
    const std::string dir(dirs.substr(0, colon));
    dirs.remove_prefix(std::min(colon + 1, dirs.size()));
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The child gets /dev/null for its three standard streams and the caller's environment.
// posix_spawn does not search PATH, so argv[0] must be a path, as FindProgram returns. The result
// is the exit status, or -1 if spawning or waiting fails or the child does not exit normally.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // waitpid is retried when a signal interrupts it; any other error gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrum::sys
