#include "sys/desktop_bridge.h"

#include "sys/program_module.h"

namespace kestrum::sys {

std::vector<DesktopFailure> ModuleDesktopBridge::Follow(const ProxyValues& values, const DesktopTargets& targets) {
  const auto follow =
      reinterpret_cast<KestrumFollowProxyFn>(ProgramModuleSymbol(kDesktopModuleFile, kFollowProxySymbol));
  if (follow == nullptr) {
    return {{"ﾃﾞｽｸﾄｯﾌﾟ", std::string("部品 (") + kDesktopModuleFile + ") を読み込めません。"}};
  }
  const DesktopRequest request{values, targets};
  std::vector<DesktopFailure> failures;
  follow(&request, &failures);
  return failures;
}

}  // namespace kestrum::sys
