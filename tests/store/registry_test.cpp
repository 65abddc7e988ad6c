/*
 * Drives Registry over a hive file in a temporary folder and checks what reaches the disk. It also
 * checks what other Registry objects, HiveTransactions and forked processes see. The fixture
 * writes a hive holding key K, lists the hive's folder to catch leftover files, and probes the
 * lock file with a non-blocking flock. Tests cover the save points (CloseKey, destruction, or a
 * transaction's Commit), skipped saves when nothing changed, failed saves that keep the old file
 * and are forgotten, a missing file seeded from FreshSystem, and locking shared within a thread
 * but serializing processes.
 */
#include "store/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/hive_file.h"
#include "store/hive_transaction.h"
#include "store/hive_text.h"
#include "tests/support/file_size_cap.h"
#include "tests/support/hive_file_text.h"
#include "tests/support/temp_dir.h"

namespace kestrum::sys {
namespace {

namespace fs = std::filesystem;
using test::HiveFileText;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each test gets a fresh TempDir. The hive sits two folders below it, in config/kestrum, so a test
// can start without the hive's folder.
class RegistryTest : public ::testing::Test {
 protected:
  // A hive holding one key "K" with the given value lines.
  void WriteKey(const std::string& value_lines) {
    WriteFile(hive.path(), HiveFileText().Key("K", value_lines));
  }
  // Sorted names in the hive's folder. Tests expect the hive's name alone, so no temporary file
  // may remain.
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hive.path().parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // True when another process could take the hive's lock now.
  bool LockIsFree() const {
    // A missing lock file counts as free. flock locks belong to an open file description, so this
    // fresh descriptor conflicts with a lock held through any other one, even in this process.
    const int fd = ::open(hive.lock_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  TempDir dir;
  HiveFile hive{dir / "config/kestrum/HKEY_CURRENT_USER.reg"};
};

// The message of the registry error a call throws, or nothing.
template <typename Call>
std::optional<std::string> ErrorOf(Call call) {
  // Only RegistryError is caught; any other exception reaches gtest and fails the test.
  try {
    call();
  } catch (const RegistryError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// Each message embeds the value name in quotes within a fixed text. Later tests compare whole
// messages against these same texts.
TEST(RegistryErrors, MessagesNameTheValue) {
  EXPECT_STREQ(InvalidTypeError("EnableAutodial").what(), "'EnableAutodial' のﾃﾞｰﾀ型が不正です");
  EXPECT_STREQ(SetFailedError("ProxyServer").what(), "'ProxyServer' の設定に失敗しました");
  EXPECT_STREQ(GetFailedError("Count").what(), "'Count' の取得に失敗しました");
}

// The buffer starts as AA bytes, so each case shows which bytes the call wrote. The result is the
// count copied, so a shorter value fills only the low bytes. A missing value returns 0 without an
// error. A dword, a string, or a value longer than the buffer throws the invalid-type message and
// leaves the buffer untouched.
TEST_F(RegistryTest, ReadBinaryData) {
  const std::string invalid = "'EnableAutodial' のﾃﾞｰﾀ型が不正です";
  struct Case {
    const char* what;
    const char* line;
    int result;
    std::array<unsigned char, 4> buffer;  // after the call, starting from AA AA AA AA
    const char* error;
  } cases[] = {
      {"four bytes", "\"EnableAutodial\"=hex:01,00,00,00\n", 4, {1, 0, 0, 0}, nullptr},
      {"shorter value fills the low bytes", "\"EnableAutodial\"=hex:02,01\n", 2, {2, 1, 0xAA, 0xAA}, nullptr},
      {"empty value", "\"EnableAutodial\"=hex:\n", 0, {0xAA, 0xAA, 0xAA, 0xAA}, nullptr},
      {"missing value leaves the buffer", "\"Other\"=hex:01\n", 0, {0xAA, 0xAA, 0xAA, 0xAA}, nullptr},
      {"name in other case", "\"ENABLEAUTODIAL\"=hex:05,00,00,00\n", 4, {5, 0, 0, 0}, nullptr},
      {"stored as dword", "\"EnableAutodial\"=dword:00000001\n", 0, {0xAA, 0xAA, 0xAA, 0xAA}, "invalid"},
      {"stored as string", "\"EnableAutodial\"=\"1\"\n", 0, {0xAA, 0xAA, 0xAA, 0xAA}, "invalid"},
      {"longer than the buffer", "\"EnableAutodial\"=hex:01,00,00,00,00\n", 0, {0xAA, 0xAA, 0xAA, 0xAA}, "invalid"},
  };
  for (const Case& c : cases) {
    WriteKey(c.line);
    // A new Registry after WriteKey replaced the file, so each case reads its own text.
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K")) << c.what;
    std::array<unsigned char, 4> buffer;
    buffer.fill(0xAA);
    int result = -1;
    // result stays -1 when the call throws; only the error is checked in that branch.
    const auto error = ErrorOf([&] { result = reg.ReadBinaryData("EnableAutodial", buffer.data(), buffer.size()); });
    if (c.error != nullptr) {
      EXPECT_EQ(error, invalid) << c.what;
    } else {
      EXPECT_EQ(error, std::nullopt) << c.what;
      EXPECT_EQ(result, c.result) << c.what;
    }
    EXPECT_EQ(buffer, c.buffer) << c.what;
  }
}

// ReadString takes string, expandable string and hex(1) data and stops at the first NUL.
// hex(1):61,62,00,63 reads as "ab", and the expand value reads as "%A%" without its trailing x.
TEST_F(RegistryTest, ReadStringAndReadInteger) {
  WriteKey(
      "\"sz\"=\"http=cache:8080;\"\n"
      "\"empty\"=\"\"\n"
      "\"expand\"=hex(2):25,41,25,00,78\n"
      "\"zero\"=hex(1):61,62,00,63\n"
      "\"emptybin\"=hex:\n"
      "\"bin\"=hex:01\n"
      "\"dw\"=dword:ffffffff\n"
      "\"dw2\"=dword:0000002a\n"
      "\"shortdw\"=hex(4):01,02\n");
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  EXPECT_EQ(reg.ReadString("sz"), "http=cache:8080;");
  EXPECT_EQ(reg.ReadString("SZ"), "http=cache:8080;");
  EXPECT_EQ(reg.ReadString("empty"), "");
  // A missing value reads as empty here, while ReadInteger below throws the get-failed message for
  // it.
  EXPECT_EQ(reg.ReadString("missing"), "");
  EXPECT_EQ(reg.ReadString("expand"), "%A%");
  EXPECT_EQ(reg.ReadString("zero"), "ab");
  EXPECT_EQ(reg.ReadString("emptybin"), "");  // no data reads as empty whatever its type
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("bin"); }), "'bin' のﾃﾞｰﾀ型が不正です");
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("dw"); }), "'dw' のﾃﾞｰﾀ型が不正です");

