/*
 * Reads single values from a hive through a Registry opened on it, for assertions. It checks
 * whether the hive's lock is free by trying a non-blocking exclusive flock, and lists a HiveKey's
 * value and sub-key names in their enumeration order.
 */
#include "tests/support/registry_peek.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "store/little_endian.h"
#include "store/registry.h"

namespace kestrum::test {

std::optional<std::string> PeekString(sys::HiveFile& hive, const std::string& key, const std::string& name) {
  sys::Registry reg(hive);
  if (!reg.OpenKey(key) || !reg.ValueExists(name)) return std::nullopt;
  return reg.ReadString(name);
}

std::optional<std::vector<std::uint8_t>> PeekBinary(sys::HiveFile& hive, const std::string& key,
                                                    const std::string& name) {
  sys::Registry reg(hive);
  if (!reg.OpenKey(key) || !reg.ValueExists(name)) return std::nullopt;
  // A 1024-byte buffer is shrunk to the byte count ReadBinaryData returns.
  std::vector<std::uint8_t> bytes(1024);
  bytes.resize(static_cast<std::size_t>(reg.ReadBinaryData(name, bytes.data(), bytes.size())));
  return bytes;
}

std::optional<std::int32_t> PeekMode(sys::HiveFile& hive) {
  const auto bytes = PeekBinary(hive, kInternetSettings, "EnableAutodial");
  // Only a four-byte value is read as a mode. For example, bytes 01 00 00 00 decode little-endian
  // to 1.
  if (!bytes || bytes->size() != 4) return std::nullopt;
  return static_cast<std::int32_t>(sys::DecodeLe32(bytes->data()));
}

bool HiveLockIsFree(const sys::HiveFile& hive) {
  const int fd = ::open(hive.lock_path().c_str(), O_RDONLY | O_CLOEXEC);
  // A lock file that cannot be opened counts as free.
  if (fd < 0) return true;
  // LOCK_NB makes the attempt return at once; a lock taken here is released when the descriptor is
  // closed.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

std::vector<std::string> ValueNames(const sys::HiveKey& key) {
  std::vector<std::string> names;
  for (const sys::HiveValue& value : key.values()) names.push_back(value.name);
  return names;
}

std::vector<std::string> SubKeyNames(const sys::HiveKey& key) {
  std::vector<std::string> names;
  for (const sys::HiveKey* sub : key.SubKeys()) names.push_back(sub->name());
  return names;
}

}  // namespace kestrum::test
