// Hive text: whatever parses must write a text that parses to the same model, and
// writing that model again must give the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/hive_text.h"
#include "store/registry.h"

namespace {

using kestrum::fuzz::Quoted;
using kestrum::sys::HiveKey;
using kestrum::sys::HiveTree;
using kestrum::sys::HiveValue;
using kestrum::sys::ParseHiveText;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The line a refusal names ("input.reg:<line>: ..."), or 0.
std::size_t ErrorLine(std::string_view message) {
  message.remove_prefix(std::string_view("input.reg:").size());
  std::size_t line = 0;
  for (std::size_t i = 0; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) {
    line = line * 10 + static_cast<std::size_t>(message[i] - '0');
  }
  return line;
}

// Changes the loaded values the way the program does and checks that the index still
// finds every value: in each key the first value deleted and added again, the next
// one replaced under a name of another case.
std::string EditAndLookUp(HiveTree& tree) {
  std::vector<HiveKey*> keys{&tree.root()};
  for (std::size_t i = 0; i < keys.size() && i < 64; ++i) {
    for (const HiveKey* sub : keys[i]->SubKeys()) keys.push_back(keys[i]->FindSubKey(sub->name()));
  }
  for (HiveKey* key : keys) {
    if (key->values().empty()) continue;
    const HiveValue first = key->values().front();
    if (!key->DeleteValue(Upper(first.name)) || key->FindValue(first.name) != nullptr) {
      return "value " + Quoted(first.name) + " was not deleted";
    }
    key->SetValue(first.name, first.type, first.data + "x");
    const HiveValue* added = key->FindValue(first.name);
    if (added != &key->values().back() || added->data != first.data + "x") {
      return "value " + Quoted(first.name) + " was not added again at the end";
    }
    const std::string front_name = key->values().front().name;
    key->SetValue(Upper(front_name), kestrum::sys::kRegSz, "replaced");
    if (key->values().front().name != front_name || key->values().front().data != "replaced") {
      return "value " + Quoted(front_name) + " was not replaced in place";
    }
    for (const HiveValue& value : key->values()) {
      if (key->FindValue(value.name) != &value) return "value " + Quoted(value.name) + " lost after edits";
    }
  }
  return "";
}

// The first difference between two trees, or "" when they hold the same keys (names in
// the same case, in the same order) with the same values in the same order.
std::string Difference(const HiveKey& a, const HiveKey& b) {
  // Iterative: a hive may nest keys thousands deep.
  std::vector<std::pair<const HiveKey*, const HiveKey*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->name() != y->name()) return "key " + Quoted(x->name()) + " became " + Quoted(y->name());
    const std::vector<HiveValue>& xv = x->values();
    const std::vector<HiveValue>& yv = y->values();
    if (xv.size() != yv.size()) {
      return "key " + Quoted(x->name()) + " had " + std::to_string(xv.size()) + " values, now " +
             std::to_string(yv.size());
    }
    for (std::size_t i = 0; i < xv.size(); ++i) {
      if (xv[i].name != yv[i].name || xv[i].type != yv[i].type || xv[i].data != yv[i].data) {
        return "value " + Quoted(xv[i].name) + " type " + std::to_string(xv[i].type) + " data " +
               Quoted(xv[i].data) + " became " + Quoted(yv[i].name) + " type " + std::to_string(yv[i].type) +
               " data " + Quoted(yv[i].data);
      }
      // Every value must be found by its name, in any letter case.
      if (x->FindValue(xv[i].name) != &xv[i] || x->FindValue(Upper(xv[i].name)) != &xv[i]) {
        return "value " + Quoted(xv[i].name) + " cannot be found by name";
      }
    }
    const std::vector<const HiveKey*> xs = x->SubKeys();
    const std::vector<const HiveKey*> ys = y->SubKeys();
    if (xs.size() != ys.size()) return "key " + Quoted(x->name()) + " lost or gained sub-keys";
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (x->FindSubKey(Upper(xs[i]->name())) != xs[i]) return "sub-key " + Quoted(xs[i]->name()) + " cannot be found";
      pending.emplace_back(xs[i], ys[i]);
    }
  }
  return "";
}

// A value name that stands twice in one key of written text (letter case aside), read
// from the raw lines rather than through the parser, which merges such names; empty when none.
std::string NameTwiceInText(std::string_view text) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("[")) names.clear();
    std::string name;
    if (line.starts_with("@=")) {
      name = "@";
    } else if (line.starts_with("\"")) {
      for (std::size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        name.push_back(line[i]);
      }
      name = "\"" + Upper(name);
    } else {
      continue;
    }
    if (!names.insert(name).second) return name;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HiveTree parsed;
  try {
    parsed = ParseHiveText(text, "input.reg");
  } catch (const kestrum::sys::RegistryError& error) {
    // A refusal names the source and the line.
    const std::string_view message = error.what();
    KESTRUM_FUZZ_CHECK(message.starts_with("input.reg:"), error.what());
    // ... and a line that the input has.
    const std::size_t line = ErrorLine(message);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    KESTRUM_FUZZ_CHECK(line >= 1 && line <= lines, error.what());
    return 0;
  }

  // The pieces WriteHiveText hands out make up the text FormatHiveText returns.
  std::string written;
  WriteHiveText(parsed, [&written](std::string_view piece) { written.append(piece); });
  KESTRUM_FUZZ_CHECK(written == FormatHiveText(parsed), "WriteHiveText and FormatHiveText differ");
  // Other readers take the later of two lines of one name: a key never holds a name twice.
  const std::string twice = NameTwiceInText(written);
  KESTRUM_FUZZ_CHECK(twice.empty(), "value " + Quoted(twice) + " written twice in one key: " + Quoted(written));

  HiveTree reparsed;
  try {
    reparsed = ParseHiveText(written, "written.reg");
  } catch (const kestrum::sys::RegistryError& error) {
    kestrum::fuzz::Fail("the written text parses", std::string(error.what()) + "\n" + Quoted(written));
  }
  const std::string difference = Difference(parsed.root(), reparsed.root());
  KESTRUM_FUZZ_CHECK(difference.empty(), difference + "\nwritten: " + Quoted(written));
  const std::string rewritten = FormatHiveText(reparsed);
  KESTRUM_FUZZ_CHECK(rewritten == written, "first: " + Quoted(written) + "\nsecond: " + Quoted(rewritten));

  const std::string edited = EditAndLookUp(reparsed);
  KESTRUM_FUZZ_CHECK(edited.empty(), edited + "\nwritten: " + Quoted(written));
  return 0;
}
