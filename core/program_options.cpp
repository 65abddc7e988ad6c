/*
 * Decides whether the single argument is one of the options --help, -h, --version or --uninstall,
 * and produces the text each one prints. OptionToRun first asks ProgramOptionOf. Only for an
 * actual option does it then search the dial-up directory and NetworkManager's mirrored dial-up
 * connections, so a connection with an option's exact name runs as a connection. JapaneseMessages
 * picks the usage language from the locale variables, and UsageText and VersionText return the
 * text to print.
 */
#include "core/program_options.h"

#include <exception>
#include <vector>

#include "core/settings/bridge_settings.h"
#include "core/dialup/dialup_directory.h"
#include "core/dialup/dialup_mirror.h"
#include "core/version.h"
#include "sys/nm/network_manager.h"

namespace kestrum::core {

namespace {

// Lists every connection name in the dial-up directory and compares each one exactly with the
// argument; a directory that cannot be read counts as holding none.
bool DirectoryHolds(const Platform& platform, std::string_view name) {
  std::vector<std::string> names;
  try {
    ReadDialUpDirectory(platform, names);
  } catch (const std::exception&) {
    return false;  // a hive that cannot be read names no connection; the option runs
  }
  for (const std::string& held : names) {
    if (held == name) return true;
  }
  return false;
}

// NetworkManager is consulted only when the bridge settings turn mirroring on; without mirroring,
// no mirrored name can collide with an option.
bool NetworkManagerHolds(const Platform& platform, std::string_view name) {
  const BridgeSettings settings = ReadBridgeSettings(platform.settings);
  if (!settings.mirror) return false;
  std::vector<sys::NmConnection> all;
  // A true return is treated as failure here: a list that cannot be fetched holds no name, so the
  // option runs.
  if (platform.network_manager.ListConnections(all)) return false;
  // The connections are filtered by the settings' vpn value, and only the resulting ids are
  // compared, exactly.
  for (const MirroredConnection& connection : DialUpConnectionsOf(all, settings.vpn)) {
    if (connection.id == name) return true;
  }
  return false;
}

// Called only on non-empty values, and value[1] is read only when value[0] is 'j'; for "j",
// value[1] is the terminator, so the check never reads past the string. "ja_JP.UTF-8" gives true
// and "C" gives false.
bool StartsWithJa(const char* value) { return value[0] == 'j' && value[1] == 'a'; }

// The exit statuses listed here match core/exit_codes.h, where 255 is kExitSystemError's -1 as a
// shell sees it.
constexpr const char* kUsageEnglish =
    "Usage: kestrum -lan | -modem [N] | CONNECTION | -auto\n"
    "       kestrum                the main window\n"
    "       kestrum --uninstall    take Kestrum away for this user\n"
    "       kestrum --help | -h | --version\n"
    "\n"
    "Switches the Internet connection set-up between LAN and MODEM mode: the\n"
    "automatic-dial flag, the mode's proxy profile and the default dial-up connection.\n"
    "\n"
    "  -lan         LAN mode: automatic dialling off, the LAN proxy profile\n"
    "  -modem       MODEM mode: automatic dialling on, the MODEM proxy profile\n"
    "  -modem N     make the N-th dial-up connection the default, then MODEM mode\n"
    "  CONNECTION   make the dial-up connection of exactly this name the default,\n"
    "               then MODEM mode\n"
    "  -auto        LAN mode when the machine's own name has an IP address, else MODEM\n"
    "  --uninstall  put the desktop's proxy settings back as they were before\n"
    "               Kestrum's first change (settings changed since by the user stay),\n"
    "               then remove the installed copy, its menu, desktop and autostart\n"
    "               entries and Kestrum's files in $XDG_CONFIG_HOME\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "A dial-up connection named like an option is chosen as a connection.\n"
    "\n"
    "Exit status:\n"
    "  0    done (also when the mode was already set)\n"
    "  1    no such dial-up connection, or no usable socket layer\n"
    "  2    the registry file could not be read or written\n"
    "  3    no window can be shown: no display, or it cannot be opened\n"
    "  4    the GUI module libkestrum-gui.so is missing or cannot be loaded\n"
    "  5    --uninstall could not put a setting back or remove a file\n"
    "  255  no TCP socket can be opened, or memory runs out\n"
    "\n"
    "Files:\n"
    "  ./Kestrum.ini   the settings file of the current folder; when there is none,\n"
    "                  Kestrum.ini in the folder of the user's installation, which\n"
    "                  the installer records in $XDG_CONFIG_HOME/kestrum/installation;\n"
    "                  without either, the defaults (no proxies, no sounds)\n"
    "  $XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg   the registry file\n"
    "  $XDG_CONFIG_HOME/kestrum/bridge.ini   what follows the mode outside Kestrum\n"
    "  $XDG_CONFIG_HOME/kestrum/desktop-before/   the desktop's settings from before\n"
    "                  Kestrum's first change\n"
    "  $XDG_CONFIG_HOME/environment.d/60-kestrum-proxy.conf   the proxy of new sessions\n";

// Holds the same forms, options, exit codes and files as kUsageEnglish, in Japanese.
constexpr const char* kUsageJapanese =
    "使い方: kestrum -lan | -modem [N] | 接続名 | -auto\n"
    "        kestrum                メイン ウィンドウ\n"
    "        kestrum --uninstall    このユーザーの Kestrum を取り除く\n"
    "        kestrum --help | -h | --version\n"
    "\n"
    "インターネット接続の設定を LAN モードと MODEM モードの間で切り替えます:\n"
    "自動ダイヤルの有無、モードのプロキシ設定、既定のダイヤルアップ接続。\n"
    "\n"
    "  -lan         LAN モード: 自動ダイヤルなし、LAN のプロキシ設定\n"
    "  -modem       MODEM モード: 自動ダイヤルあり、MODEM のプロキシ設定\n"
    "  -modem N     N 番目のダイヤルアップ接続を既定にしてから MODEM モード\n"
    "  接続名       この名前 (完全一致) のダイヤルアップ接続を既定にしてから\n"
    "               MODEM モード\n"
    "  -auto        このマシンの名前に IP アドレスがあれば LAN、なければ MODEM\n"
    "  --uninstall  デスクトップのプロキシ設定を Kestrum が初めて変える前に戻し\n"
    "               (その後ユーザーが変えた設定はそのまま)、インストールした\n"
    "               コピー、メニュー・デスクトップ・自動起動の項目、\n"
    "               $XDG_CONFIG_HOME の Kestrum のファイルを削除する\n"
    "  -h, --help   この説明を表示する\n"
    "  --version    バージョンを表示する\n"
    "オプションと同じ名前のダイヤルアップ接続があれば、その接続を選びます。\n"
    "\n"
    "終了コード:\n"
    "  0    完了 (すでにそのモードだったときも)\n"
    "  1    指定のダイヤルアップ接続がない、またはソケットが使えない\n"
    "  2    レジストリ ファイルを読み書きできない\n"
    "  3    ウィンドウを表示できない (ディスプレイがない、または開けない)\n"
    "  4    GUI 部品 libkestrum-gui.so がない、または読み込めない\n"
    "  5    --uninstall で設定を戻せない、またはファイルを削除できない\n"
    "  255  TCP ソケットを開けない、またはメモリ不足\n"
    "\n"
    "ファイル:\n"
    "  ./Kestrum.ini   現在のフォルダの設定ファイル。なければ、インストーラが\n"
    "                  $XDG_CONFIG_HOME/kestrum/installation に記録したインストール先\n"
    "                  フォルダの Kestrum.ini。どちらもなければ既定値 (プロキシなし、\n"
    "                  サウンドなし)\n"
    "  $XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg   レジストリ ファイル\n"
    "  $XDG_CONFIG_HOME/kestrum/bridge.ini   Kestrum の外でモードに従う設定\n"
    "  $XDG_CONFIG_HOME/kestrum/desktop-before/   Kestrum が初めて変える前の\n"
    "                  デスクトップの設定\n"
    "  $XDG_CONFIG_HOME/environment.d/60-kestrum-proxy.conf   新しいセッションのプロキシ\n";

}  // namespace

std::optional<ProgramOption> ProgramOptionOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return ProgramOption::kHelp;
  if (argument == "--version") return ProgramOption::kVersion;
  if (argument == "--uninstall") return ProgramOption::kUninstall;
  return std::nullopt;
}

std::optional<ProgramOption> OptionToRun(const Platform& platform, std::string_view argument) {
  const std::optional<ProgramOption> option = ProgramOptionOf(argument);
  // The directory is searched before NetworkManager, and both only when the argument is an option,
  // so an ordinary switch or connection name costs no lookup.
  if (!option || DirectoryHolds(platform, argument) || NetworkManagerHolds(platform, argument)) return std::nullopt;
  return option;
}

bool JapaneseMessages(const char* lc_all, const char* lc_messages, const char* lang) {
  // The first variable that is set and not empty decides alone: LC_ALL=C together with
  // LANG=ja_JP.UTF-8 gives English.
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value != nullptr && *value != '\0') return StartsWithJa(value);
  }
  return false;
}

// Returns a new string copied from the chosen constant.
std::string UsageText(bool japanese) { return japanese ? kUsageJapanese : kUsageEnglish; }

// kVersion from core/version.h sits between the program name and the newline.
std::string VersionText() { return std::string("Kestrum ") + kVersion + "\n"; }

}  // namespace kestrum::core
