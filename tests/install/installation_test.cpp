/*
 * Tests the installation steps without the window: RunInstallation, MessageFor and the
 * install-folder helpers. The Installation fixture creates a temporary home whose desktop, menu,
 * autostart and config folders do not exist yet, reads the ship from KESTRUM_DIST_DIR and installs
 * into the default folder. Each test changes options_ or locations_ and calls Install. It then
 * checks the outcome and detail, the files on disk, the desktop entries read through Keys, and the
 * EndMessage built by MessageFor. UseOwnSource swaps in a ship folder of the test's own, whose
 * contents are tagged with a version string, for tests that change or delete source files.
 */
#include "install/steps/installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sys/shell/shortcut.h"
#include "tests/support/exec_value.h"
#include "tests/support/temp_dir.h"

namespace kestrum::install {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// The keys of a desktop entry file, string escapes undone only where the test needs them.
std::map<std::string, std::string> Keys(const fs::path& file) {
  // Each line is split at its first '=', so "Exec=a=b" gives Exec with the value "a=b"; lines
  // without '=' are skipped, and a later duplicate key replaces an earlier one.
  std::map<std::string, std::string> keys;
  const std::string text = ReadFile(file);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    // When the last line has no newline, end is npos: substr takes the rest of the text and pos
    // jumps to the end, which stops the loop.
    pos = end == std::string::npos ? text.size() : end + 1;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// The same system text for ENOENT that the installer appends to a missing file's path.
std::string NoSuchFile() { return std::generic_category().message(ENOENT); }

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // The error_code overload makes a missing folder give an empty set instead of throwing; only
  // direct entries are listed, folders included.
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
  return names;
}

class Installation : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test gets its own root_ and starts from
  // defaults.
  Installation() {
    locations_.shell.home = (root_ / "home").string();
    fs::create_directories(locations_.shell.home);
    // None of these exist yet, as on a fresh account.
    locations_.shell.autostart = locations_.shell.home + "/.config/autostart";
    locations_.shell.desktop = locations_.shell.home + "/Desktop";
    locations_.shell.programs = locations_.shell.home + "/.local/share/applications";
    locations_.shell.config = locations_.shell.home + "/.config";
    locations_.current_directory = root_.path().string();
    // The shared built ship; tests that alter source files switch to UseOwnSource.
    locations_.source_folder = KESTRUM_DIST_DIR;
    // The home folder plus /Kestrumset, as the InstallFolder test checks.
    options_.install_folder = DefaultInstallFolder(locations_.shell.home);
  }

  fs::path Installed(const std::string& name) const { return fs::path(options_.install_folder) / name; }
  fs::path ProgramMenu() const { return fs::path(locations_.shell.programs) / "Kestrumset"; }

  // A ship folder of our own, for tests that change or remove its files.
  void UseOwnSource(const std::string& version) {
    const fs::path source = root_ / "ship";
    // Content such as "libkestrum-gui.so 2" shows which round of install wrote a file.
    for (const std::string& name : ProgramFiles()) WriteFile(source / name, name + " " + version);
    // Only the program file is executable in this ship.
    fs::permissions(source / kProgramFile, fs::perms(0755));
    WriteFile(source / kSettingsFile, "[Kestrum]\nChangeSound=1\n");
    WriteFile(source / kReadMeFile, "read me " + version);
    locations_.source_folder = source.string();
  }

  InstallResult Install() { return RunInstallation(options_, locations_); }

  test::TempDir root_;
  Locations locations_;
  InstallOptions options_;
};

