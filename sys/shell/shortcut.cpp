#include "sys/shell/shortcut.h"

#include "sys/shell/desktop_entry.h"

namespace kestrum::sys {

namespace {

constexpr const char* kEnv = "/usr/bin/env";

// The link's file name without ".lnk" or ".desktop": the entry's Name.
std::string LinkName(std::string_view link_path) {
  std::string_view name = link_path.substr(link_path.rfind('/') + 1);
  for (const std::string_view extension : {std::string_view(".lnk"), std::string_view(".desktop")}) {
    if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension) {
      name.remove_suffix(extension.size());
      break;
    }
  }
  return std::string(name);
}

}  // namespace

std::string ShortcutFilePath(std::string_view link_path) {
  std::string path(link_path);
  constexpr std::string_view kLnk = ".lnk";
  constexpr std::string_view kDesktop = ".desktop";
  if (path.size() >= kLnk.size() && std::string_view(path).substr(path.size() - kLnk.size()) == kLnk) {
    path.resize(path.size() - kLnk.size());
  } else if (path.size() >= kDesktop.size() &&
             std::string_view(path).substr(path.size() - kDesktop.size()) == kDesktop) {
    return path;
  }
  return path + std::string(kDesktop);
}

std::string TargetFolder(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string folder(target.substr(0, slash + 1));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool CreateShortcut(const Shortcut& shortcut) {
  if (shortcut.link_path.empty() || shortcut.target.empty()) return false;
  // No launcher may be handed a program whose name holds "=", not even through env below.
  if (shortcut.target.find('=') != std::string::npos) return false;
  DesktopEntry entry;
  entry.name = LinkName(shortcut.link_path);
  // GLib looks for the program before it reads %% as %, so it would never find a
  // program whose path holds a percent sign: such a program is started through env.
  if (shortcut.target.find('%') != std::string::npos) entry.exec.push_back(kEnv);
  entry.exec.push_back(shortcut.target);
  entry.try_exec = shortcut.target;
  entry.exec.insert(entry.exec.end(), shortcut.arguments.begin(), shortcut.arguments.end());
  entry.path = shortcut.working_directory.value_or(TargetFolder(shortcut.target));
  entry.icon = shortcut.icon;
  entry.categories = shortcut.categories;
  entry.startup_wm_class = shortcut.startup_wm_class;
  return WriteDesktopEntry(ShortcutFilePath(shortcut.link_path), entry);
}

}  // namespace kestrum::sys
