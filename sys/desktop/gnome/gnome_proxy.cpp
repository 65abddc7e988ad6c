// GNOME's proxy settings through GSettings: org.gnome.system.proxy and its
// http, https, ftp and socks children.

#include <gio/gio.h>

#include <array>
#include <memory>
#include <vector>

#include "sys/desktop/target_files.h"
#include "sys/desktop/gnome/gnome_proxy.h"
#include "sys/desktop/gnome/session_bus.h"
#include "sys/desktop/targets.h"
#include "sys/session/state_paths.h"

namespace kestrum::sys {

namespace {

constexpr std::array<const char*, 5> kSchemas{"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                              "org.gnome.system.proxy.https", "org.gnome.system.proxy.ftp",
                                              "org.gnome.system.proxy.socks"};
// The parent schema's names for its children, in the order of kSchemas.
constexpr std::array<const char*, 5> kChildNames{"", "http", "https", "ftp", "socks"};
constexpr std::size_t kHttp = 1;
// The http proxy's credentials. They belong to the host and port they were stored with:
// while another server is set they are off and empty, so that no password goes to a
// proxy it was not meant for, and they come back with their own server.
constexpr std::array<const char*, 3> kCredentialKeys{"use-authentication", "authentication-user",
                                                     "authentication-password"};

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// One key the bridge sets: schema index in kSchemas, key name, value (floating refs sunk).
struct Setting {
  std::size_t schema;
  std::string key;
  VariantPtr value;  // nullptr: reset to the default
};

std::string SettingName(const Setting& setting) { return std::string(kSchemas[setting.schema]) + " " + setting.key; }

VariantPtr Sunk(GVariant* value) { return VariantPtr(g_variant_ref_sink(value)); }

void AddServer(std::vector<Setting>& settings, std::size_t schema, const ProxyEndpoint& endpoint) {
  settings.push_back({schema, "host", Sunk(g_variant_new_string(endpoint.host.c_str()))});
  settings.push_back({schema, "port", Sunk(g_variant_new_int32(endpoint.host.empty() ? 0 : endpoint.port))});
}

std::string SavedKey(std::size_t schema, const std::string& key) { return std::string(kSchemas[schema]) + "/" + key; }

// A value as the saved settings hold it; nullopt for none (a key at its default).
std::optional<std::string> Printed(GVariant* value) {
  if (value == nullptr) return std::nullopt;
  gchar* printed = g_variant_print(value, TRUE);
  std::string text = printed;
  g_free(printed);
  return text;
}

// True when the setting holds what the user had stored under it before the first change.
bool IsAsBefore(const Setting& setting, const SavedSettings& before) {
  const auto found = before.find(SavedKey(setting.schema, setting.key));
  return found != before.end() && found->second && setting.value && *found->second == Printed(setting.value.get());
}

// The credentials as they were before, or reset; see kCredentialKeys.
void AddCredentials(std::vector<Setting>& settings, bool own_server, const SavedSettings& before) {
  for (const char* key : kCredentialKeys) {
    VariantPtr value;
    const auto found = before.find(SavedKey(kHttp, key));
    if (own_server && found != before.end() && found->second) {
      GVariant* parsed = g_variant_parse(nullptr, found->second->c_str(), nullptr, nullptr, nullptr);
      if (parsed != nullptr) value = Sunk(parsed);
    }
    settings.push_back({kHttp, key, std::move(value)});
  }
}

std::vector<Setting> WantedSettings(const DesktopProxyValues& values, const SavedSettings& before) {
  std::vector<Setting> settings;
  settings.push_back({0, "mode", Sunk(g_variant_new_string(values.manual ? "manual" : "none"))});
  if (!values.manual) return settings;
  std::vector<const char*> hosts;
  for (const std::string& host : values.gnome_bypass) hosts.push_back(host.c_str());
  settings.push_back({0, "ignore-hosts", Sunk(g_variant_new_strv(hosts.data(), static_cast<gssize>(hosts.size())))});
  AddServer(settings, kHttp, values.http);
  const bool own_server = IsAsBefore(settings[settings.size() - 2], before) && IsAsBefore(settings.back(), before);
  AddCredentials(settings, own_server, before);
  AddServer(settings, 2, values.https);
  AddServer(settings, 3, values.ftp);
  AddServer(settings, 4, values.socks);
  return settings;
}

// Every key the bridge may change, for keeping the settings from before.
std::vector<std::pair<std::size_t, const char*>> ManagedKeys() {
  std::vector<std::pair<std::size_t, const char*>> keys{{0, "mode"}, {0, "ignore-hosts"}};
  for (std::size_t schema = 1; schema < kSchemas.size(); ++schema) {
    keys.emplace_back(schema, "host");
    keys.emplace_back(schema, "port");
  }
  for (const char* key : kCredentialKeys) keys.emplace_back(kHttp, key);
  return keys;
}

// GSettings in use for this user: the schemas are installed, and there is a
// session bus or a user settings database.
bool InUse() {
  if (!GnomeMayBeInUse()) return false;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  for (const char* id : kSchemas) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (schema == nullptr) return false;
    g_settings_schema_unref(schema);
  }
  return true;
}

// The parent settings in delayed-apply mode and its children made from it: the
// children then share the parent's pending changes, so that one apply stores every
// key as one change.
class GnomeSettings {
 public:
  GnomeSettings() {
    settings_[0].reset(g_settings_new(kSchemas[0]));
    g_settings_delay(settings_[0].get());
    for (std::size_t i = 1; i < kSchemas.size(); ++i) {
      settings_[i].reset(g_settings_get_child(settings_[0].get(), kChildNames[i]));
    }
  }