// With defaults, every program file and the read-me are copied, but the settings file is not.
TEST_F(Installation, FirstInstallationCopiesTheProgramAndReadMeButNoSettingsFile) {
  const InstallResult result = Install();
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.detail;

  for (const std::string& name : ProgramFiles()) {
    EXPECT_EQ(ReadFile(Installed(name)), ReadFile(fs::path(KESTRUM_DIST_DIR) / name)) << name;
  }
  EXPECT_EQ(ReadFile(Installed(kReadMeFile)), ReadFile(fs::path(KESTRUM_DIST_DIR) / kReadMeFile));
  EXPECT_FALSE(fs::exists(Installed(kSettingsFile)));
  // No entry named install ends up in the install folder.
  EXPECT_FALSE(fs::exists(Installed("install")));
  struct stat st {};
  ASSERT_EQ(stat(Installed(kProgramFile).c_str(), &st), 0);
  // The owner's execute bit survives the copy.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);

  const EndMessage message = MessageFor(result);
  EXPECT_EQ(message.caption, "Kestrumset Install");
  EXPECT_EQ(message.text, "ｲﾝｽﾄｰﾙ完了");
  EXPECT_EQ(message.icon, sys::MessageIcon::kInformation);
  EXPECT_EQ(message.exit_code, 0);
}

TEST_F(Installation, TheReadMesNameEveryFileItWrites) {
  options_.ini_overwrite = true;
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  const std::string readme = ReadFile(fs::path(KESTRUM_SOURCE_DIR) / "res/readme.txt");
  const std::string readme_md = ReadFile(fs::path(KESTRUM_SOURCE_DIR) / "README.md");
  int files = 0;
  // Walks the whole temporary root, so every regular file written, including entries, settings,
  // icons and the installation record, must be named in both read-mes.
  for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(readme.find(name), std::string::npos) << name << " is missing from readme.txt";
    EXPECT_NE(readme_md.find(name), std::string::npos) << name << " is missing from README.md";
  }
  // Guards against a walk that finds almost nothing and so passes trivially.
  EXPECT_GT(files, 10);
}

TEST_F(Installation, MakesEveryShortcutWithItsArgumentFolderAndIcon) {
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  const std::string program = Installed(kProgramFile).string();
  struct Expected {
    fs::path file;
    std::vector<std::string> arguments;
    int icon;
  } shortcuts[] = {
      {ProgramMenu() / "Kestrumset.desktop", {}, 0},
      {ProgramMenu() / "MODEMﾓｰﾄﾞ 切替.desktop", {"-MODEM"}, 1},
      {ProgramMenu() / "LANﾓｰﾄﾞ 切替.desktop", {"-LAN"}, 2},
      {fs::path(locations_.shell.autostart) / "Kest自動切替.desktop", {"-AUTO"}, 0},
      {fs::path(locations_.shell.desktop) / "Kestrumset.desktop", {}, 0},
      {fs::path(locations_.shell.desktop) / "MODEMﾓｰﾄﾞ 切替.desktop", {"-MODEM"}, 1},
      {fs::path(locations_.shell.desktop) / "LANﾓｰﾄﾞ 切替.desktop", {"-LAN"}, 2},
  };
  for (const auto& s : shortcuts) {
    SCOPED_TRACE(s.file.string());
    ASSERT_TRUE(fs::exists(s.file));
    auto keys = Keys(s.file);
    // Name is the file stem, for example "LANﾓｰﾄﾞ 切替" for "LANﾓｰﾄﾞ 切替.desktop".
    EXPECT_EQ(keys["Name"], s.file.stem().string());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), s.arguments.begin(), s.arguments.end());
    // Exec parses into the installed program path followed by that entry's switch, if it has one.
    EXPECT_EQ(test::ParseExec(keys["Exec"]), argv);
    EXPECT_EQ(keys["Path"], options_.install_folder);
    // The icon number selects a file in the install folder: icon 2 gives icons/kestrum-2.svg.
    EXPECT_EQ(keys["Icon"], Installed("icons/kestrum-" + std::to_string(s.icon) + ".svg").string());
    EXPECT_TRUE(fs::exists(keys["Icon"]));
    // A menu places the menu entries; a desktop ties a start without a switch to
    // the main window; every entry hides once the program is gone.
    EXPECT_EQ(keys["TryExec"], program);
    // Only program-menu entries carry a category; desktop and autostart entries have none.
    EXPECT_EQ(keys["Categories"], s.file.parent_path() == ProgramMenu() ? "Network;" : "");
    // Only an entry without a switch names the window class.
    EXPECT_EQ(keys["StartupWMClass"], s.arguments.empty() ? "Kestrum" : "");
  }
}

