/*
 * Names the files an installation consists of, and reads and writes the one-line record of the
 * installation folder. ProgramFiles lists the program, its libraries and its icons, and
 * IconFileFor builds each icon path from the program's target folder. ReadInstallationRecord
 * accepts only a single absolute path on one line. WriteInstallationRecord first creates the
 * record's folder, then replaces the whole record with the folder and a newline.
 */
#include "core/installed_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sys/files/file_io.h"
#include "sys/shell/shortcut.h"
#include "sys/text/text.h"

namespace kestrum::core {

namespace {

constexpr int kIconCount = 5;

}  // namespace

std::vector<std::string> ProgramFiles() {
  // The program, its follower and its GUI, desktop and NetworkManager modules load the core
  // library from their own folder, and the shortcuts show its icons.
  std::vector<std::string> files = {kProgramFile,         "kestrum-follow",        "libkestrum-core.so",
                                    "libkestrum-gui.so",  "libkestrum-desktop.so", "libkestrum-nm.so"};
  // Icons take indexes 0 to kIconCount-1, so the name "Kestrum" yields five entries,
  // ".../icons/kestrum-0.svg" up to ".../icons/kestrum-4.svg".
  for (int i = 0; i < kIconCount; ++i) files.push_back(IconFileFor(kProgramFile, i));
  return files;
}

std::string IconFileFor(std::string_view program, int index) {
  const std::string folder = sys::TargetFolder(program);
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so a bare name is kept whole.
  const std::string_view name = program.substr(program.rfind('/') + 1);
  // An empty folder gives a relative path, and the root folder gets no doubled slash.
  const std::string icons = folder.empty() ? std::string() : folder == "/" ? "/" : folder + "/";
  return icons + kIconFolder + "/" + sys::AsciiLower(name) + "-" + std::to_string(index) + ".svg";
}

std::optional<std::string> ReadInstallationRecord(const std::string& record_path) {
  std::optional<std::string> text;
  try {
    text = sys::ReadRegularFile(record_path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  // Exactly one trailing newline is dropped, the one WriteInstallationRecord adds; any newline
  // left after that makes the record invalid.
  if (!text->empty() && text->back() == '\n') text->pop_back();
  if (text->empty() || text->front() != '/' || text->find('\n') != std::string::npos) return std::nullopt;
  return text;
}

bool WriteInstallationRecord(const std::string& record_path, const std::string& folder, std::string& reason) {
  // A newline would split the record into lines that ReadInstallationRecord rejects.
  if (folder.find('\n') != std::string::npos) {
    reason = folder + ": 改行を含むﾌｫﾙﾀﾞ名は記録できません";
    return false;
  }
  std::error_code ec;
  // The error is not reported here; if writing fails, ReplaceFile's exception is what sets reason.
  std::filesystem::create_directories(std::filesystem::path(record_path).parent_path(), ec);
  try {
    sys::ReplaceFile(sys::ReplacementTarget(record_path), sys::FileMode::New(0666), folder + "\n");
    return true;
  } catch (const std::system_error& error) {
    reason = record_path + ": " + std::strerror(error.code().value());
    return false;
  }
}

}  // namespace kestrum::core
