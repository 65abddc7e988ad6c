#pragma once
// One group of a KDE configuration file's text, read and edited as KDE reads and
// writes it.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::sys {

// The keys and values of one [group] of a KDE configuration file's text, as KDE
// reads them: escapes decoded, and a group that is there more than once joined,
// the later key winning.
std::map<std::string, std::string> KdeGroupEntries(std::string_view text, std::string_view group);

// The text with the group's keys set to the given values (nullopt: key removed),
// written with KDE's escapes, every other line kept as it is. A key is changed
// wherever the group holds it; a new key goes to the group's last occurrence, and
// the group is added at the end when missing.
std::string EditKdeGroup(std::string_view text, std::string_view group,
                         const std::map<std::string, std::optional<std::string>>& entries);

}  // namespace kestrum::sys
