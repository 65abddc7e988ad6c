/*
 * Implements Registry on top of HiveSession. OpenKey acquires a session for the file, finds the
 * key without creating it, and records the path and the session's generation. Every access goes
 * through Key, which finds the key again by path when the generation has moved on. Writes go
 * through the session, and Note remembers the first changed name, so CloseKey saves only after a
 * change and names that value when the save fails.
 */
#include "store/registry.h"

#include <cstring>
#include <optional>

#include "store/hive_file.h"
#include "store/hive_session.h"
#include "store/hive_text.h"
#include "store/hive_tree.h"
#include "store/little_endian.h"

namespace kestrum::sys {

namespace {

// The name is quoted in single quotes, and what follows it directly with nothing added between.
RegistryError NamedError(std::string_view name, std::string_view what) {
  return RegistryError("'" + std::string(name) + "' " + std::string(what));
}

}  // namespace

RegistryError InvalidTypeError(std::string_view name) { return NamedError(name, "のﾃﾞｰﾀ型が不正です"); }
RegistryError SetFailedError(std::string_view name) { return NamedError(name, "の設定に失敗しました"); }
RegistryError GetFailedError(std::string_view name) { return NamedError(name, "の取得に失敗しました"); }

struct Registry::Open {
  std::shared_ptr<HiveSession> session;
  std::string path;
  std::uint64_t generation = 0;  // of the session's tree that key belongs to
  HiveKey* key = nullptr;
  // The first value changed through this key, named when its save fails; none: no save.
  std::optional<std::string> first_change;
};

Registry::Registry(HiveFile& file) : file_(file) {}

Registry::~Registry() {
  try {
    CloseKey();
  } catch (...) {
    // A destructor cannot report; callers who care call CloseKey themselves.
  }
}

bool Registry::OpenKey(std::string_view path) {
  // A failed save of the previous key throws from here, before the new key is looked up.
  CloseKey();
  std::shared_ptr<HiveSession> session = HiveSession::Acquire(file_);
  HiveKey* key = session->tree().FindKey(path);
  // The session pointer is dropped here and open_ stays null.
  if (key == nullptr) return false;
  open_ = std::make_unique<Open>();
  open_->path = path;
  open_->generation = session->generation();
  open_->session = std::move(session);
  open_->key = key;
  return true;
}

void Registry::CloseKey() {
  // The key is closed even when the save fails.
  const std::unique_ptr<Open> open = std::move(open_);
  // When nothing changed there is no save; dropping open still releases this key's share of the
  // session.
  if (open == nullptr || !open->first_change) return;
  try {
    open->session->Save();
  } catch (const std::exception&) {
    // Any std::exception from Save is reported as SetFailedError naming the first changed value.
    throw SetFailedError(*open->first_change);
  }
}

HiveKey* Registry::Key() const {
  if (open_ == nullptr) return nullptr;
  // A failed save of a key open beside this one loaded the tree again.
  if (open_->generation != open_->session->generation()) {
    // This can give null when the reloaded tree lacks the path, and every later call then sees no
    // open key.
    open_->key = open_->session->tree().FindKey(open_->path);
    open_->generation = open_->session->generation();
  }
  return open_->key;
}

const HiveValue* Registry::Find(std::string_view name) const {
  const HiveKey* key = Key();
  return key == nullptr ? nullptr : key->FindValue(name);
}

bool Registry::Note(std::string_view name, bool changed) {
  // Only the first changed name is kept, and calls that changed nothing are not recorded.
  if (changed && !open_->first_change) open_->first_change = name;
  return changed;
}

void Registry::Store(std::string_view name, std::uint32_t type, std::string data) {
  HiveKey* key = Key();
  // Nothing is noted on this path, so a rejected write alone never causes a save.
  if (key == nullptr || !IsStorableName(name)) throw SetFailedError(name);
  Note(name, open_->session->SetValue(*key, name, type, std::move(data)));
}

int Registry::ReadBinaryData(std::string_view name, void* buffer, std::size_t size) {
  const HiveValue* value = Find(name);
  if (value == nullptr) return 0;
  // Binary data longer than size also throws, and the buffer is untouched because the check comes
  // before the copy.
  if (value->type != kRegBinary || value->data.size() > size) throw InvalidTypeError(name);
  // Skipping the copy for empty data lets a null buffer pass when size is 0.
  if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
  return static_cast<int>(value->data.size());
}

void Registry::WriteBinaryData(std::string_view name, const void* data, std::size_t size) {
  Store(name, kRegBinary, size == 0 ? std::string() : std::string(static_cast<const char*>(data), size));
}

std::string Registry::ReadString(std::string_view name) {
  const HiveValue* value = Find(name);
  // Empty data reads as "" before the type is checked, so an empty value of any type is accepted.
  if (value == nullptr || value->data.empty()) return {};
  if (value->type != kRegSz && value->type != kRegExpandSz) throw InvalidTypeError(name);
  // For data "ab\0x" the result is "ab"; data with no zero byte is returned whole.
  return value->data.substr(0, value->data.find('\0'));
}

void Registry::WriteString(std::string_view name, std::string_view text) { Store(name, kRegSz, std::string(text)); }

std::int32_t Registry::ReadInteger(std::string_view name) {
  const HiveValue* value = Find(name);
  if (value == nullptr) throw GetFailedError(name);
  // The data must be exactly four bytes; a three-byte REG_DWORD still throws.
  if (value->type != kRegDword || value->data.size() != 4) throw InvalidTypeError(name);
  // The bytes FF FF FF FF decode to 0xFFFFFFFF and come back as -1.
  return static_cast<std::int32_t>(DecodeLe32(value->data.data()));
}

void Registry::WriteInteger(std::string_view name, std::int32_t value) {
  Store(name, kRegDword, EncodeLe32(static_cast<std::uint32_t>(value)));
}

bool Registry::DeleteValue(std::string_view name) {
  HiveKey* key = Key();
  // With no key the session is not touched, and only an actual removal is noted for the save.
  return key != nullptr && Note(name, open_->session->DeleteValue(*key, name));
}

bool Registry::ValueExists(std::string_view name) { return Find(name) != nullptr; }

std::uint32_t Registry::GetDataType(std::string_view name) {
  const HiveValue* value = Find(name);
  return value == nullptr ? kRegNone : value->type;
}

void Registry::GetValueNames(std::vector<std::string>& names) {
  names.clear();
  const HiveKey* key = Key();
  if (key == nullptr) return;
  names.reserve(key->values().size());
  // Names come in creation order, with the case each name was first given.
  for (const HiveValue& value : key->values()) names.push_back(value.name);
}

void Registry::GetKeyNames(std::vector<std::string>& names) {
  names.clear();
  const HiveKey* key = Key();
  if (key == nullptr) return;
  // SubKeys already yields the keys sorted, so no sort is needed here.
  for (const HiveKey* sub_key : key->SubKeys()) names.push_back(sub_key->name());
}

}  // namespace kestrum::sys
