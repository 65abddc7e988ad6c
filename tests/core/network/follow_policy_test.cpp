/*
 * Checks FollowPolicy::Decide over a sequence of readings. It returns a mode only when the network
 * differs from the previous call's (or on the first call) and the mode that network calls for
 * differs from the stored one; otherwise it returns nullopt.
 */
#include "core/network/follow_policy.h"

#include <gtest/gtest.h>

namespace kestrum::core {
namespace {

const NetworkReading kOffice{true, "Office"};
const NetworkReading kPhone{false, "Carrier"};
const NetworkReading kHome{true, "Home"};

TEST(FollowPolicy, SwitchesOnlyWhenTheNetworkChangedAndTheStoredModeDiffers) {
  struct Step {
    const char* name;
    NetworkReading network;
    ConnectionMode stored;
    std::optional<ConnectionMode> expected;
  } steps[] = {
      {"at start, stored MODEM on a LAN", kOffice, kModem, kLan},
      {"the same network again: nothing", kOffice, kLan, std::nullopt},
      {"a hand switch to MODEM stands while the network is the same", kOffice, kModem, std::nullopt},
      {"the network changes: the mode follows", kPhone, kLan, kModem},
      {"a change to a network of the stored mode: no switch", kHome, kLan, std::nullopt},
      {"back to the phone while already MODEM by hand", kPhone, kModem, std::nullopt},
      {"a stored value other than 0 or 1 reads as LAN", kOffice, 5, std::nullopt},
      {"and is switched away from", kPhone, 5, kModem},
  };
  // One policy serves all steps, since each decision depends on the network seen in the step
  // before.
  FollowPolicy policy;
  for (const Step& s : steps) EXPECT_EQ(policy.Decide(s.network, s.stored), s.expected) << s.name;
}

}  // namespace
}  // namespace kestrum::core