TEST_F(Installation, SettingsFileIsCopiedOnlyWhenOverwriteIsTicked) {
  fs::create_directories(options_.install_folder);
  WriteFile(Installed(kSettingsFile), "[Kestrum]\nLanSound=mine.wav\n");
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  // An existing settings file survives while ini_overwrite is false.
  EXPECT_EQ(ReadFile(Installed(kSettingsFile)), "[Kestrum]\nLanSound=mine.wav\n");

  options_.ini_overwrite = true;
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  // With ini_overwrite set, the ship's settings file replaces it.
  EXPECT_EQ(ReadFile(Installed(kSettingsFile)), ReadFile(fs::path(KESTRUM_DIST_DIR) / kSettingsFile));
}

TEST_F(Installation, AMissingSourceFileStopsBeforeAnyCopy) {
  // The settings file is looked for even when it would not be copied.
  for (const std::string missing :
       {kReadMeFile, kSettingsFile, kProgramFile, "kestrum-follow", "libkestrum-core.so", "libkestrum-gui.so", "libkestrum-desktop.so", "libkestrum-nm.so"}) {
    SCOPED_TRACE(missing);
    // A fresh ship each round, because the previous round removed one of its files.
    UseOwnSource("1");
    fs::remove(fs::path(locations_.source_folder) / missing);
    // Removing the install folder lets each round check that the folder is made again and left
    // empty.
    fs::remove_all(options_.install_folder);

    const InstallResult result = Install();
    EXPECT_EQ(result.outcome, Outcome::kSourceMissing);
    // The second line of the box says which file and why.
    EXPECT_EQ(result.detail, locations_.source_folder + "/" + missing + ": " + NoSuchFile());
    // The folder has been made, and nothing else.
    EXPECT_TRUE(fs::is_directory(options_.install_folder));
    // Nothing is copied, not even files checked before the missing one.
    EXPECT_EQ(FilesIn(options_.install_folder), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(ProgramMenu()));

    const EndMessage message = MessageFor(result);
    EXPECT_EQ(message.caption, "ｲﾝｽﾄｰﾙｴﾗｰ");
    // The first line is fixed and the second line is the result's detail.
    EXPECT_EQ(message.text, "ｲﾝｽﾄｰﾙﾌｧｲﾙが見つかりません。\n" + result.detail);
    EXPECT_EQ(message.icon, sys::MessageIcon::kError);
    // Exit code 1, as with every error that ends the installer.
    EXPECT_EQ(message.exit_code, 1);
  }
}

TEST_F(Installation, AFailedCopyStopsAndKeepsWhatWasCopied) {
  // The read-me cannot replace a folder of that name; the program before it is in place.
  fs::create_directories(Installed(kReadMeFile));
  InstallResult result = Install();
  EXPECT_EQ(result.outcome, Outcome::kCopyFailed);
  // The detail contains the read-me's install path.
  EXPECT_NE(result.detail.find(Installed(kReadMeFile).string()), std::string::npos) << result.detail;
  // The program, copied before the read-me, stays in place.
  EXPECT_TRUE(fs::exists(Installed(kProgramFile)));
  // Shortcuts are not made after a failed copy.
  EXPECT_FALSE(fs::exists(ProgramMenu()));
  EndMessage message = MessageFor(result);
  EXPECT_EQ(message.caption, "ｲﾝｽﾄｰﾙｴﾗｰ");
  EXPECT_EQ(message.text, "ｲﾝｽﾄｰﾙに失敗しました。\n" + result.detail);
  EXPECT_EQ(message.icon, sys::MessageIcon::kError);
  EXPECT_EQ(message.exit_code, 1);

  // An empty folder text installs nowhere, rather than at the root.
  options_.install_folder.clear();
  result = Install();
  EXPECT_EQ(result.outcome, Outcome::kCopyFailed);
  // This wording replaces the usual path-and-cause detail for an empty folder.
  EXPECT_EQ(MessageFor(result).text, "ｲﾝｽﾄｰﾙに失敗しました。\nｲﾝｽﾄｰﾙ先のﾌｫﾙﾀﾞが指定されていません。");
}