  // ffffffff read as a signed 32-bit value is -1. A two-byte dword and any other type are refused.
  EXPECT_EQ(reg.ReadInteger("dw"), -1);
  EXPECT_EQ(reg.ReadInteger("DW2"), 42);
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("missing"); }), "'missing' の取得に失敗しました");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("bin"); }), "'bin' のﾃﾞｰﾀ型が不正です");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("sz"); }), "'sz' のﾃﾞｰﾀ型が不正です");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("shortdw"); }), "'shortdw' のﾃﾞｰﾀ型が不正です");
}

// Writing enableautodial replaces the dword with binary but keeps the spelling EnableAutodial. A
// name can be deleted only once, and new names are appended after the existing ones.
TEST_F(RegistryTest, WritesPersistAndASecondRegistrySeesThem) {
  WriteKey("\"EnableAutodial\"=dword:00000001\n\"Keep\"=\"k\"\n\"Gone\"=\"g\"\n");
  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    const std::uint8_t mode[4] = {1, 0, 0, 0};
    reg.WriteBinaryData("enableautodial", mode, sizeof mode);  // replaces the dword, keeps the name
    reg.WriteString("ProxyServer", "http=a:1;");
    reg.WriteString("Empty", "");
    reg.WriteInteger("Count", -2);
    EXPECT_TRUE(reg.DeleteValue("GONE"));
    EXPECT_FALSE(reg.DeleteValue("Gone"));
    EXPECT_TRUE(reg.ValueExists("proxyserver"));
    EXPECT_FALSE(reg.ValueExists("Gone"));
    reg.CloseKey();
  }
  // Gone is removed, Keep is untouched, and the new values follow in the order written; -2 is
  // saved as dword:fffffffe.
  EXPECT_EQ(ReadFile(hive.path()), HiveFileText()
                                       .Key("K",
                                            "\"EnableAutodial\"=hex:01,00,00,00\n"
                                            "\"Keep\"=\"k\"\n"
                                            "\"ProxyServer\"=\"http=a:1;\"\n"
                                            "\"Empty\"=\"\"\n"
                                            "\"Count\"=dword:fffffffe\n")
                                       .str());
  Registry again(hive);
  ASSERT_TRUE(again.OpenKey("K"));
  std::int32_t mode = 0;
  EXPECT_EQ(again.ReadBinaryData("EnableAutodial", &mode, sizeof mode), 4);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(again.ReadString("ProxyServer"), "http=a:1;");
  EXPECT_EQ(again.ReadInteger("Count"), -2);
  // No temporary or backup file is left beside the hive.
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"HKEY_CURRENT_USER.reg"}));
}

