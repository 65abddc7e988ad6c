#pragma once
// The registry object: one open key of the current user's hive at a time.
//
// Reads and writes of one open key form one transaction on the hive file: the
// hive is locked and loaded when the key is opened, and written back (atomically)
// when the key is closed, if anything changed. Keys are never created here.
// A HiveTransaction (store/hive_transaction.h) widens the transaction to every key the thread
// opens while it lives. After a failed save the process sees what the file holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::sys {

class HiveFile;
class HiveKey;
class HiveSession;
struct HiveValue;

// Value types as stored in the hive.
enum RegType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

// A failed registry operation; what() is the message shown to the user.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "'name' のﾃﾞｰﾀ型が不正です"
RegistryError InvalidTypeError(std::string_view name);
// "'name' の設定に失敗しました"
RegistryError SetFailedError(std::string_view name);
// "'name' の取得に失敗しました"
RegistryError GetFailedError(std::string_view name);

class Registry {
 public:
  explicit Registry(HiveFile& file);
  ~Registry();  // closes the key; a failed save is swallowed here, call CloseKey to see it
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Opens a key (path relative to HKEY_CURRENT_USER, '\'-separated) without
  // creating it, after closing the key open before (see CloseKey). False leaves
  // no key open. Throws RegistryError when the hive file cannot be read or parsed.
  bool OpenKey(std::string_view path);
  // Writes pending changes and releases the hive; throws SetFailedError naming
  // the first value changed when the hive cannot be written.
  void CloseKey();

  // Missing value: returns 0, buffer untouched. Binary of at most size bytes:
  // copies it and returns its size. Otherwise InvalidTypeError.
  int ReadBinaryData(std::string_view name, void* buffer, std::size_t size);
  void WriteBinaryData(std::string_view name, const void* data, std::size_t size);
  // Missing or empty: "". REG_SZ/REG_EXPAND_SZ: text up to the first zero byte.
  std::string ReadString(std::string_view name);
  // Stores exactly the text's bytes, no terminating zero.
  void WriteString(std::string_view name, std::string_view text);
  // Missing: GetFailedError; not REG_DWORD: InvalidTypeError.
  std::int32_t ReadInteger(std::string_view name);
  void WriteInteger(std::string_view name, std::int32_t value);
  bool DeleteValue(std::string_view name);
  bool ValueExists(std::string_view name);
  // The value's type; kRegNone when it is missing.
  std::uint32_t GetDataType(std::string_view name);
  // Emptied first, then filled in enumeration order (values: creation order;
  // sub-keys: sorted by name, ignoring ASCII case). Empty when no key is open.
  void GetValueNames(std::vector<std::string>& names);
  void GetKeyNames(std::vector<std::string>& names);

 private:
  struct Open;
  // The open key; null when none is open or it is gone from the tree.
  HiveKey* Key() const;
  // The value in the open key; null when it or the key is missing.
  const HiveValue* Find(std::string_view name) const;
  // Sets a value of the open key; SetFailedError when it cannot be stored.
  void Store(std::string_view name, std::uint32_t type, std::string data);
  // Passes changed on, remembering the first value changed through the open key.
  bool Note(std::string_view name, bool changed);

  HiveFile& file_;
  std::unique_ptr<Open> open_;
};

}  // namespace kestrum::sys
