/*
 * Sets up a test's private folders, gives programs environment variables that point at them, and
 * maps each kind of stored file to its place in that tree. The constructor makes the folders,
 * locks the runtime folder to its owner and writes a silent sound configuration. Env adds the
 * test's Set values last, so they override both the fixed values and the passed-on sanitizer
 * options.
 */
#include "tests/support/sandbox.h"

#include <cstdlib>

namespace kestrum::test {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  // create_directories also makes any missing parents and leaves an existing folder as it is.
  for (const fs::path& folder : {home(), config(), data(), cache(), runtime(), work()}) fs::create_directories(folder);
  // Toolkits refuse a runtime folder that others may enter.
  fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  // ALSA's null device takes whatever a run plays, so no sound card is needed.
  WriteFile(sound_config(), "pcm.!default { type null }\n");
}

std::map<std::string, std::string> Sandbox::Env() const {
  std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
                                         {"HOME", home().string()},
                                         {"XDG_CONFIG_HOME", config().string()},
                                         {"XDG_DATA_HOME", data().string()},
                                         {"XDG_CACHE_HOME", cache().string()},
                                         {"XDG_RUNTIME_DIR", runtime().string()},
                                         {"ALSA_CONFIG_PATH", sound_config().string()},
                                         // Unset, GIO would look for the machine's own system bus.
                                         {"DBUS_SYSTEM_BUS_ADDRESS", NoBus()}};
  // Handed on so that the programs fail on what fails this test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // Only variables set in the test's own environment are copied; an unset one stays absent
    // rather than empty.
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  // Applied last, so a Set value replaces any entry above, the bus address and PATH included.
  for (const auto& [name, value] : extra_) env[name] = value;
  return env;
}

ProcessResult Sandbox::Run(const std::vector<std::string>& argv, const fs::path& cwd) const {
  return RunProcess(argv, Env(), cwd);
}

fs::path Sandbox::Path(Store store) const {
  switch (store) {
    case Store::kHive:
      return config() / "kestrum/HKEY_CURRENT_USER.reg";
    case Store::kSettings:
      return work() / "Kestrum.ini";
    case Store::kBridge:
      return config() / "kestrum/bridge.ini";
    case Store::kDialup:
      return config() / "kestrum/dialup.ini";
    case Store::kInstallation:
      return config() / "kestrum/installation";
    case Store::kKde:
      return config() / "kioslaverc";
    case Store::kEnvironment:
      return config() / "environment.d/60-kestrum-proxy.conf";
    case Store::kGnome:
      return config() / "dconf/user";
  }
  // Reached only for a Store value that no case names, which gives an empty path.
  return {};
}

}  // namespace kestrum::test
