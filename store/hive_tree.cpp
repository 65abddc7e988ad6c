/*
 * Builds and searches the in-memory key tree. HiveTree owns every HiveKey in one vector with the
 * root at the front, and each key maps upper-cased sub-key names to pointers it does not own.
 * FindKey and CreateKey share Walk and differ only in the step: lookup gives null on a missing
 * part, while creation makes the part through CreateSubKey. FreshSystem seeds a tree with the keys
 * and values a new system holds.
 */
#include "store/hive_tree.h"

#include "store/registry.h"
#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

// Follows a '\'-separated path (one leading '\' allowed) from key, step giving the
// sub-key of each part; null for an empty part or when a step gives null.
template <typename Step>
HiveKey* Walk(HiveKey* key, std::string_view path, const Step& step) {
  // Only one leading '\' is dropped, so "\\A" has an empty first part and gives null.
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  // An empty path, or a lone '\', names the starting key itself.
  if (path.empty()) return key;
  for (;;) {
    const std::size_t sep = path.find('\\');
    const std::string_view part = path.substr(0, sep);
    // For "A\" the step runs for "A" before the empty part is found, so CreateKey has already made
    // A when it returns null.
    if (part.empty()) return nullptr;
    key = step(*key, part);
    if (key == nullptr || sep == std::string_view::npos) return key;
    path.remove_prefix(sep + 1);
  }
}

}  // namespace

// Sub-keys are filed upper-cased, as the Windows registry orders them ("A_B" after "AB").
HiveKey* HiveKey::FindSubKey(std::string_view name) const {
  // A lookup of "proxy" or "PROXY" hits the same map entry.
  const auto it = sub_keys_.find(AsciiUpper(name));
  return it == sub_keys_.end() ? nullptr : it->second;
}

std::vector<const HiveKey*> HiveKey::SubKeys() const {
  std::vector<const HiveKey*> keys;
  keys.reserve(sub_keys_.size());
  // Map order gives the keys sorted by their upper-cased names.
  for (const auto& [folded, key] : sub_keys_) keys.push_back(key);
  return keys;
}

// The root, with an empty name, exists from construction on, so root() and FindKey can always use
// keys_.front().
HiveTree::HiveTree() { keys_.push_back(std::make_unique<HiveKey>(std::string())); }

HiveKey& HiveTree::CreateSubKey(HiveKey& parent, std::string_view name) {
  // A name that differs only in case finds the existing entry, and that key keeps its first
  // spelling.
  const auto [it, added] = parent.sub_keys_.try_emplace(AsciiUpper(name), nullptr);
  if (added) {
    keys_.push_back(std::make_unique<HiveKey>(std::string(name)));
    // The unique_ptr keeps the key at a fixed address, so this pointer stays valid as keys_ grows.
    it->second = keys_.back().get();
  }
  return *it->second;
}

HiveKey* HiveTree::FindKey(std::string_view path) const {
  return Walk(keys_.front().get(), path, [](HiveKey& key, std::string_view part) { return key.FindSubKey(part); });
}

HiveKey* HiveTree::CreateKey(std::string_view path) {
  return Walk(&root(), path, [this](HiveKey& key, std::string_view part) { return &CreateSubKey(key, part); });
}

HiveTree HiveTree::FreshSystem() {
  HiveTree tree;
  HiveKey* internet = tree.CreateKey(kInternetSettingsKey);
  // Four zero bytes serve as the binary data of both flags.
  const std::string zero(4, '\0');
  internet->SetValue("EnableAutodial", kRegBinary, zero);
  internet->SetValue("ProxyEnable", kRegBinary, zero);
  internet->SetValue("ProxyServer", kRegSz, "");
  internet->SetValue("ProxyOverride", kRegSz, "");
  tree.CreateKey("RemoteAccess\\Addresses");
  tree.CreateKey("Software\\Microsoft\\Internet Account Manager\\Accounts");
  return tree;
}

}  // namespace kestrum::sys
