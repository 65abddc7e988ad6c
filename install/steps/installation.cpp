#include "install/steps/installation.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/exit_codes.h"
#include "sys/shell/shortcut.h"
#include "sys/files/file_copy.h"
#include "sys/files/folder_safety.h"

namespace kestrum::install {

namespace {

namespace fs = std::filesystem;

using core::kProgramMenuFolder;
// Where the menu entries are listed.
constexpr const char* kMenuCategories = "Network;";
// The class of the program's main window: Qt names it after the application, which
// the program names as its file.
constexpr const char* kWindowClass = kProgramFile;

// Empty when the file is there, else the path and why it cannot be found.
std::string WhyMissing(const std::string& path) {
  std::error_code ec;
  if (fs::exists(fs::status(path, ec))) return {};
  return path + ": " + (ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)).message();
}

// The desktop's own folders are made whole when missing: a fresh account may lack
// any of them, the applications folder included.
void MakeFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

// The icons sit in a folder of their own beside the program.
void MakeIconFolder(const std::string& install_folder) {
  std::error_code ec;
  fs::create_directory(FileIn(install_folder, core::kIconFolder), ec);
}

// The cause of a failed mkdir, in the installer's language.
std::string Cause(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "書き込みの権限がありません";
    case EROFS:
      return "読み取り専用のﾌｧｲﾙｼｽﾃﾑです";
    case ENOSPC:
    case EDQUOT:
      return "ﾃﾞｨｽｸの空きがありません";
    case ENOTDIR:
    case EEXIST:
      return "途中にﾌｫﾙﾀﾞでないﾌｧｲﾙがあります";
    case ENAMETOOLONG:
      return "名前が長すぎます";
    case ELOOP:
      return "ｼﾝﾎﾞﾘｯｸ ﾘﾝｸが循環しています";
    case ENOENT:
      return "ﾌｫﾙﾀﾞが途中で消えました";
    default:
      return "ﾌｫﾙﾀﾞを作成できません (" + std::string(std::strerror(error)) + ")";
  }
}

struct FileToCopy {
  std::string name;
  bool copy;
};

}  // namespace

