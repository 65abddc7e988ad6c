#pragma once
// The hive's text form: reading a file's text into a tree and writing a tree as text.
//
// Text form (regedit "Version 5.00", UTF-8):
//
//   line                              meaning
//   Windows Registry Editor Version 5.00   first line; a UTF-8 BOM before it is accepted
//   [HKEY_CURRENT_USER\A\B]           key A\B; its parents exist implicitly; a key
//                                     named twice collects the values of both sections
//   "Name"="text"                     REG_SZ, exactly the bytes between the quotes;
//                                     \\ and \" are the only escapes
//   "Name"=dword:0000000a             REG_DWORD, 1 to 8 hex digits, stored little-endian
//   "Name"=hex:01,00                  REG_BINARY
//   "Name"=hex(N):61,00               type N (hex), e.g. hex(2) REG_EXPAND_SZ
//   @=...  (or ""=...)                the key's default (unnamed) value
//   ...,\  +  "  02,03"               hex data continues on the next line
//   blank lines, lines starting ';'   ignored
//   CRLF line ends                    accepted; blanks around a line ignored
//
// A value named twice in one key keeps its first position and the last data.
// Anything else (other roots, other escapes, bad hex, text outside a key, deletions
// written as [-KEY] or "Name"=-) is an error naming the source and the line.
//
// Writing: keys depth-first, sub-keys in enumeration order, values in creation
// order, a blank line after each key, LF line ends. A key gets its own line when it
// has values or no sub-keys (empty keys survive); a key with sub-keys and no values
// is implied by them, which keeps deep trees from growing the file quadratically
// (each line repeats the whole path). A REG_SZ that is valid UTF-8 without control
// characters (tab allowed) is written quoted, any other as hex(1) so that its bytes
// survive; hex data stays on one line.

#include <functional>
#include <string>
#include <string_view>

#include "store/hive_tree.h"

namespace kestrum::sys {

// Throws RegistryError "<source>:<line>: <what is wrong>".
HiveTree ParseHiveText(std::string_view text, std::string_view source);
std::string FormatHiveText(const HiveTree& tree);
// The same text handed out in pieces, so that a big tree is saved without holding all
// of its text at once. A key holding one value name twice (its index broken) is never
// written: std::system_error, and the text handed out so far is not a hive.
void WriteHiveText(const HiveTree& tree, const std::function<void(std::string_view)>& sink);

// False for names the text form cannot hold (control characters other than tab) or
// that are not UTF-8.
bool IsStorableName(std::string_view name);

}  // namespace kestrum::sys
