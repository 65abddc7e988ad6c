#include "sys/modules/module_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "sys/desktop/desktop_module.h"
#include "sys/modules/gui_module.h"
#include "sys/nm/network_manager.h"

namespace kestrum::sys {
namespace {

// Tables over the system's maths library, whose entry points are known.
struct Maths {
  double (*cos)(double);
  double (*sqrt)(double);
  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"cos", &Maths::cos},
      EntryPoint{"sqrt", &Maths::sqrt},
  };
};

struct MathsWithAGap {
  double (*cos)(double);
  double (*missing)(double);
  static constexpr auto kEntryPoints = std::tuple{
      EntryPoint{"cos", &MathsWithAGap::cos},
      EntryPoint{"kestrum_no_such_entry_point", &MathsWithAGap::missing},
  };
};

TEST(ModuleLoaderTest, FillsEverySlotOrGivesNoTable) {
  void* maths = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(maths, nullptr) << dlerror();
  const auto table = BindEntryPoints<Maths>(maths);
  ASSERT_TRUE(table.has_value());
  // Each slot holds its own entry point, not a neighbour's.
  EXPECT_EQ(table->cos(0.0), 1.0);
  EXPECT_EQ(table->sqrt(16.0), 4.0);
  EXPECT_FALSE(BindEntryPoints<MathsWithAGap>(maths).has_value());
  EXPECT_FALSE(BindEntryPoints<Maths>(nullptr).has_value());
  dlclose(maths);
}

template <class Table>
void ExpectShippedModuleBinds() {
  SCOPED_TRACE(Table::kFile);
  const std::string path = std::string(KESTRUM_DIST_DIR) + "/" + Table::kFile;
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_TRUE(BindEntryPoints<Table>(module).has_value());
}

// The shipped modules export every entry point their tables name.
TEST(ModuleLoaderTest, EveryShippedModuleFillsItsTable) {
  ExpectShippedModuleBinds<GuiModule>();
  ExpectShippedModuleBinds<DesktopModule>();
  ExpectShippedModuleBinds<NetworkManagerModule>();
}

// Beside this test program there is no module: the loader says so, every time.
TEST(ModuleLoaderTest, AModuleMissingBesideTheProgramStaysMissing) {
  EXPECT_EQ(OpenProgramModule(DesktopModule::kFile), nullptr);
  EXPECT_EQ(LoadModule<DesktopModule>(), nullptr);
  EXPECT_EQ(LoadModule<DesktopModule>(), nullptr);
}

}  // namespace
}  // namespace kestrum::sys
