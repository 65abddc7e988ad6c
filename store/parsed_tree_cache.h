#pragma once
// The tree parsed from a hive file's text, kept for the next load of the same text. A
// switch opens the hive several times; this spares it parsing the same text again.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "store/hive_tree.h"

namespace kestrum::sys {

class ParsedTreeCache {
 public:
  // The text the file holds now, as last loaded or saved; a tree kept before is dropped.
  void SetText(std::string text);
  // The file's text is not known (missing, or a save failed): nothing is kept.
  void Clear();
  // Keeps the tree that matches the text set last, when one is set.
  void Keep(HiveTree&& tree);
  // True when text is exactly the text set last.
  bool Holds(std::string_view text);
  // The kept tree, handed out once, when text is exactly the text it matches.
  std::optional<HiveTree> Take(std::string_view text);

 private:
  std::mutex mutex_;  // sessions of several threads share one file
  std::optional<std::string> text_;
  std::optional<HiveTree> tree_;
};

}  // namespace kestrum::sys