  bool Matches(const Setting& setting) const {
    if (!setting.value) {
      VariantPtr user(g_settings_get_user_value(settings_[setting.schema].get(), setting.key.c_str()));
      return user == nullptr;
    }
    const VariantPtr current(g_settings_get_value(settings_[setting.schema].get(), setting.key.c_str()));
    return g_variant_equal(current.get(), setting.value.get());
  }

  // The keys the user has set, as GVariant text.
  SavedSettings Current() const {
    SavedSettings current;
    for (const auto& [schema, key] : ManagedKeys()) {
      const VariantPtr user(g_settings_get_user_value(settings_[schema].get(), key));
      current[SavedKey(schema, key)] = Printed(user.get());
    }
    return current;
  }

  // Writes the settings that differ as one change, waits until it is stored, and
  // reads the settings back.
  std::optional<std::string> Write(const std::vector<Setting>& wanted) {
    if (!HasSessionBus()) return "ｾｯｼｮﾝ ﾊﾞｽがないため、設定を保存できません";
    // The settings database is written through the session bus: a daemon that does not
    // answer now fails the target rather than hold the switch.
    std::string reason;
    GDBusConnection* bus = AnsweringSessionBus(reason);
    if (bus == nullptr) return reason;
    g_object_unref(bus);
    GObject* backend = nullptr;
    g_object_get(settings_[0].get(), "backend", &backend, nullptr);
    const std::string backend_type = backend != nullptr ? G_OBJECT_TYPE_NAME(backend) : "Null";
    if (backend != nullptr) g_object_unref(backend);
    if (backend_type.find("Memory") != std::string::npos || backend_type.find("Null") != std::string::npos) {
      return "設定の保存先 (dconf) がありません";
    }
    for (const Setting& setting : wanted) {
      if (!g_settings_is_writable(settings_[setting.schema].get(), setting.key.c_str())) {
        return "設定 " + SettingName(setting) + " はﾛｯｸされています";
      }
    }
    for (const Setting& setting : wanted) {
      if (Matches(setting)) continue;
      GSettings* settings = settings_[setting.schema].get();
      if (!setting.value) {
        g_settings_reset(settings, setting.key.c_str());
      } else if (!g_settings_set_value(settings, setting.key.c_str(), setting.value.get())) {
        return "設定 " + SettingName(setting) + " に値を書き込めません";
      }
    }
    g_settings_apply(settings_[0].get());
    g_settings_sync();
    for (const Setting& setting : wanted) {
      if (!Matches(setting)) return "設定 " + SettingName(setting) + " を読み戻すと違っています";
    }
    return std::nullopt;
  }

