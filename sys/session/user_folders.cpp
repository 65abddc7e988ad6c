#include "sys/session/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "sys/text/text.h"
#include "sys/session/user_account.h"

namespace kestrum::sys {

namespace {

std::string AccountHome() {
  const auto account = EffectiveUserAccount();
  return account && !account->home.empty() ? account->home : "/";
}

// Without its trailing slashes, except for the root itself.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG base directory variable counts only when it holds an absolute path.
std::string BaseDir(const EnvironmentLookup& env, std::string_view name, const std::string& fallback) {
  const auto value = env(name);
  if (value && !value->empty() && value->front() == '/') return WithoutTrailingSlash(*value);
  return fallback;
}

// The value of a shell assignment: one double-quoted word (backslash escapes the
// next character) or a bare word.
std::optional<std::string> ShellWord(std::string_view text) {
  std::string word;
  if (!text.empty() && text.front() == '"') {
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '"') return word;
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      word += text[i];
    }
    return std::nullopt;  // no closing quote
  }
  const std::size_t end = text.find_first_of(" \t#");
  return std::string(text.substr(0, end));
}

struct BaseFolders {
  std::string home;
  std::string config;
  std::string data;
};

// The folders that come from the environment alone, without reading a file.
BaseFolders BaseFoldersFor(const EnvironmentLookup& env) {
  BaseFolders folders;
  const auto home = env("HOME");
  folders.home = WithoutTrailingSlash(home && !home->empty() ? *home : AccountHome());
  const std::string base = folders.home == "/" ? "" : folders.home;
  folders.config = BaseDir(env, "XDG_CONFIG_HOME", base + "/.config");
  folders.data = BaseDir(env, "XDG_DATA_HOME", base + "/.local/share");
  return folders;
}

std::optional<std::string> ProcessVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::optional<std::string> DesktopDirFromUserDirs(std::string_view text, const std::string& home) {
  std::optional<std::string> desktop;
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    if (line.substr(0, kKey.size()) != kKey) continue;
    line = TrimBlanks(line.substr(kKey.size()));
    if (line.empty() || line.front() != '=') continue;
    const auto word = ShellWord(TrimBlanks(line.substr(1)));
    if (!word) continue;
    // Only the two forms the convention allows: relative to $HOME, or absolute.
    constexpr std::string_view kHome = "$HOME";
    if (word->compare(0, kHome.size(), kHome) == 0 &&
        (word->size() == kHome.size() || (*word)[kHome.size()] == '/')) {
      const std::string joined = (home == "/" ? "" : home) + word->substr(kHome.size());
      desktop = joined.empty() ? "/" : WithoutTrailingSlash(joined);
    } else if (!word->empty() && word->front() == '/') {
      desktop = WithoutTrailingSlash(*word);
    }
    // Later lines win, as when the file is sourced by a shell.
  }
  return desktop;
}

UserFolders UserFoldersFor(const EnvironmentLookup& env) {
  const BaseFolders base_folders = BaseFoldersFor(env);
  UserFolders folders;
  folders.home = base_folders.home;
  const std::string base = folders.home == "/" ? "" : folders.home;
  const std::string& config = base_folders.config;
  const std::string& data = base_folders.data;

  folders.config = config;
  folders.data = data;
  folders.autostart = config + "/autostart";
  folders.programs = data + "/applications";
  folders.desktop = DesktopDirFromUserDirs(ReadWholeFile(config + "/user-dirs.dirs"), folders.home)
                        .value_or(base + "/Desktop");
  return folders;
}

UserFolders CurrentUserFolders() { return UserFoldersFor(ProcessVariable); }

std::string ConfigFolder() { return BaseFoldersFor(ProcessVariable).config; }

std::string DataFolder() { return BaseFoldersFor(ProcessVariable).data; }

}  // namespace kestrum::sys
