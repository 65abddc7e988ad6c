/*
 * Checks that a program's icons are looked up in an icons folder beside it by index, as lowercase
 * kestrum-<index>.svg.
 */
#include "core/installed_files.h"

#include <gtest/gtest.h>

namespace kestrum::core {
namespace {

TEST(IconFileFor, TheProgramsIconsShipBesideItByIndex) {
  const struct {
    const char* program;
    int index;
    const char* icon;
  } cases[] = {
      {"/opt/k/Kestrum", 2, "/opt/k/icons/kestrum-2.svg"},
      {"/Kestrum", 0, "/icons/kestrum-0.svg"},
      {"Kestrum", 4, "icons/kestrum-4.svg"},
      {"/opt/ｶﾅ/KESTRUM", 1, "/opt/ｶﾅ/icons/kestrum-1.svg"},
  };
  // A program with no directory gives a relative path. An uppercase name or a non-ASCII folder
  // leaves the lowercase file name unchanged.
  for (const auto& c : cases) EXPECT_EQ(IconFileFor(c.program, c.index), c.icon) << c.program;
}

}  // namespace
}  // namespace kestrum::core
