#pragma once
// The parsed hive: the current user's key tree in memory. Its text form, on disk, is in
// store/hive_text.h; the file itself is store/hive_file.h.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/value_index.h"

namespace kestrum::sys {

// The key whose values the switch reads and writes, below HKEY_CURRENT_USER.
inline constexpr const char* kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class HiveTree;

class HiveKey {
 public:
  explicit HiveKey(std::string name) : name_(std::move(name)) {}
  HiveKey(const HiveKey&) = delete;
  HiveKey& operator=(const HiveKey&) = delete;

  // The name as it was first created.
  const std::string& name() const { return name_; }

  // Values in the order they were created.
  const std::vector<HiveValue>& values() const { return values_.values(); }
  // The value of that name ignoring ASCII case, or null.
  const HiveValue* FindValue(std::string_view name) const { return values_.Find(name); }
  // Replaces an existing value in place (its name keeps its first case) or appends one.
  void SetValue(std::string_view name, std::uint32_t type, std::string data) {
    values_.Set(name, type, std::move(data));
  }
  // True when a value was removed.
  bool DeleteValue(std::string_view name) { return values_.Delete(name); }

  // The sub-key of that name ignoring ASCII case, or null.
  HiveKey* FindSubKey(std::string_view name) const;
  // Sub-keys in enumeration order: by name, ASCII letters compared upper-cased.
  std::vector<const HiveKey*> SubKeys() const;

 private:
  friend class HiveTree;
  friend class HiveTextParser;
  friend void WriteHiveText(const HiveTree& tree, const std::function<void(std::string_view)>& sink);

  std::string name_;
  ValueIndex values_;
  std::map<std::string, HiveKey*> sub_keys_;  // upper-cased name -> key, owned by the tree
};

class HiveTree {
 public:
  HiveTree();
  HiveTree(HiveTree&&) noexcept = default;
  HiveTree& operator=(HiveTree&&) noexcept = default;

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

  // What a fresh system holds before anything was written.
  static HiveTree FreshSystem();

 private:
  // Every key, the root first; keys are never removed, so pointers stay valid and
  // deep trees are freed without recursion.
  std::vector<std::unique_ptr<HiveKey>> keys_;
};

}  // namespace kestrum::sys
