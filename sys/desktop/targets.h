#pragma once
// The desktop targets. Follow makes a target agree with the plan, keeping its
// settings from before the first change; Restore puts those settings back and
// forgets them. Each returns nullopt when the target agrees, is not in use, or has
// nothing to restore; otherwise the reason it failed.

#include <optional>
#include <string>

#include "sys/proxy_plan.h"

namespace kestrum::sys::desktop {

std::optional<std::string> FollowGnome(const ProxyPlan& plan);
std::optional<std::string> RestoreGnome();

std::optional<std::string> FollowKde(const ProxyPlan& plan);
std::optional<std::string> RestoreKde();

std::optional<std::string> FollowEnvironment(const ProxyPlan& plan);
std::optional<std::string> RestoreEnvironment();

}  // namespace kestrum::sys::desktop
