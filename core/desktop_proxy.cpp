/*
 * Reads the proxy values from the hive and hands a reader for them to the desktop bridge, which
 * applies them to the GNOME, KDE and environment targets that the bridge settings switch on. Any
 * exception from the bridge ends the update with a single warning. Otherwise each failure it
 * returns is shown as a warning of its own, naming its target.
 */
#include "core/desktop_proxy.h"

#include <array>
#include <exception>
#include <vector>

#include "core/bridge_settings.h"
#include "core/internet_settings.h"
#include "sys/desktop_bridge.h"
#include "sys/message.h"
#include "sys/registry.h"

namespace kestrum::core {

namespace {

sys::ProxyValues ReadProxyValues(const Platform& platform) {
  sys::ProxyValues values;
  sys::Registry reg(platform.hive);
  // When the Internet Settings key cannot be opened, the defaults come back: proxy off, with an
  // empty server and override list.
  if (!reg.OpenKey(kInternetSettingsKey)) return values;
  // The buffer starts zeroed, so bytes the read leaves unwritten count as off; any non-zero byte
  // among the four turns the proxy on.
  std::array<unsigned char, 4> enable{};
  reg.ReadBinaryData("ProxyEnable", enable.data(), enable.size());
  values.enable = enable != std::array<unsigned char, 4>{};
  values.server = reg.ReadString("ProxyServer");
  values.override_list = reg.ReadString("ProxyOverride");
  reg.CloseKey();
  return values;
}

}  // namespace

void UpdateDesktopProxy(const Platform& platform) {
  const BridgeSettings bridge = ReadBridgeSettings(BridgeSettingsPath());
  const sys::DesktopTargets targets{bridge.gnome, bridge.kde, bridge.environment};
  std::vector<sys::DesktopFailure> failures;
  try {
    failures = platform.desktop.Follow([&platform] { return ReadProxyValues(platform); }, targets);
  } catch (const std::exception& error) {  // the hive's errors among them; the switch stands
    platform.messages.Show("Kestrum", std::string("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定を変更できません。\n") + error.what(),
                           sys::MessageIcon::kWarning);
    return;
  }
  for (const sys::DesktopFailure& failure : failures) {
    platform.messages.Show("Kestrum", "ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (" + failure.target + ") を変更できません。\n" + failure.reason,
                           sys::MessageIcon::kWarning);
  }
}

}  // namespace kestrum::core