TEST_F(RegistryTest, EditsMadeBetweenOpensAreSeenEvenWhenTheSizeStaysTheSame) {
  // The process keeps the last parsed hive; an edit in place by another program,
  // within the same clock tick and with the same length, must still be read.
  WriteKey("\"Name\"=\"one\"\n");
  // one, two, six and ten have equal length, so each outside edit leaves the file size unchanged.
  for (const char* next : {"two", "six", "ten"}) {
    {
      Registry reg(hive);
      ASSERT_TRUE(reg.OpenKey("K"));
      reg.ReadString("Name");
    }
    WriteKey(std::string("\"Name\"=\"") + next + "\"\n");
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    EXPECT_EQ(reg.ReadString("Name"), next);
  }
  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    reg.WriteString("Name", "own");
  }
  WriteKey("\"Name\"=\"new\"\n");
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  EXPECT_EQ(reg.ReadString("Name"), "new") << "after a save of our own";
}

TEST_F(RegistryTest, AFileThatWentMissingAndCameBackIsReadAgain) {
  // The fresh system's tree read while the file was gone must not stand in for the text
  // the file held before and holds again.
  WriteKey("\"Name\"=\"kept\"\n");
  const std::string text = ReadFile(hive.path());
  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
  }
  fs::remove(hive.path());
  {
    Registry reg(hive);
    // With the file gone, OpenKey sees the FreshSystem tree: K is missing but the Internet
    // settings key exists.
    EXPECT_FALSE(reg.OpenKey("K"));
    EXPECT_TRUE(reg.OpenKey(kInternetSettingsKey));
  }
  WriteFile(hive.path(), text);
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  EXPECT_EQ(reg.ReadString("Name"), "kept");
}