// Missing parents are made as mkdir -p makes them, each with the user's umask; the
// installation is recorded for the switcher.
TEST_F(Installation, AFolderWithMissingParentsIsMadeWholeAndRecorded) {
  // With umask 027, new folders get 0777 with 027 cleared, which is 0750, checked below.
  const mode_t old_umask = umask(027);
  options_.install_folder = (root_ / "home/My Apps/deeper/Kestrum").string();
  const InstallResult result = Install();
  // Restored before any assertion, so a failure cannot leave the process with this umask.
  umask(old_umask);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.detail;
  EXPECT_TRUE(fs::exists(Installed(kProgramFile)));
  for (const char* folder : {"home/My Apps", "home/My Apps/deeper", "home/My Apps/deeper/Kestrum"}) {
    struct stat st {};
    ASSERT_EQ(stat((root_ / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0750u) << folder;
  }
  // The record sits in the config folder and holds the folder path followed by a newline.
  EXPECT_EQ(ReadFile(root_ / "home/.config/kestrum/installation"), options_.install_folder + "\n");
}

// A folder that cannot be made: the cause in the installer's language on the second
// line, nothing copied or recorded, and the window stays for the user to correct it.
TEST_F(Installation, AFolderThatCannotBeMadeIsReportedAndTheWindowStays) {
  WriteFile(root_ / "home/a file", "not a folder");
  // Ordinary file permissions, so the failure comes from the file's type rather than from access.
  fs::permissions(root_ / "home/a file", fs::perms(0644));
  struct Case {
    std::string folder;
    std::string cause;
  } cases[] = {
      {(root_ / "home/a file/Kestrumset").string(), "途中にﾌｫﾙﾀﾞでないﾌｧｲﾙがあります"},
      {(root_ / "home/a file").string(), "途中にﾌｫﾙﾀﾞでないﾌｧｲﾙがあります"},
  };
  // Both a path through the file and the file itself give the same cause.
  for (const Case& c : cases) {
    options_.install_folder = c.folder;
    const InstallResult result = Install();
    EXPECT_EQ(result.outcome, Outcome::kFolderFailed) << c.folder;
    const EndMessage message = MessageFor(result);
    EXPECT_EQ(message.caption, "ｲﾝｽﾄｰﾙｴﾗｰ");
    EXPECT_EQ(message.text, "ｲﾝｽﾄｰﾙに失敗しました。\n" + c.folder + ": " + c.cause);
    EXPECT_EQ(message.icon, sys::MessageIcon::kError);
    // ends is false, so the window stays open.
    EXPECT_FALSE(message.ends);
  }
  if (geteuid() != 0) {  // permissions do not hold back root
    fs::create_directories(root_ / "locked");
    // Read and execute only: nothing can be made inside.
    fs::permissions(root_ / "locked", fs::perms(0555));
    options_.install_folder = (root_ / "locked/Kestrumset").string();
    const InstallResult result = Install();
    // Write access is restored at once, so the temporary folder can still be removed.
    fs::permissions(root_ / "locked", fs::perms(0755));
    EXPECT_EQ(MessageFor(result).text, "ｲﾝｽﾄｰﾙに失敗しました。\n" + options_.install_folder + ": 書き込みの権限がありません");
  }
  // No case got as far as shortcuts or the installation record.
  EXPECT_FALSE(fs::exists(ProgramMenu()));
  EXPECT_FALSE(fs::exists(root_ / "home/.config/kestrum/installation"));
}

// Another user who can write the installation folder, or a folder above it that is not
// sticky, could replace the program the start-up entry runs: nothing is installed there.
TEST_F(Installation, RefusesAFolderAnotherUserCanWrite) {
  struct Case {
    const char* name;
    fs::perms parent, target;  // target fs::perms::unknown: not made before
    bool refused;
    uid_t owner = 0;           // of the target, when the test runs as the superuser; 0: the test's own
  };
  constexpr uid_t kNobody = 65534;
  // Only the superuser can give a folder to another owner, so the two cases that need this are
  // added only then.
  const bool superuser = ::geteuid() == 0;
  std::vector<Case> cases = {
      {"private folder", fs::perms(0755), fs::perms(0755), false},
      {"folder writable by all", fs::perms(0755), fs::perms(0777), true},
      {"sticky folder writable by all", fs::perms(0755), fs::perms(01777), true},
      {"made in a parent writable by all", fs::perms(0777), fs::perms::unknown, true},
      {"made in a sticky parent, as in /tmp", fs::perms(01777), fs::perms::unknown, false},
      {"existing, below a parent writable by all", fs::perms(0777), fs::perms(0755), true},
  };
  if (superuser) {
    cases.push_back({"owned by another user", fs::perms(0755), fs::perms(0755), true, kNobody});
    cases.push_back({"another user's, in a sticky parent", fs::perms(01777), fs::perms(0755), true, kNobody});
  }
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own parent, parent0, parent1 and so on, so no case sees another case's
    // folders.
    const fs::path parent = root_ / ("parent" + std::to_string(round++));
    const fs::path target = parent / "Kestrumset";
    fs::create_directory(parent);
    if (c.target != fs::perms::unknown) {
      fs::create_directory(target);
      fs::permissions(target, c.target);
      if (c.owner != 0) {
        // A group of -1 leaves the group unchanged.
        ASSERT_EQ(::chown(target.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
      }
    }
    // The parent's mode is applied last, after the target has been made inside it.
    fs::permissions(parent, c.parent);
    options_.install_folder = target.string();
    const InstallResult result = Install();
    if (c.refused) {
      EXPECT_EQ(result.outcome, Outcome::kCopyFailed);
      EXPECT_NE(result.detail.find("他のﾕｰｻﾞｰが書き込めるﾌｫﾙﾀﾞです"), std::string::npos) << result.detail;
      EXPECT_FALSE(fs::exists(target / kProgramFile));
      // A refused target that did not exist before must not be created.
      if (c.target == fs::perms::unknown) {
        EXPECT_FALSE(fs::exists(target));
      }
    } else {
      EXPECT_EQ(result.outcome, Outcome::kDone) << result.detail;
    }
    // The parent is reset to 0755 so the temporary root can be cleaned up.
    fs::permissions(parent, fs::perms(0755));
  }
}

// Installed files get the bits cp would give them: the umask is honoured, and only the
// program, its module and the desktop entries are executable.
TEST_F(Installation, InstalledFilesHonourTheUmask) {
  // Under umask 077 the program and modules get 0700 and other files get 0600, as checked below.
  const mode_t old_mask = ::umask(077);
  const InstallResult result = Install();
  ::umask(old_mask);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.detail;
  const auto mode = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(mode(Installed(kProgramFile)), 0700u);
  EXPECT_EQ(mode(Installed("libkestrum-gui.so")), 0700u);
  EXPECT_EQ(mode(Installed(kReadMeFile)), 0600u);
  EXPECT_EQ(mode(Installed(core::IconFileFor(kProgramFile, 0))), 0600u);
  // Desktop entries are also executable.
  EXPECT_EQ(mode(ProgramMenu() / "Kestrumset.desktop"), 0700u);
}

TEST_F(Installation, ChecksChooseTheStartupAndDesktopShortcuts) {
  const fs::path desktop = locations_.shell.desktop;
  struct Case {
    bool make_shortcut, kestrum, modem, lan, startup;
    std::set<std::string> desktop_files;
  } cases[] = {
      {true, true, true, true, true, {"Kestrumset.desktop", "MODEMﾓｰﾄﾞ 切替.desktop", "LANﾓｰﾄﾞ 切替.desktop"}},
      {false, true, true, true, true, {}},  // the boxes inside the group do not count
      {true, false, true, false, false, {"MODEMﾓｰﾄﾞ 切替.desktop"}},
      {true, false, false, true, true, {"LANﾓｰﾄﾞ 切替.desktop"}},
      {false, false, false, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.make_shortcut << c.kestrum << c.modem << c.lan << c.startup);
    // Desktop, .config and .local are removed each round, so every round sees only its own
    // shortcuts; the install folder stays.
    fs::remove_all(locations_.shell.home + "/Desktop");
    fs::remove_all(locations_.shell.home + "/.config");
    fs::remove_all(locations_.shell.home + "/.local");
    options_.make_shortcut = c.make_shortcut;
    options_.create_kestrum = c.kestrum;
    options_.create_modem = c.modem;
    options_.create_lan = c.lan;
    options_.create_startup = c.startup;
    ASSERT_EQ(Install().outcome, Outcome::kDone);

    // The desktop entries follow the three inner options only while make_shortcut is set.
    EXPECT_EQ(FilesIn(desktop), c.desktop_files);
    EXPECT_EQ(FilesIn(locations_.shell.autostart),
              c.startup ? std::set<std::string>{"Kest自動切替.desktop"} : std::set<std::string>{});
    // The program menu is always made.
    EXPECT_EQ(FilesIn(ProgramMenu()),
              (std::set<std::string>{"Kestrumset.desktop", "MODEMﾓｰﾄﾞ 切替.desktop", "LANﾓｰﾄﾞ 切替.desktop"}));
  }
}

TEST_F(Installation, InstallingAgainOverwritesProgramReadMeAndShortcuts) {
  UseOwnSource("1");
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  const fs::path lan = ProgramMenu() / "LANﾓｰﾄﾞ 切替.desktop";
  const std::string first_lan = ReadFile(lan);
  // A tampered menu entry, later expected back in its first form.
  WriteFile(lan, "[Desktop Entry]\nType=Application\nName=changed\nExec=/bin/false\n");
  // Kept across reinstall, because ini_overwrite stays false.
  WriteFile(Installed(kSettingsFile), "mine");

  UseOwnSource("2");
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  // The content from the version 2 ship proves the program was overwritten.
  EXPECT_EQ(ReadFile(Installed(kProgramFile)), std::string(kProgramFile) + " 2");
  EXPECT_EQ(ReadFile(Installed("libkestrum-gui.so")), "libkestrum-gui.so 2");
  EXPECT_EQ(ReadFile(Installed(kReadMeFile)), "read me 2");
  EXPECT_EQ(ReadFile(lan), first_lan);
  EXPECT_EQ(ReadFile(Installed(kSettingsFile)), "mine");
  // Nothing but the installed files: no temporary copies stay behind.
  EXPECT_EQ(FilesIn(options_.install_folder),
            (std::set<std::string>{kProgramFile, "kestrum-follow", "libkestrum-core.so", "libkestrum-gui.so", "libkestrum-desktop.so", "libkestrum-nm.so", "icons", kSettingsFile,
                                   kReadMeFile}));
}

TEST_F(Installation, InstallingIntoTheShipFolderItselfKeepsItsFiles) {
  UseOwnSource("1");
  // Source and destination are the same folder, so copying onto itself must leave the content
  // intact.
  options_.install_folder = locations_.source_folder;
  options_.ini_overwrite = true;
  ASSERT_EQ(Install().outcome, Outcome::kDone);
  EXPECT_EQ(ReadFile(Installed(kProgramFile)), std::string(kProgramFile) + " 1");
  EXPECT_EQ(ReadFile(Installed(kReadMeFile)), "read me 1");
  // The settings file is still the ship's own, although ini_overwrite is set.
  EXPECT_EQ(ReadFile(Installed(kSettingsFile)), "[Kestrum]\nChangeSound=1\n");
}

TEST_F(Installation, ShortcutsThatCannotBeSavedAreReportedAfterTheOthers) {
  // A file where the desktop folder should be: the desktop shortcuts cannot be saved.
  WriteFile(locations_.shell.desktop, "not a folder");
  const InstallResult result = Install();
  // This outcome is reported even though the files and the other entries were made.
  EXPECT_EQ(result.outcome, Outcome::kShortcutsFailed);
  const std::string desktop = locations_.shell.desktop;
  // Failed paths are listed in the order Kestrumset, MODEM, LAN.
  EXPECT_EQ(result.failed_shortcuts,
            (std::vector<std::string>{desktop + "/Kestrumset.desktop", desktop + "/MODEMﾓｰﾄﾞ 切替.desktop",
                                      desktop + "/LANﾓｰﾄﾞ 切替.desktop"}));
  EXPECT_TRUE(fs::exists(Installed(kProgramFile)));
  // The three program-menu entries and the one autostart entry were still saved.
  EXPECT_EQ(FilesIn(ProgramMenu()).size(), 3u);
  EXPECT_EQ(FilesIn(locations_.shell.autostart).size(), 1u);

  const EndMessage message = MessageFor(result);
  EXPECT_EQ(message.caption, "ｲﾝｽﾄｰﾙｴﾗｰ");
  // Each failed path gets its own line under the heading line.
  EXPECT_EQ(message.text, "ｼｮｰﾄｶｯﾄを作成できませんでした。\n" + desktop + "/Kestrumset.desktop\n" + desktop +
                              "/MODEMﾓｰﾄﾞ 切替.desktop\n" + desktop + "/LANﾓｰﾄﾞ 切替.desktop");
  // A warning rather than an error icon, yet the exit code is still 1.
  EXPECT_EQ(message.icon, sys::MessageIcon::kWarning);
  EXPECT_EQ(message.exit_code, 1);
}

TEST(InstallFolder, IsMadeAbsoluteAndKeepsTheRootsSlash) {
  struct Case {
    std::string typed, folder;
  } cases[] = {
      {"/opt/Kestrumset", "/opt/Kestrumset"},
      {"/opt/Kestrumset//", "/opt/Kestrumset"},
      {"/", "/"},
      {"~", "/home/u"},
      {"~/Kestrumset", "/home/u/Kestrumset"},
      {"~other", "/work/~other"},
      {"Kestrumset", "/work/Kestrumset"},
      {"ｲﾝｽﾄｰﾙ 先/", "/work/ｲﾝｽﾄｰﾙ 先"},
      {"", ""},
  };
  // Trailing slashes go except on the root; "~" and "~/" expand the home folder, while "~other" is
  // not shorthand and resolves against the working directory to /work/~other; empty stays empty.
  for (const auto& c : cases) EXPECT_EQ(ResolveInstallFolder(c.typed, "/home/u", "/work"), c.folder) << c.typed;
  // With the root as working directory, the result is "/x", not "//x".
  EXPECT_EQ(ResolveInstallFolder("x", "/home/u", "/"), "/x");
  // With the root as home, "~/x" becomes "/x".
  EXPECT_EQ(ResolveInstallFolder("~/x", "/", "/work"), "/x");
  EXPECT_EQ(DefaultInstallFolder("/home/u"), "/home/u/Kestrumset");

  // The shortcuts' working directory is the program's folder: at the root the slash stays.
  EXPECT_EQ(sys::TargetFolder(FileIn(ResolveInstallFolder("/", "/home/u", "/work"), kProgramFile)), "/");
  // The trailing slash typed after /opt/K is dropped before the folder is taken.
  EXPECT_EQ(sys::TargetFolder(FileIn(ResolveInstallFolder("/opt/K/", "/home/u", "/work"), kProgramFile)), "/opt/K");
}

}  // namespace
}  // namespace kestrum::install
