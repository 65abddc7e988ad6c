#pragma once
// The registry hive in memory, and its text form.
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

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::sys {

struct HiveValue {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
};

class HiveKey {
 public:
  explicit HiveKey(std::string name) : name_(std::move(name)) {}
  HiveKey(const HiveKey&) = delete;
  HiveKey& operator=(const HiveKey&) = delete;

  // The name as it was first created.
  const std::string& name() const { return name_; }

  // Values in the order they were created.
  const std::vector<HiveValue>& values() const { return values_; }
  // The value of that name ignoring ASCII case, or null.
  const HiveValue* FindValue(std::string_view name) const;
  // Replaces an existing value in place (its name keeps its first case) or appends one.
  void SetValue(std::string_view name, std::uint32_t type, std::string data);
  // True when a value was removed.
  bool DeleteValue(std::string_view name);

  // The sub-key of that name ignoring ASCII case, or null.
  HiveKey* FindSubKey(std::string_view name) const;
  // Sub-keys in enumeration order: by name, ASCII letters compared upper-cased.
  std::vector<const HiveKey*> SubKeys() const;

 private:
  friend class Hive;
  friend class HiveParser;

  // Loading appends a section's values unindexed and then indexes them in slot
  // order, so that a big key costs no cache miss per value. An entry is the name's
  // hash (high half) and the value's position + 1 (low half), as in a slot.
  void ReserveValues(std::size_t more);
  void IndexLoaded(std::vector<std::uint64_t>& entries);

  // Gives an existing value the new data; false when there is none of that name.
  bool Replace(std::string_view name, std::uint32_t hash, std::uint32_t type, std::string& data);

  static constexpr std::size_t kNone = ~std::size_t{0};
  // Position of the value of that name (its hash given), or kNone.
  std::size_t Locate(std::string_view name, std::uint32_t hash) const;
  void Index(std::uint64_t entry);
  void Reindex(std::size_t slot_count);
  // Points the index entry of the value at position from (its hash given) to position to.
  void Repoint(std::uint64_t hash, std::size_t from, std::size_t to);

  std::string name_;
  std::vector<HiveValue> values_;
  // Open-addressing index by case-folded name, flat so that keys with 100,000
  // values load fast: a slot holds the name's hash (high half) and position + 1
  // (low half), 0 when empty.
  std::vector<std::uint64_t> slots_;
  std::map<std::string, HiveKey*> sub_keys_;  // upper-cased name -> key, owned by the hive
};

class Hive {
 public:
  Hive();
  Hive(Hive&&) noexcept = default;
  Hive& operator=(Hive&&) noexcept = default;

  // HKEY_CURRENT_USER itself.
  HiveKey& root() { return *keys_.front(); }
  const HiveKey& root() const { return *keys_.front(); }

  // The key at a '\'-separated path below the root ("" is the root; one leading
  // '\' is allowed), or null.
  HiveKey* FindKey(std::string_view path) const;
  // The key at that path, created with its parents as needed. Empty parts are not
  // allowed and give null.
  HiveKey* CreateKey(std::string_view path);
  // The sub-key of parent with that name, created when missing.
  HiveKey& CreateSubKey(HiveKey& parent, std::string_view name);

  // Throws RegistryError "<source>:<line>: <what is wrong>".
  static Hive Parse(std::string_view text, std::string_view source);
  std::string Serialize() const;
  // The same text handed out in pieces, so that a big hive is saved without
  // holding all of its text at once.
  void Write(const std::function<void(std::string_view)>& sink) const;

  // What a fresh system holds before anything was written.
  static Hive FreshSystem();

  // False for names the text form cannot hold (control characters other than tab)
  // or that are not UTF-8.
  static bool IsStorableName(std::string_view name);

 private:
  // Every key, the root first; keys are never removed, so pointers stay valid and
  // deep trees are freed without recursion.
  std::vector<std::unique_ptr<HiveKey>> keys_;
};

}  // namespace kestrum::sys