TEST_F(RegistryTest, RewritingTheSameDataLeavesTheFileAlone) {
  WriteKey("\"Name\"=\"same\"\n\"Mode\"=hex:01,00,00,00\n");
  // A save replaces the file, so an unchanged inode means no save happened.
  const auto inode = [&] {
    struct stat info {};
    ::stat(hive.path().c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode();
  const std::string text = ReadFile(hive.path());
  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    // NAME differs from Name only in case and carries the same data, and Mode gets its existing
    // bytes again, so nothing changed.
    reg.WriteString("NAME", "same");
    const std::uint8_t mode[4] = {1, 0, 0, 0};
    reg.WriteBinaryData("Mode", mode, sizeof mode);
    reg.CloseKey();
  }
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(ReadFile(hive.path()), text);
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  reg.WriteInteger("Mode", 1);  // same bytes, another type: a change
  reg.CloseKey();
  EXPECT_NE(ReadFile(hive.path()), text);
}

// Keys closed in a transaction save nothing; the transaction saves once, when it commits,
// and not at all when its changes undo each other (a value set and set back).
TEST_F(RegistryTest, ATransactionSavesOnceAtItsEnd) {
  WriteKey("\"Mode\"=hex:01,00,00,00\n\"Server\"=\"old\"\n");
  const auto inode = [&] {
    struct stat info {};
    ::stat(hive.path().c_str(), &info);
    return info.st_ino;
  };
  const std::string start = ReadFile(hive.path());
  const std::uint8_t off[4] = {0, 0, 0, 0};
  const std::uint8_t on[4] = {1, 0, 0, 0};
  {
    HiveTransaction transaction(hive);
    // Mode goes off and then back on, ending with the bytes it started with.
    for (const std::uint8_t* mode : {off, on}) {
      Registry reg(hive);
      ASSERT_TRUE(reg.OpenKey("K"));
      reg.WriteBinaryData("Mode", mode, 4);
      reg.CloseKey();
    }
    const auto before = inode();
    transaction.Commit();
    // An unchanged inode shows that Commit replaced no file.
    EXPECT_EQ(inode(), before) << "set and set back: nothing to save";
  }
  EXPECT_EQ(ReadFile(hive.path()), start);

  HiveTransaction transaction(hive);
  // Two rounds in one transaction. Each closed key leaves the file as it was, and only the commit
  // writes "second" and the off bytes.
  for (const char* server : {"first", "second"}) {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    reg.WriteString("Server", server);
    reg.WriteBinaryData("Mode", off, 4);
    reg.CloseKey();
    EXPECT_EQ(ReadFile(hive.path()), start) << "saved only when the transaction commits";
  }
  transaction.Commit();
  EXPECT_EQ(ReadFile(hive.path()),
            std::string(HiveFileText().Key("K", "\"Mode\"=hex:00,00,00,00\n\"Server\"=\"second\"\n")));
}

// No CloseKey: leaving the scope destroys reg, and that saves v.
TEST_F(RegistryTest, ReleasingTheObjectSavesToo) {
  WriteKey("");
  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey("K"));
    reg.WriteString("v", "saved");
  }
  Registry again(hive);
  ASSERT_TRUE(again.OpenKey("K"));
  EXPECT_EQ(again.ReadString("v"), "saved");
}

// Both GetValueNames and GetKeyNames empty the list before filling it, so "stale" never survives.
// Values come in file order; subkeys are sorted ignoring case, so abc precedes ABD.
TEST_F(RegistryTest, EnumeratesNamesIntoEmptiedLists) {
  WriteFile(hive.path(), HiveFileText()
                             .Key("RemoteAccess\\Addresses", "\"Work\"=hex:\n\"home\"=hex:\n\"Alt\"=hex:\n")
                             .Key("Accounts\\00000002")
                             .Key("Accounts\\00000001")
                             .Key("Accounts\\abc")
                             .Key("Accounts\\ABD")
                             .Key("Empty"));
  std::vector<std::string> names{"stale"};
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("RemoteAccess\\Addresses"));
  reg.GetValueNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Work", "home", "Alt"}));
  reg.GetValueNames(names);
  EXPECT_EQ(names.size(), 3u);
  reg.GetKeyNames(names);
  EXPECT_TRUE(names.empty());

  ASSERT_TRUE(reg.OpenKey("Accounts"));
  reg.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"00000001", "00000002", "abc", "ABD"}));

  ASSERT_TRUE(reg.OpenKey("Empty"));
  names = {"stale"};
  reg.GetValueNames(names);
  EXPECT_TRUE(names.empty());

  // After a failed OpenKey nothing is open, and the list is still emptied.
  ASSERT_FALSE(reg.OpenKey("Missing"));
  names = {"stale"};
  reg.GetKeyNames(names);
  EXPECT_TRUE(names.empty());
}

// For a missing key, OpenKey fails without holding the lock and writes throw the set-failed
// message. Reads act as if the value were missing, and the file is never rewritten.
TEST_F(RegistryTest, AMissingKeyOpensNothingAndWritesFail) {
  WriteKey("\"v\"=\"x\"\n");
  const std::string before = ReadFile(hive.path());
  Registry reg(hive);
  EXPECT_FALSE(reg.OpenKey("RemoteAccess"));
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("Default", "Dial"); }), "'Default' の設定に失敗しました");
  EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("n", 1); }), "'n' の設定に失敗しました");
  EXPECT_EQ(ErrorOf([&] { reg.WriteBinaryData("EnableAutodial", "\0\0\0\0", 4); }),
            "'EnableAutodial' の設定に失敗しました");
  // Reads find no values.
  EXPECT_EQ(reg.ReadString("Default"), "");
  std::uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(reg.ReadBinaryData("EnableAutodial", buffer, 4), 0);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("n"); }), "'n' の取得に失敗しました");
  EXPECT_FALSE(reg.ValueExists("v"));
  EXPECT_FALSE(reg.DeleteValue("v"));
  reg.CloseKey();
  EXPECT_EQ(ReadFile(hive.path()), before);

  // Writing without ever calling OpenKey fails the same way.
  Registry never_opened(hive);
  EXPECT_EQ(ErrorOf([&] { never_opened.WriteString("x", "y"); }), "'x' の設定に失敗しました");
}

