#include "tests/support/fakes.h"

#include <filesystem>

namespace kestrum::test {

CoreFixture::CoreFixture() { std::filesystem::create_directories(cwd.Get()); }

void CoreFixture::WriteHive(const std::string& body) const { WriteFile(hive.path(), kHiveHeader + body); }

}  // namespace kestrum::test
