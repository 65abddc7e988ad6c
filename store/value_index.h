#pragma once
// The values of one key, in creation order, indexed by name ignoring ASCII case.
//
// The index is open addressing over one flat array, so that keys with 100,000 values
// load fast: a slot holds the name's hash (high half) and the value's position + 1
// (low half), 0 when empty. The hash is seeded per process, so that no file can be
// made whose names all collide.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrum::sys {

struct HiveValue {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
};

class ValueIndex {
 public:
  // Values in the order they were created.
  const std::vector<HiveValue>& values() const { return values_; }
  // The value of that name ignoring ASCII case, or null.
  const HiveValue* Find(std::string_view name) const;
  // Replaces an existing value in place (its name keeps its first case) or appends one.
  void Set(std::string_view name, std::uint32_t type, std::string data);
  // True when a value was removed.
  bool Delete(std::string_view name);

  // Loading appends a batch of values unindexed and then indexes them in slot order,
  // so that a big key costs no cache miss per value. A batch entry is laid out as a
  // slot. A value named twice keeps its first position and takes the later data.
  void Reserve(std::size_t more);
  // Inline, as the parser calls it once per value line.
  void AppendUnindexed(HiveValue&& value, std::vector<std::uint64_t>& batch) {
    const std::uint64_t hash = Hash(value.name);
    values_.push_back(std::move(value));
    batch.push_back(hash << 32 | values_.size());
  }
  void IndexBatch(std::vector<std::uint64_t>& batch);

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  // Ignores the case of ASCII letters, and only of those.
  static std::uint32_t Hash(std::string_view name);
  // Position of the value of that name (its hash given), or kNone.
  std::size_t Locate(std::string_view name, std::uint32_t hash) const;
  void Insert(std::uint64_t entry);
  // Builds the index anew with slot_count slots; the entry of position removed is left
  // out and the positions after it move down by one.
  void Reindex(std::size_t slot_count, std::size_t removed = kNone);
  // Points the entry of the value at position from (its hash given) to position to.
  void Repoint(std::uint64_t hash, std::size_t from, std::size_t to);

  std::vector<HiveValue> values_;
  std::vector<std::uint64_t> slots_;
};

}  // namespace kestrum::sys