TEST_F(RegistryTest, TheLockIsHeldWhileAKeyIsOpen) {
  WriteKey("");
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  EXPECT_FALSE(LockIsFree());
  reg.CloseKey();
  EXPECT_TRUE(LockIsFree());
}

// With no hive file, OpenKey sees the FreshSystem tree, and reading alone creates no file. The
// first save then writes the whole seeded tree, not only the key it changed.
TEST_F(RegistryTest, AFreshSystemIsSeededAndWrittenOnlyByTheFirstSave) {
  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey(kInternetSettingsKey));
    std::int32_t mode = 7;
    EXPECT_EQ(reg.ReadBinaryData("EnableAutodial", &mode, sizeof mode), 4);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(reg.ReadString("ProxyServer"), "");
    EXPECT_TRUE(reg.ValueExists("ProxyOverride"));
    EXPECT_TRUE(reg.OpenKey("RemoteAccess\\Addresses"));
    EXPECT_TRUE(reg.OpenKey("Software\\Microsoft\\Internet Account Manager\\Accounts"));
    EXPECT_FALSE(reg.OpenKey("Software\\Kestrum"));
  }
  EXPECT_FALSE(fs::exists(hive.path()));

  {
    Registry reg(hive);
    ASSERT_TRUE(reg.OpenKey(kInternetSettingsKey));
    reg.WriteString("ProxyServer", "http=cache:8080;");
    reg.CloseKey();
  }
  const HiveTree saved = ParseHiveText(ReadFile(hive.path()), hive.path().string());
  const HiveKey* internet = saved.FindKey(kInternetSettingsKey);
  ASSERT_NE(internet, nullptr);
  EXPECT_EQ(internet->FindValue("ProxyServer")->data, "http=cache:8080;");
  EXPECT_EQ(internet->FindValue("ProxyEnable")->data, std::string(4, '\0'));
  EXPECT_NE(saved.FindKey("RemoteAccess\\Addresses"), nullptr);
  EXPECT_NE(saved.FindKey("Software\\Microsoft\\Internet Account Manager\\Accounts"), nullptr);
}

TEST_F(RegistryTest, AnUnparsableHiveIsReportedAndNeverOverwritten) {
  const std::string broken = HiveFileText().Key("K", "\"v\"=\"unterminated\n");
  WriteFile(hive.path(), broken);
  Registry reg(hive);
  const auto error = ErrorOf([&] { reg.OpenKey("K"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind(hive.path().string() + ":4: ", 0), 0u) << *error;
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("v", "fixed"); }), "'v' の設定に失敗しました");
  reg.CloseKey();
  EXPECT_EQ(ReadFile(hive.path()), broken);
  EXPECT_TRUE(LockIsFree());
}

