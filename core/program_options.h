#pragma once
// The options that are not switches: "--help" (or "-h"), "--version" and
// "--uninstall". They are decided before a switch runs; a dial-up connection that
// bears exactly such a name still wins, as it did before these options existed.

#include <optional>
#include <string>
#include <string_view>

#include "core/platform.h"

namespace kestrum::core {

enum class ProgramOption { kHelp, kVersion, kUninstall };

// The option the whole argument names, compared exactly; nullopt for a switch,
// a connection name or no argument.
std::optional<ProgramOption> ProgramOptionOf(std::string_view argument);

// The option to run: the argument's option, unless the dial-up directory or
// NetworkManager's dial-up connections hold a connection of exactly that name.
// Reads only: the hive is neither locked for writing nor created.
std::optional<ProgramOption> OptionToRun(const Platform& platform, std::string_view argument);

// True when the messages locale is Japanese: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty starts with "ja". Each is given as the environment
// holds it (nullptr when unset).
bool JapaneseMessages(const char* lc_all, const char* lc_messages, const char* lang);

// The usage: the forms, the exit codes and the files, in Japanese or in English.
std::string UsageText(bool japanese);

// "Kestrum <version>" and a line break.
std::string VersionText();

}  // namespace kestrum::core