std::string FileIn(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string DefaultInstallFolder(const std::string& home) { return FileIn(home, "Kestrumset"); }

std::string ResolveInstallFolder(const std::string& typed, const std::string& home,
                                 const std::string& current_directory) {
  if (typed.empty()) return {};
  std::string folder = typed;
  if (folder == "~") {
    folder = home;
  } else if (folder.rfind("~/", 0) == 0) {
    folder = FileIn(home, folder.substr(2));
  } else if (folder.front() != '/') {
    folder = FileIn(current_directory, folder);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FolderFailureText(const std::string& folder, int error) { return folder + ": " + Cause(error); }

InstallResult RunInstallation(const InstallOptions& options, const Locations& locations) {
  InstallResult result;
  const std::string folder =
      ResolveInstallFolder(options.install_folder, locations.shell.home, locations.current_directory);
  if (folder.empty()) {
    result.outcome = Outcome::kCopyFailed;
    result.detail = "ｲﾝｽﾄｰﾙ先のﾌｫﾙﾀﾞが指定されていません。";
    return result;
  }

  // Another user who can write the folder could replace the program its shortcuts start.
  // Checked again once the folder is there, in case someone else made it first.
  const auto refuse_unsafe_folder = [&] {
    const auto unsafe = sys::FolderOthersCanWrite(folder);
    if (!unsafe) return false;
    result.outcome = Outcome::kCopyFailed;
    result.detail = *unsafe + ": 他のﾕｰｻﾞｰが書き込めるﾌｫﾙﾀﾞです";
    return true;
  };
  if (refuse_unsafe_folder()) return result;

  // Missing parents are made too, as mkdir -p makes them: each with the user's umask.
  if (std::error_code ec; !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    // A file of that name: no folder was made, whatever the library says.
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      result.outcome = Outcome::kFolderFailed;
      result.detail = FolderFailureText(folder, ec.value());
      return result;
    }
  }
  if (refuse_unsafe_folder()) return result;

  // Every source is checked, settings file included, before anything is copied.
  std::vector<FileToCopy> files;
  for (const std::string& name : ProgramFiles()) files.push_back({name, true});
  files.push_back({kSettingsFile, options.ini_overwrite});
  files.push_back({kReadMeFile, true});
  for (const FileToCopy& file : files) {
    std::string missing = WhyMissing(FileIn(locations.source_folder, file.name));
    if (!missing.empty()) {
      result.outcome = Outcome::kSourceMissing;
      result.detail = std::move(missing);
      return result;
    }
  }

  // Copies replace what an earlier installation left.
  MakeIconFolder(folder);
  for (const FileToCopy& file : files) {
    if (!file.copy) continue;
    std::string reason;
    if (!sys::CopyFileOver(FileIn(locations.source_folder, file.name), FileIn(folder, file.name), reason)) {
      result.outcome = Outcome::kCopyFailed;
      result.detail = reason;
      return result;
    }
  }
  // The switcher started from any folder without a settings file of its own uses this one's.
  std::string record_failure;
  if (!core::WriteInstallationRecord(core::InstallationRecordPath(locations.shell.config), folder, record_failure)) {
    result.outcome = Outcome::kCopyFailed;
    result.detail = record_failure;
    return result;
  }

  // The shortcuts; one that cannot be saved does not stop the others.
  const std::string program = FileIn(folder, kProgramFile);
  const std::string program_menu = FileIn(locations.shell.programs, kProgramMenuFolder);
  const auto make = [&](const std::string& link_folder, const std::string& link_name,
                        std::vector<std::string> arguments, int icon_index) {
    sys::Shortcut shortcut;
    shortcut.link_path = FileIn(link_folder, link_name);
    shortcut.target = program;
    shortcut.arguments = std::move(arguments);
    shortcut.icon = core::IconFileFor(program, icon_index);
    // Only a start without a switch opens the main window.
    if (shortcut.arguments.empty()) shortcut.startup_wm_class = kWindowClass;
    if (link_folder == program_menu) shortcut.categories = kMenuCategories;
    if (!sys::CreateShortcut(shortcut)) result.failed_shortcuts.push_back(sys::ShortcutFilePath(shortcut.link_path));
  };
  // The switcher trims its argument, so one word per switch is all a shortcut passes.
  MakeFolders(program_menu);
  make(program_menu, core::kMainLink, {}, 0);
  make(program_menu, core::kModemLink, {"-MODEM"}, 1);
  make(program_menu, core::kLanLink, {"-LAN"}, 2);

  if (options.create_startup) {
    MakeFolders(locations.shell.autostart);
    make(locations.shell.autostart, core::kStartupLink, {"-AUTO"}, 0);
  }

  if (options.make_shortcut && (options.create_kestrum || options.create_modem || options.create_lan)) {
    MakeFolders(locations.shell.desktop);
    if (options.create_kestrum) make(locations.shell.desktop, core::kMainLink, {}, 0);
    if (options.create_modem) make(locations.shell.desktop, core::kModemLink, {"-MODEM"}, 1);
    if (options.create_lan) make(locations.shell.desktop, core::kLanLink, {"-LAN"}, 2);
  }

  if (!result.failed_shortcuts.empty()) result.outcome = Outcome::kShortcutsFailed;
  return result;
}

EndMessage MessageFor(const InstallResult& result) {
  switch (result.outcome) {
    case Outcome::kDone:
      return {"Kestrumset Install", "ｲﾝｽﾄｰﾙ完了", sys::MessageIcon::kInformation, core::kExitDone};
    case Outcome::kSourceMissing:
      return {"ｲﾝｽﾄｰﾙｴﾗｰ", "ｲﾝｽﾄｰﾙﾌｧｲﾙが見つかりません。\n" + result.detail, sys::MessageIcon::kError, core::kExitInstallFailed};
    case Outcome::kFolderFailed:
      return {"ｲﾝｽﾄｰﾙｴﾗｰ", "ｲﾝｽﾄｰﾙに失敗しました。\n" + result.detail, sys::MessageIcon::kError,
              core::kExitInstallFailed, false};
    case Outcome::kCopyFailed:
      return {"ｲﾝｽﾄｰﾙｴﾗｰ", "ｲﾝｽﾄｰﾙに失敗しました。\n" + result.detail, sys::MessageIcon::kError, core::kExitInstallFailed};
    case Outcome::kShortcutsFailed: {
      std::string text = "ｼｮｰﾄｶｯﾄを作成できませんでした。";
      for (const std::string& path : result.failed_shortcuts) text += "\n" + path;
      return {"ｲﾝｽﾄｰﾙｴﾗｰ", text, sys::MessageIcon::kWarning, core::kExitInstallFailed};
    }
  }
  return {};
}

}  // namespace kestrum::install