TEST_F(RegistryTest, AFailedSaveKeepsTheOldFileWhole) {
  WriteKey("\"EnableAutodial\"=hex:00,00,00,00\n");
  const std::string before = ReadFile(hive.path());
  {
    // Touch the lock file now: it must exist before the file-size limit applies.
    Registry warm(hive);
    ASSERT_TRUE(warm.OpenKey("K"));
  }
  // A full disk, simulated by a file-size limit that even root obeys: the
  // temporary file cannot be written completely.
  std::optional<std::string> error;
  {
    // The cap sits 8 bytes above the old file size, too little for the 1000-byte string, so the
    // temporary file cannot be written whole.
    const test::FileSizeCap cap(before.size() + 8);
    ASSERT_TRUE(cap.applied());
    {
      Registry reg(hive);
      ASSERT_TRUE(reg.OpenKey("K"));
      reg.WriteBinaryData("EnableAutodial", "\1\0\0\0", 4);
      reg.WriteString("ProxyServer", std::string(1000, 'p'));
      error = ErrorOf([&] { reg.CloseKey(); });
    }
    {
      Registry quiet(hive);  // a failed save in the destructor is swallowed
      ASSERT_TRUE(quiet.OpenKey("K"));
      quiet.WriteString("ProxyOverride", std::string(1000, 'o'));
    }
  }

  // The error names EnableAutodial, the first value written in that session, although ProxyServer
  // changed too.
  EXPECT_EQ(error, "'EnableAutodial' の設定に失敗しました");
  // The old file is byte-for-byte intact and no temporary file remains.
  EXPECT_EQ(ReadFile(hive.path()), before);
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"HKEY_CURRENT_USER.reg"}));
}

// After a failed save the process sees what the file holds: a change it could not save, a
// deletion included, never reaches the file with a later, unrelated save.
TEST_F(RegistryTest, AChangeThatFailedToSaveIsNotSavedLater) {
  // A directory at the temporary file's name, the hive path plus ".tmp." and this process id,
  // makes creating that file fail.
  const fs::path obstacle = hive.path().string() + ".tmp." + std::to_string(::getpid());
  // The same steps run once saving per key and once inside a transaction.
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "in one transaction" : "one key at a time");
    WriteKey("\"Connectoid\"=\"Dial\"\n\"Other\"=\"o\"\n");
    std::optional<HiveTransaction> transaction;
    if (in_transaction) transaction.emplace(hive);
    Registry beside(hive);  // open all along; in a transaction it shares the hive
    ASSERT_TRUE(beside.OpenKey("K"));
    fs::create_directory(obstacle);  // no temporary file can be made
    {
      Registry reg(hive);
      ASSERT_TRUE(reg.OpenKey("K"));
      EXPECT_TRUE(reg.DeleteValue("Connectoid"));
      // One key at a time saves when the key closes; a transaction when it commits.
      if (transaction) {
        reg.CloseKey();
        EXPECT_EQ(ErrorOf([&] { transaction->Commit(); }), "'Connectoid' の設定に失敗しました");
      } else {
        EXPECT_EQ(ErrorOf([&] { reg.CloseKey(); }), "'Connectoid' の設定に失敗しました");
      }
    }
    fs::remove(obstacle);
    // beside, open throughout, reads Dial again: the failed deletion was dropped rather than kept
    // in memory.
    EXPECT_EQ(beside.ReadString("Connectoid"), "Dial");
    {
      Registry reg(hive);
      ASSERT_TRUE(reg.OpenKey("K"));
      EXPECT_EQ(reg.ReadString("Connectoid"), "Dial");
      // An unrelated change in a new session must save Other without also saving the earlier
      // deletion.
      reg.WriteString("Other", "changed");
      reg.CloseKey();
    }
    beside.CloseKey();
    transaction.reset();
    // The file is read only after beside is closed and the transaction released.
    EXPECT_NE(ReadFile(hive.path()).find("\"Connectoid\"=\"Dial\""), std::string::npos) << ReadFile(hive.path());
    EXPECT_NE(ReadFile(hive.path()).find("\"Other\"=\"changed\""), std::string::npos);
  }
}

// Writers of one hive lock its folder; two hives of one folder open at once in one thread
// share that lock instead of waiting for themselves.
TEST_F(RegistryTest, TwoHivesOfOneFolderCanBeOpenAtOnce) {
  WriteKey("\"v\"=\"a\"\n");
  HiveFile other(hive.path().parent_path() / "other.reg");
  WriteFile(other.path(), ReadFile(hive.path()));
  Registry first(hive);
  ASSERT_TRUE(first.OpenKey("K"));
  // first keeps its key open with an unsaved change while second opens, writes and saves a
  // different hive in the same folder.
  first.WriteString("v", "first");
  {
    Registry second(other);
    ASSERT_TRUE(second.OpenKey("K"));
    second.WriteString("v", "second");
    second.CloseKey();
  }
  first.CloseKey();
  EXPECT_NE(ReadFile(hive.path()).find("\"v\"=\"first\""), std::string::npos);
  EXPECT_NE(ReadFile(other.path()).find("\"v\"=\"second\""), std::string::npos);
}

