// Micro-benchmarks of the hive and the settings file at 10^2 … 10^5 entries, each with
// a fitted growth curve (BigO line), to show that the cost stays linear in the size.
//
// Two hive shapes: "keys_of_10" (values spread over many small keys, as accounts and
// connections are) and "one_key" (every value in one key, the worst case for a value
// index). The benchmarks that end in fsync (HiveFile round trip, WriteProfileString)
// measure the disk as much as the code; run them apart with
// --benchmark_filter=Fsync.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "store/hive_file.h"
#include "store/hive_text.h"
#include "sys/text/profile.h"

namespace {

namespace fs = std::filesystem;
using kestrum::sys::HiveFile;
using kestrum::sys::HiveTree;
using kestrum::sys::ParseHiveText;

// A fresh directory under $TMPDIR (or /tmp), removed with its content at the end of its scope.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestrum-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

enum class Shape { kKeysOf10, kOneKey, kRepeatedSections, kCollidingNames };

// A name of '@' and '`' only, which differ in bit 0x20 alone: the bits of i, 24 of them.
std::string CollidingName(std::int64_t i) {
  std::string name(24, '@');
  for (int bit = 0; bit < 24; ++bit) {
    if ((i >> bit) & 1) name[static_cast<std::size_t>(bit)] = '`';
  }
  return name;
}

// Hive text with `values` values of mixed types (string, dword, binary), besides the
// Internet Settings key a switch changes.
std::string HiveText(std::int64_t values, Shape shape) {
  std::string text = std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\") +
                     kestrum::sys::kInternetSettingsKey +
                     "]\n\"EnableAutodial\"=hex:01,00,00,00\n\"ProxyEnable\"=hex:00,00,00,00\n"
                     "\"ProxyServer\"=\"\"\n\"ProxyOverride\"=\"\"\n\n";
  // Repeated sections: one key in sections of 10, as concatenated exports have it; the
  // second half of them sets again the values of the first half.
  const bool repeated = shape == Shape::kRepeatedSections;
  const std::int64_t per_key = shape == Shape::kKeysOf10 || repeated ? 10 : values;
  for (std::int64_t i = 0; i < values; ++i) {
    if (i % per_key == 0) {
      text += "[HKEY_CURRENT_USER\\Software\\Bulk\\Key" + std::to_string(repeated ? 0 : i / per_key) + "]\n";
    }
    const std::int64_t n = repeated ? i % std::max<std::int64_t>(values / 2, 1) : i;
    const std::string name =
        "\"" + (shape == Shape::kCollidingNames ? CollidingName(n) : "Value" + std::to_string(n)) + "\"=";
    switch (i % 3) {
      case 0: text += name + "\"text of value " + std::to_string(i) + "\"\n"; break;
      case 1: text += name + "dword:0000002a\n"; break;
      default: text += name + "hex:01,02,03,04,05,06,07,08\n"; break;
    }
    if ((i + 1) % per_key == 0 || i + 1 == values) text += "\n";
  }
  return text;
}

// A settings file whose [Big] section holds `keys` keys, between two small sections.
std::string ProfileText(std::int64_t keys) {
  std::string text = "[Kestrum]\nChangeSound=0\n[Big]\n";
  for (std::int64_t i = 0; i < keys; ++i) {
    text += "Key" + std::to_string(i) + "=value of key " + std::to_string(i) + "\n";
  }
  text += "[LAN_PROXY]\nProxyUse=1\n";
  return text;
}

void SetCounters(benchmark::State& state, std::size_t bytes) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_HiveParse(benchmark::State& state, Shape shape) {
  const std::string text = HiveText(state.range(0), shape);
  for (auto _ : state) {
    HiveTree tree = ParseHiveText(text, "bench.reg");
    benchmark::DoNotOptimize(tree);
  }
  SetCounters(state, text.size());
}

void BM_HiveWrite(benchmark::State& state, Shape shape) {
  const std::string text = HiveText(state.range(0), shape);
  const HiveTree tree = ParseHiveText(text, "bench.reg");
  std::string sink;
  sink.reserve(text.size());
  for (auto _ : state) {
    sink.clear();
    WriteHiveText(tree, [&](std::string_view piece) { sink.append(piece); });
    benchmark::DoNotOptimize(sink.data());
  }
  SetCounters(state, text.size());
}

// HiveFile::Load without the write: reading and parsing the file. Two files are read
// in turn so that a hive kept from the previous load can never answer instead.
void BM_HiveFileLoad(benchmark::State& state, Shape shape) {
  const ScratchDir dir;
  const std::string text = HiveText(state.range(0), shape);
  const HiveFile files[] = {HiveFile(dir / "a.reg"), HiveFile(dir / "b.reg")};
  for (const HiveFile& file : files) WriteText(file.path(), text);
  std::size_t turn = 0;
  for (auto _ : state) {
    HiveTree tree = files[turn++ % 2].Load();
    benchmark::DoNotOptimize(tree);
  }
  SetCounters(state, text.size());
}

// One switch's worth of hive work: load, change a value, save (temporary file,
// fsync, rename).
void BM_Fsync_HiveFileRoundTrip(benchmark::State& state, Shape shape) {
  const ScratchDir dir;
  const std::string text = HiveText(state.range(0), shape);
  const HiveFile file(dir / "HKEY_CURRENT_USER.reg");
  WriteText(file.path(), text);
  std::uint8_t flag = 0;
  for (auto _ : state) {
    HiveTree tree = file.Load();
    tree.FindKey(kestrum::sys::kInternetSettingsKey)
        ->SetValue("EnableAutodial", 3, std::string{static_cast<char>(flag ^= 1), 0, 0, 0});
    file.Save(tree);
  }
  SetCounters(state, text.size());
}

// The last key of a big section: the reader walks every line before it.
void BM_ReadProfileString(benchmark::State& state) {
  const ScratchDir dir;
  const std::string path = dir / "Kestrum.ini";
  const std::string text = ProfileText(state.range(0));
  WriteText(path, text);
  const std::string last_key = "Key" + std::to_string(state.range(0) - 1);
  for (auto _ : state) {
    std::string value = kestrum::sys::ReadProfileString("Big", last_key, "", 256, path);
    benchmark::DoNotOptimize(value);
  }
  if (kestrum::sys::ReadProfileString("Big", last_key, "", 256, path).empty()) {
    state.SkipWithError("the last key was not found");
  }
  SetCounters(state, text.size());
}

// Replacing the last key of a big section, with a value that differs each time, so
// that every call rewrites the file (lock, temporary file, fsync, rename).
void BM_Fsync_WriteProfileString(benchmark::State& state) {
  const ScratchDir dir;
  const std::string path = dir / "Kestrum.ini";
  const std::string text = ProfileText(state.range(0));
  WriteText(path, text);
  const std::string last_key = "Key" + std::to_string(state.range(0) - 1);
  bool odd = false;
  for (auto _ : state) {
    if (!kestrum::sys::WriteProfileString("Big", last_key, (odd = !odd) ? "one" : "two", path)) {
      state.SkipWithError("the write failed");
      break;
    }
  }
  SetCounters(state, text.size());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_HiveParse, keys_of_10, Shape::kKeysOf10)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveParse, one_key, Shape::kOneKey)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveParse, repeated_sections, Shape::kRepeatedSections)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveParse, colliding_names, Shape::kCollidingNames)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveWrite, keys_of_10, Shape::kKeysOf10)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveWrite, one_key, Shape::kOneKey)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveFileLoad, keys_of_10, Shape::kKeysOf10)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HiveFileLoad, one_key, Shape::kOneKey)->Apply(Sizes);
BENCHMARK(BM_ReadProfileString)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fsync_HiveFileRoundTrip, keys_of_10, Shape::kKeysOf10)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fsync_HiveFileRoundTrip, one_key, Shape::kOneKey)->Apply(Sizes);
BENCHMARK(BM_Fsync_WriteProfileString)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
