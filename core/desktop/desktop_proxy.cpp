#include "core/desktop/desktop_proxy.h"

#include <array>
#include <exception>
#include <optional>
#include <vector>

#include "core/settings/bridge_settings.h"
#include "core/internet_settings.h"
#include "core/program_caption.h"
#include "sys/desktop/bridge.h"
#include "sys/desktop/turn.h"
#include "store/hive_file.h"
#include "sys/session/message.h"
#include "core/desktop/proxy_plan.h"
#include "store/registry.h"

namespace kestrum::core {

namespace {

// A target that bridge.ini switches off gets back the settings it had before the
// bridge first changed it.
sys::TargetAction ActionFor(bool follows) {
  return follows ? sys::TargetAction::kFollow : sys::TargetAction::kRestore;
}

}  // namespace

ProxyValues ReadProxyValues(const Platform& platform) {
  ProxyValues values;
  sys::Registry reg(platform.hive);
  if (!reg.OpenKey(kInternetSettingsKey)) return values;
  std::array<unsigned char, 4> enable{};
  reg.ReadBinaryData("ProxyEnable", enable.data(), enable.size());
  values.enable = enable != std::array<unsigned char, 4>{};
  values.server = reg.ReadString("ProxyServer");
  values.override_list = reg.ReadString("ProxyOverride");
  reg.CloseKey();
  return values;
}

std::vector<std::string> FollowDesktopProxy(const Platform& platform) {
  const BridgeSettings bridge = ReadBridgeSettings(platform.settings);
  const sys::DesktopActions actions{ActionFor(bridge.gnome), ActionFor(bridge.kde), ActionFor(bridge.environment)};
  std::vector<std::string> texts;
  try {
    for (;;) {
      std::optional<sys::DesktopTurn> turn = sys::DesktopTurn::TryTake(platform.hive.lock_path());
      if (!turn) return texts;  // the run that holds the turn follows what this one wrote
      const ProxyValues values = ReadProxyValues(platform);
      const ProxyPlan plan = PlanProxy(values);
      texts.clear();
      for (const sys::DesktopFailure& failure : platform.desktop.Apply(plan.desktop, actions)) {
        texts.push_back("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定 (" + failure.target + ") を変更できません。\n" + failure.reason);
      }
      if (bridge.gnome || bridge.kde || bridge.environment) {
        for (const std::string& server : plan.unusable) {
          texts.push_back("ﾌﾟﾛｷｼ ｻｰﾊﾞｰ '" + server + "' はﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定に使えません。\n" +
                          "'ﾎｽﾄ名:ﾎﾟｰﾄ番号' の形で指定してください (ﾕｰｻﾞｰ名とﾊﾟｽﾜｰﾄﾞは使えません)。");
        }
      }
      turn.reset();
      // A switch that came in meanwhile found the turn taken and left its values to this run.
      if (ReadProxyValues(platform) == values) return texts;
    }
  } catch (const std::exception& error) {  // the hive's errors among them; the switch stands
    texts.push_back(std::string("ﾃﾞｽｸﾄｯﾌﾟのﾌﾟﾛｷｼ設定を変更できません。\n") + error.what());
  }
  return texts;
}

void ShowSwitchWarnings(const Platform& platform, const std::vector<std::string>& refused,
                        const std::vector<std::string>& failures) {
  for (const auto* texts : {&refused, &failures}) {
    for (const std::string& text : *texts) platform.messages.Show(kProgramCaption, text, sys::MessageIcon::kWarning);
  }
}

}  // namespace kestrum::core
