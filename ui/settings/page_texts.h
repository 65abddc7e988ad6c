#pragma once
// Texts the settings dialog's pages derive from platform data and from the
// user's input, kept free of the GUI toolkit.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/devices/power.h"

namespace kestrum::ui {

// What the power group shows: source, battery state, remaining charge.
struct PowerTexts {
  std::string mode;
  std::string status;
  std::string percent;
  bool operator==(const PowerTexts&) const = default;
};

// The power group's three texts; an unreadable status shows as undetermined throughout.
PowerTexts DescribePower(const std::optional<sys::PowerStatus>& status);

// "00-0A-AB-CD-01-FF": six bytes, two upper-case hex digits each.
std::string AdapterAddressText(const std::array<std::uint8_t, 6>& address);

// An exception list as the settings file stores it: trimmed of bytes 0x20 and
// below at both ends, and, since a key holds one line, any line breaks inside
// turned into ";" separators between the trimmed, non-empty lines.
std::string ExceptionListForFile(std::string_view memo_text);

}  // namespace kestrum::ui
