/*
 * Turns platform readings and user input into the strings the settings pages show or store: the
 * power state becomes three Japanese captions, a six-byte adapter address becomes dashed hex, and
 * a multi-line exception memo becomes a single ";"-separated line.
 */
#include "ui/settings/page_texts.h"

#include <cstdio>

#include "sys/text/text.h"

namespace kestrum::ui {

namespace {

// Both hold a full-width space between their two characters.
constexpr const char* kUnknown = "不\u3000明";
constexpr const char* kNormal = "通\u3000常";

}  // namespace

PowerTexts DescribePower(const std::optional<sys::PowerStatus>& status) {
  if (!status) return {kUnknown, kUnknown, kUnknown};
  PowerTexts texts;
  // Example: a reading of 85 shows as "85%".
  texts.percent = status->battery_life_percent == sys::kPowerUnknown ? std::string(kUnknown)
                                                                      : std::to_string(status->battery_life_percent) + "%";
  // The unknown and no-battery values are compared as whole values first; any other value is
  // tested only for the charging bit, and without that bit it counts as normal.
  if (status->battery_flag == sys::kPowerUnknown) {
    texts.status = kUnknown;
  } else if (status->battery_flag == sys::kNoSystemBattery) {
    texts.status = "内部電源未実装";
  } else if ((status->battery_flag & sys::kBatteryCharging) != 0) {
    texts.status = "充電中";
  } else {
    texts.status = kNormal;
  }
  // Any line status other than battery or mains shows as undetermined.
  switch (status->ac_line_status) {
    case sys::kOnBattery:
      texts.mode = "内部電源";
      break;
    case sys::kOnMains:
      texts.mode = "外部電源";
      break;
    default:
      texts.mode = kUnknown;
      break;
  }
  return texts;
}

std::string AdapterAddressText(const std::array<std::uint8_t, 6>& address) {
  // Six pairs of digits and five dashes make 17 characters, plus the terminator.
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

std::string ExceptionListForFile(std::string_view memo_text) {
  const std::string_view trimmed = sys::TrimControl(memo_text);
  if (trimmed.find_first_of("\r\n") == std::string_view::npos) return std::string(trimmed);
  std::string joined;
  std::size_t start = 0;
  // The comparison uses <=, so the text after the last break is visited too. Example: "a\r\nb"
  // yields "a", an empty line between \r and \n that is skipped, then "b", giving "a;b".
  while (start <= trimmed.size()) {
    const std::size_t end = std::min(trimmed.find_first_of("\r\n", start), trimmed.size());
    const std::string_view line = sys::TrimControl(trimmed.substr(start, end - start));
    if (!line.empty()) {
      // No separator is added when either side already has one, so "a;" followed by "b" becomes
      // "a;b", not "a;;b".
      if (!joined.empty() && joined.back() != ';' && line.front() != ';') joined += ';';
      joined += line;
    }
    start = end + 1;
  }
  return joined;
}

}  // namespace kestrum::ui
