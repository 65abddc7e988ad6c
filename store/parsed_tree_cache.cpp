/*
 * Holds one file text and at most one tree parsed from it, both under one mutex. SetText and Clear
 * drop the tree; Take hands the tree out once, and only for matching text.
 */
#include "store/parsed_tree_cache.h"

namespace kestrum::sys {

void ParsedTreeCache::SetText(std::string text) {
  std::lock_guard guard(mutex_);
  text_ = std::move(text);
  tree_.reset();
}

void ParsedTreeCache::Clear() {
  std::lock_guard guard(mutex_);
  text_.reset();
  tree_.reset();
}

void ParsedTreeCache::Keep(HiveTree&& tree) {
  std::lock_guard guard(mutex_);
  // With no text set, the tree is dropped, since no text could match it.
  if (text_) tree_ = std::move(tree);
}

bool ParsedTreeCache::Holds(std::string_view text) {
  std::lock_guard guard(mutex_);
  return text_ == text;
}

std::optional<HiveTree> ParsedTreeCache::Take(std::string_view text) {
  std::lock_guard guard(mutex_);
  if (!tree_ || text_ != text) return std::nullopt;
  std::optional<HiveTree> tree = std::move(tree_);
  tree_.reset();
  return tree;
}

}  // namespace kestrum::sys