TEST_F(RegistryTest, ADeletionWhoseSaveFailedIsNotSeenLater) {
  WriteKey("\"Keep\"=\"1\"\n\"Gone\"=\"2\"\n");
  {
    Registry warm(hive);  // makes the lock file before the size limit applies
    ASSERT_TRUE(warm.OpenKey("K"));
  }
  std::optional<std::string> error;
  {
    // 8 bytes is less than the header alone, so the temporary file can never be written whole.
    const test::FileSizeCap cap(8);
    ASSERT_TRUE(cap.applied());
    {
      Registry reg(hive);
      ASSERT_TRUE(reg.OpenKey("K"));
      EXPECT_TRUE(reg.DeleteValue("Gone"));
      error = ErrorOf([&] { reg.CloseKey(); });
    }
  }

  EXPECT_EQ(error, "'Gone' の設定に失敗しました");
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  // The failed deletion was forgotten, so a new session finds Gone from the file.
  EXPECT_TRUE(reg.ValueExists("Gone")) << "the file still holds it";
}

TEST_F(RegistryTest, AReadOnlyFolderFailsTheSaveAndKeepsTheOldFile) {
  WriteKey("\"v\"=\"old\"\n");
  const std::string before = ReadFile(hive.path());
  const fs::path folder = hive.path().parent_path();
  // Root writes into read-only folders, so the save runs in a child that has given
  // up root for an unprivileged user, who must be able to reach the folder.
  for (const fs::path& reachable : {dir.path(), folder.parent_path()}) {
    // 0755 on the temporary folder and on config lets the unprivileged child walk down to the
    // hive's folder.
    fs::permissions(reachable, fs::perms(0755));
  }
  // 0555 makes the hive's folder unwritable, so no temporary file can be created in it.
  fs::permissions(folder, fs::perms(0555));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Root is dropped only when running as root. setgid comes first because after setuid the
    // process could no longer change its group.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    Registry reg(hive);
    if (!reg.OpenKey("K")) ::_exit(4);
    reg.WriteString("v", "new");
    const auto error = ErrorOf([&] { reg.CloseKey(); });
    ::_exit(!error ? 5 : *error == "'v' の設定に失敗しました" ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Write permission is restored before any assertion can end the test, so the folder can be
  // cleaned up.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "child status " << status << " (3: no user switch, 4: no key, 5: no error, 6: another error)";
  EXPECT_EQ(ReadFile(hive.path()), before);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
}

// A name holding a newline or the byte ff is refused when written. An empty name is the default
// value and is saved as @.
TEST_F(RegistryTest, NamesTheFileCannotHoldAreRefused) {
  WriteKey("");
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("two\nlines", "x"); }), "'two\nlines' の設定に失敗しました");
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("\xff", "x"); }), "'\xff' の設定に失敗しました");
  reg.WriteString("", "the default value");
  reg.CloseKey();
  EXPECT_EQ(ReadFile(hive.path()), HiveFileText().Key("K", "@=\"the default value\"\n").str());
}

TEST_F(RegistryTest, NestedRegistriesOfOneThreadShareTheTransaction) {
  WriteFile(hive.path(), HiveFileText().Key("A").Key("B"));
  Registry outer(hive);
  ASSERT_TRUE(outer.OpenKey("A"));
  outer.WriteString("a", "1");
  {
    Registry inner(hive);  // would wait forever on its own thread's lock if not shared
    ASSERT_TRUE(inner.OpenKey("B"));
    EXPECT_EQ(inner.ReadString("b"), "");
    inner.WriteString("b", "2");
    inner.CloseKey();
  }
  // outer keeps writing after inner closed, and all three values end up saved.
  outer.WriteString("a2", "3");
  outer.CloseKey();
  Registry check(hive);
  ASSERT_TRUE(check.OpenKey("A"));
  EXPECT_EQ(check.ReadString("a"), "1");
  EXPECT_EQ(check.ReadString("a2"), "3");
  ASSERT_TRUE(check.OpenKey("B"));
  EXPECT_EQ(check.ReadString("b"), "2");
}