 private:
  std::array<SettingsPtr, kSchemas.size()> settings_;
};

}  // namespace

std::optional<std::string> FollowGnome(const DesktopProxyValues& values) {
  if (!InUse()) return std::nullopt;
  GnomeSettings gnome;
  const std::string saved = SavedSettingsPath("gnome");
  const std::optional<SavedSettings> kept = LoadSavedSettings(saved);
  // Keys kept by nobody yet (all of them before the first change; the credentials, for
  // settings kept by an earlier version) are kept as they are now, before any changes.
  SavedSettings before = kept.value_or(SavedSettings{});
  for (const auto& [key, value] : gnome.Current()) before.try_emplace(key, value);
  const std::vector<Setting> wanted = WantedSettings(values, before);
  bool differs = false;
  for (const Setting& setting : wanted) differs = differs || !gnome.Matches(setting);
  if (!differs) return std::nullopt;
  std::string reason;
  if (before != kept && !StoreSavedSettings(saved, before, reason)) return reason;
  if (auto failure = gnome.Write(wanted)) return failure;
  SavedSettings written;
  for (const Setting& setting : wanted) written[SavedKey(setting.schema, setting.key)] = Printed(setting.value.get());
  if (!RecordWrittenSettings(WrittenSettingsPath("gnome"), written, reason)) return reason;
  return std::nullopt;
}

std::optional<std::string> RestoreGnome() {
  const std::string path = SavedSettingsPath("gnome");
  const std::string written = WrittenSettingsPath("gnome");
  std::optional<SavedSettings> before = LoadSavedSettings(path);
  if (!before || !InUse()) return std::nullopt;
  GnomeSettings gnome;
  KeepUserChanges(*before, written, [&gnome](const std::string& saved_key, const std::optional<std::string>& value) {
    for (const auto& [schema, key] : ManagedKeys()) {
      if (SavedKey(schema, key) != saved_key) continue;
      VariantPtr parsed;
      if (value) {
        GVariant* text = g_variant_parse(nullptr, value->c_str(), nullptr, nullptr, nullptr);
        if (text == nullptr) return true;  // an unreadable record cannot show the key is still ours
        parsed = Sunk(text);
      }
      return !gnome.Matches({schema, key, std::move(parsed)});
    }
    return false;
  });
  std::vector<Setting> wanted;
  for (const auto& [schema, key] : ManagedKeys()) {
    const auto found = before->find(SavedKey(schema, key));
    if (found == before->end()) continue;
    VariantPtr value;
    if (found->second) {
      GVariant* parsed = g_variant_parse(nullptr, found->second->c_str(), nullptr, nullptr, nullptr);
      if (parsed == nullptr) return "'" + path + "' の値 " + found->first + " を読めません";
      value = Sunk(parsed);
    }
    wanted.push_back({schema, key, std::move(value)});
  }
  bool differs = false;
  for (const Setting& setting : wanted) differs = differs || !gnome.Matches(setting);
  if (differs) {
    if (auto failure = gnome.Write(wanted)) return failure;
  }
  std::string reason;
  if (!RemoveTextFile(path, reason) || !RemoveTextFile(written, reason)) return reason;
  return std::nullopt;
}

// Tells running KDE programs to read kioslaverc again.
std::optional<std::string> AnnounceKioReload() {
  std::string unanswered;
  GDBusConnection* bus = AnsweringSessionBus(unanswered);
  if (bus == nullptr) return "再読み込みの合図を送れません (" + unanswered + ")";
  GError* error = nullptr;
  const bool sent = g_dbus_connection_emit_signal(bus, nullptr, "/KIO/Scheduler", "org.kde.KIO.Scheduler",
                                                  "reparseSlaveConfiguration", g_variant_new("(s)", ""), &error) &&
                    g_dbus_connection_flush_sync(bus, nullptr, &error);
  g_object_unref(bus);
  if (sent) return std::nullopt;
  std::string reason = std::string("再読み込みの合図を送れません (") + (error != nullptr ? error->message : "") + ")";
  if (error != nullptr) g_error_free(error);
  return reason;
}

}  // namespace kestrum::sys
