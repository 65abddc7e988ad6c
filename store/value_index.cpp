#include "store/value_index.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <random>

#include "sys/text/text.h"

namespace kestrum::sys {

namespace {

constexpr std::uint64_t kPositionMask = 0xFFFFFFFFu;

// Upper-case ASCII letters of the 8 bytes turned to lower case, every other byte kept.
std::uint64_t LowerAsciiLetters(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t seven_bits = word & ~kHigh;
  const std::uint64_t from_a = seven_bits + (0x80 - 'A') * kOnes;     // high bit: byte >= 'A'
  const std::uint64_t past_z = seven_bits + (0x80 - 'Z' - 1) * kOnes;  // high bit: byte > 'Z'
  const std::uint64_t upper = from_a & ~past_z & ~word & kHigh;       // and ASCII
  return word | upper >> 2;                                           // 0x80 >> 2 is the case bit
}

// Differs from process to process, so that no file can be made whose names all collide.
std::uint64_t HashSeed() {
  static const std::uint64_t seed = [] {
    try {
      std::random_device device;
      return std::uint64_t{device()} << 32 | device();
    } catch (const std::exception&) {
      return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
  }();
  return seed;
}

}  // namespace

std::uint32_t ValueIndex::Hash(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = (name.size() ^ HashSeed()) * kMultiplier;
  const auto mix = [&](std::uint64_t word) {
    hash = (hash ^ LowerAsciiLetters(word)) * kMultiplier;
    hash ^= hash >> 29;
  };
  std::size_t pos = 0;
  for (; pos + 8 <= name.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + pos, 8);
    mix(word);
  }
  if (pos < name.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + pos, name.size() - pos);
    mix(word);
  }
  return static_cast<std::uint32_t>(hash >> 32);
}

namespace {

// Stable radix sort of index entries by their home slot (hash & mask), so that
// filling a big index walks it once instead of jumping around in it.
void SortBySlot(std::vector<std::uint64_t>& entries, std::size_t mask) {
  constexpr std::size_t kSmall = 1024;  // a small index stays in cache anyway
  constexpr int kDigitBits = 11;
  if (entries.size() < kSmall) return;
  std::vector<std::uint64_t> buffer(entries.size());
  for (int shift = 0; (mask >> shift) != 0; shift += kDigitBits) {
    std::size_t counts[(1 << kDigitBits) + 1] = {};
    const auto digit = [&](std::uint64_t entry) { return (((entry >> 32) & mask) >> shift) & ((1 << kDigitBits) - 1); };
    for (const std::uint64_t entry : entries) ++counts[digit(entry) + 1];
    for (std::size_t d = 1; d <= (1 << kDigitBits); ++d) counts[d] += counts[d - 1];
    for (const std::uint64_t entry : entries) buffer[counts[digit(entry)]++] = entry;
    entries.swap(buffer);
  }
}

}  // namespace

const HiveValue* ValueIndex::Find(std::string_view name) const {
  const std::size_t position = Locate(name, Hash(name));
  return position == kNone ? nullptr : &values_[position];
}

void ValueIndex::Set(std::string_view name, std::uint32_t type, std::string data) {
  const std::uint32_t hash = Hash(name);
  if (const std::size_t position = Locate(name, hash); position != kNone) {
    values_[position].type = type;
    values_[position].data = std::move(data);
    return;
  }
  values_.push_back({std::string(name), type, std::move(data)});
  if (values_.size() * 2 > slots_.size()) Reindex(std::max<std::size_t>(8, slots_.size() * 2));
  Insert(std::uint64_t{hash} << 32 | values_.size());
}

bool ValueIndex::Delete(std::string_view name) {
  const std::size_t position = Locate(name, Hash(name));
  if (position == kNone) return false;
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(position));
  Reindex(slots_.size(), position);
  return true;
}

void ValueIndex::Reserve(std::size_t more) {
  const std::size_t total = values_.size() + more;
  if (total > values_.capacity()) values_.reserve(std::max(total, values_.capacity() * 2));
}

void ValueIndex::IndexBatch(std::vector<std::uint64_t>& batch) {
  std::size_t slot_count = std::max<std::size_t>(slots_.size(), 8);
  while (slot_count < values_.size() * 2) slot_count *= 2;
  if (slot_count != slots_.size()) Reindex(slot_count);
  SortBySlot(batch, slot_count - 1);

  // Equal names have equal hashes and the sort is stable, so the first of them
  // is indexed first and the later ones hand it their data. Values are only
  // looked at on equal hashes: the walk over the slots stays in order.
  const std::size_t mask = slots_.size() - 1;
  std::vector<std::size_t> dropped;
  for (const std::uint64_t entry : batch) {
    const std::uint64_t hash = entry >> 32;
    const std::size_t position = (entry & kPositionMask) - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t other = slots_[slot];
      if (other == 0) {
        slots_[slot] = entry;
        break;
      }
      if ((other >> 32) != hash) continue;
      HiveValue& first = values_[(other & kPositionMask) - 1];
      HiveValue& later = values_[position];
      if (!EqualsIgnoreAsciiCase(first.name, later.name)) continue;
      first.type = later.type;
      first.data = std::move(later.data);
      dropped.push_back(position);
      break;
    }
  }
  batch.clear();
  if (dropped.empty()) return;
  // Only values of this batch follow the first one dropped: closing the gaps moves just
  // those, and their index entries are pointed at their new places, so that a key named in
  // many sections costs no more than its values.
  std::sort(dropped.begin(), dropped.end());
  std::size_t kept = dropped.front();
  for (std::size_t i = kept, next = 0; i < values_.size(); ++i) {
    if (next < dropped.size() && dropped[next] == i) {
      ++next;
      continue;
    }
    if (kept != i) {
      Repoint(Hash(values_[i].name), i, kept);
      values_[kept] = std::move(values_[i]);
    }
    ++kept;
  }
  values_.resize(kept);
}

std::size_t ValueIndex::Locate(std::string_view name, std::uint32_t hash) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (entry == 0) return kNone;
    const std::size_t position = (entry & kPositionMask) - 1;
    if ((entry >> 32) == hash && EqualsIgnoreAsciiCase(values_[position].name, name)) return position;
  }
}

void ValueIndex::Insert(std::uint64_t entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = (entry >> 32) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = entry;
}

void ValueIndex::Reindex(std::size_t slot_count, std::size_t removed) {
  std::vector<std::uint64_t> old(slot_count, 0);
  old.swap(slots_);
  for (const std::uint64_t entry : old) {
    if (entry == 0) continue;
    const std::size_t position = (entry & kPositionMask) - 1;
    if (position == removed) continue;
    Insert(removed != kNone && position > removed ? entry - 1 : entry);
  }
}

void ValueIndex::Repoint(std::uint64_t hash, std::size_t from, std::size_t to) {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t old_entry = hash << 32 | (from + 1);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == old_entry) {
      slots_[slot] = hash << 32 | (to + 1);
      return;
    }
  }
}

}  // namespace kestrum::sys