// Three processes each run 20 rounds of read, increment and write while the key is open. With the
// lock held from OpenKey to CloseKey, each round is atomic, so the count must end at 3 × 20 = 60.
TEST_F(RegistryTest, ProcessesNeverLoseEachOthersWrites) {
  WriteKey("\"n\"=dword:00000000\n");
  constexpr int kProcesses = 3;
  constexpr int kIncrements = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports only through its exit code. _exit skips the destructors and gtest state it
    // inherited from the parent.
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < kIncrements; ++i) {
          Registry reg(hive);
          if (!reg.OpenKey("K")) status = 1;
          reg.WriteInteger("n", reg.ReadInteger("n") + 1);
          reg.CloseKey();
        }
      } catch (...) {
        status = 2;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey("K"));
  EXPECT_EQ(reg.ReadInteger("n"), kProcesses * kIncrements);
}

// A first writer locks the folder above while the hive's folder is missing, and makes that
// folder before it locks it (so may other parts of the program, meanwhile). A second writer
// that finds the folder but no hive waits for the first instead of writing a hive of its
// own, which the first would then refuse to overwrite.
TEST_F(RegistryTest, AWriterWaitsForAFirstWriterThatHasNotMadeTheHiveYet) {
  // Only the config folder exists; the kestrum folder under it is left for the first writer to
  // make.
  fs::create_directories(hive.path().parent_path().parent_path());
  // The second writer is forked before the first opens anything, so that it shares none
  // of the first one's sessions or locks; a byte on the pipe starts it.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(go[1]);
    char byte = 0;
    // Status 3 if the pipe closed without a byte.
    int status = ::read(go[0], &byte, 1) == 1 ? 0 : 3;
    try {
      Registry second(hive);
      if (!second.OpenKey(kInternetSettingsKey)) status = 1;
      second.WriteString("ProxyServer", "second");
      second.CloseKey();
    } catch (...) {
      status = 2;
    }
    ::_exit(status);
  }
  ::close(go[0]);
  {
    Registry first(hive);
    // first opens while the hive's folder is missing, then makes the folder and sends the byte
    // that lets second start.
    ASSERT_TRUE(first.OpenKey(kInternetSettingsKey));
    fs::create_directories(hive.path().parent_path());
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    // Time for the second writer to get as far as it can before the first one writes.
    ::usleep(300 * 1000);
    first.WriteString("ProxyOverride", "first");
    EXPECT_NO_THROW(first.CloseKey());
  }
  ::close(go[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  Registry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kInternetSettingsKey));
  // Both values are present: second waited, read the hive first saved, and added its own value.
  EXPECT_EQ(reg.ReadString("ProxyOverride"), "first");
  EXPECT_EQ(reg.ReadString("ProxyServer"), "second");
}

// XDG_CONFIG_HOME is used only when set to an absolute path. Unset, empty or relative falls back
// to HOME/.config. Both variables are saved first and restored at the end.
TEST(HiveFilePath, FollowsTheXdgConfigHome) {
  const char* old_home = std::getenv("HOME");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_home = old_home ? old_home : "";
  const std::optional<std::string> saved_config =
      old_config ? std::optional<std::string>(old_config) : std::nullopt;
  ::setenv("HOME", "/home/user", 1);
  struct Case {
    const char* config;  // null: unset
    const char* path;
  } cases[] = {
      {"/xdg", "/xdg/kestrum/HKEY_CURRENT_USER.reg"},
      {nullptr, "/home/user/.config/kestrum/HKEY_CURRENT_USER.reg"},
      {"", "/home/user/.config/kestrum/HKEY_CURRENT_USER.reg"},
      {"relative/dir", "/home/user/.config/kestrum/HKEY_CURRENT_USER.reg"},
  };
  for (const Case& c : cases) {
    if (c.config == nullptr) {
      ::unsetenv("XDG_CONFIG_HOME");
    } else {
      ::setenv("XDG_CONFIG_HOME", c.config, 1);
    }
    EXPECT_EQ(HiveFile::DefaultPath(), fs::path(c.path)) << (c.config ? c.config : "(unset)");
  }
  ::setenv("HOME", saved_home.c_str(), 1);
  if (saved_config) {
    ::setenv("XDG_CONFIG_HOME", saved_config->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace kestrum::sys
