#pragma once
// A private world for running the shipped programs: a temporary folder holding
//
//   home/         HOME
//   config/       XDG_CONFIG_HOME: the hive, bridge.ini, dialup.ini, the desktop's files
//   data/         XDG_DATA_HOME
//   cache/        XDG_CACHE_HOME
//   runtime/      XDG_RUNTIME_DIR, readable by the user alone as a session's is
//   work/         the folder a run starts in, where Kestrum.ini is
//   asound.conf   ALSA's configuration: the default device plays into nothing
//
// and the raw text of every file a run may write. No bus is reachable unless a test
// names one: the system bus address leads nowhere, and there is no session bus.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kestrum::test {

// The files the programs keep, each where the sandbox's environment puts it.
enum class Store {
  kHive,          // config/kestrum/HKEY_CURRENT_USER.reg
  kSettings,      // work/Kestrum.ini
  kBridge,        // config/kestrum/bridge.ini
  kDialup,        // config/kestrum/dialup.ini
  kInstallation,  // config/kestrum/installation: where the installer installed
  kKde,           // config/kioslaverc
  kEnvironment,   // config/environment.d/60-kestrum-proxy.conf
  kGnome,         // config/dconf/user, GNOME's settings database (binary)
};

class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  // A file or folder of the test's own beside the sandbox's folders.
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path config() const { return dir_ / "config"; }
  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path cache() const { return dir_ / "cache"; }
  std::filesystem::path runtime() const { return dir_ / "runtime"; }
  std::filesystem::path work() const { return dir_ / "work"; }
  // ALSA's configuration; a test that listens to the sound writes its own over it.
  std::filesystem::path sound_config() const { return dir_ / "asound.conf"; }

  // The environment of a run: the folders above, a plain PATH, the sound configuration,
  // no bus, this test's sanitizer settings, then what Set gave.
  std::map<std::string, std::string> Env() const;
  // Sets a variable of every later run, over the sandbox's own value.
  void Set(const std::string& name, const std::string& value) { extra_[name] = value; }
  // Gives the variable its sandbox value back (none, for one the sandbox does not set).
  void Restore(const std::string& name) { extra_.erase(name); }
  // The buses of later runs, by address.
  void UseSystemBus(const std::string& address) { Set("DBUS_SYSTEM_BUS_ADDRESS", address); }
  void UseSessionBus(const std::string& address) { Set("DBUS_SESSION_BUS_ADDRESS", address); }
  // An address at which no bus answers.
  std::string NoBus() const { return "unix:path=" + (dir_ / "no-bus").string(); }
  // XDG_DATA_DIRS of the sandbox alone, so that no sound or entry of the machine is found.
  void HideSharedData() { Set("XDG_DATA_DIRS", data().string()); }

  // Runs argv to its end with Env(), in the work folder unless told otherwise.
  ProcessResult Run(const std::vector<std::string>& argv) const { return Run(argv, work()); }
  ProcessResult Run(const std::vector<std::string>& argv, const std::filesystem::path& cwd) const;

  std::filesystem::path Path(Store store) const;
  // The file's bytes as they are on disk; throws when it cannot be read.
  std::string Text(Store store) const { return ReadFile(Path(store)); }
  // Writes the file, making its folders.
  void Write(Store store, const std::string& text) const { WriteFile(Path(store), text); }
  bool Exists(Store store) const { return std::filesystem::exists(Path(store)); }

 private:
  TempDir dir_;
  std::map<std::string, std::string> extra_;
};

}  // namespace kestrum::test
