/*
 * Checks how NetworkManager dial-up connections are mirrored into the hive's dial-up directory.
 * PlanMirror compares the directory entries with the connections. DialUpConnectionsOf picks the
 * connection types that are mirrored. MirroredUuid and MirroredData read and write the "nm:" value
 * data. The fixture tests then drive the whole mirror through ListDialUpConnections, against a
 * fake NetworkManager and a bridge.ini that is reread on demand.
 */
#include "core/dialup/dialup_mirror.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/dialup/dialup_directory.h"
#include "tests/support/fakes.h"
#include "tests/support/file_size_cap.h"
#include "tests/support/registry_peek.h"

namespace kestrum::core {
namespace {

using test::CoreFixture;
using Names = std::vector<std::string>;

// Entries: "name" is hand-written, "name=uuid" mirrored. Connections: "id=uuid".
std::vector<DirectoryEntry> Entries(const Names& specs) {
  // A spec with no '=' is a hand-written entry with an empty uuid. Otherwise it splits at the
  // first '=': "A=u1" gives name "A" and uuid "u1".
  std::vector<DirectoryEntry> entries;
  for (const std::string& spec : specs) {
    const std::size_t eq = spec.find('=');
    if (eq == std::string::npos) entries.push_back({spec, ""});
    else entries.push_back({spec.substr(0, eq), spec.substr(eq + 1)});
  }
  return entries;
}

// Reuses the entry parser, so "id=uuid" becomes a connection with that id and uuid.
std::vector<MirroredConnection> Connections(const Names& specs) {
  std::vector<MirroredConnection> connections;
  for (const DirectoryEntry& e : Entries(specs)) connections.push_back({e.name, e.mirrored_uuid});
  return connections;
}

struct PlanCase {
  const char* what;
  Names entries;
  Names connections;
  Names removed;
  Names added;  // "name=uuid"
};

TEST(PlanMirror, Cases) {
  const PlanCase cases[] = {
      {"nothing to do", {"Hand", "ISP=u1"}, {"ISP=u1"}, {}, {}},
      {"new connections go to the end in their order", {"Hand"}, {"B=u2", "A=u1"}, {}, {"B=u2", "A=u1"}},
      {"places kept while the set is unchanged", {"Z=u3", "Hand", "A=u1"}, {"A=u1", "Z=u3"}, {}, {}},
      {"a vanished connection leaves", {"Old=u9", "Hand", "ISP=u1"}, {"ISP=u1"}, {"Old"}, {}},
      {"a hand-written name is never touched", {"ISP"}, {}, {}, {}},
      {"a name taken by hand gets a suffix", {"my isp"}, {"My ISP=u1"}, {}, {"My ISP (2)=u1"}},
      {"duplicate ids count up", {}, {"X=u1", "x=u2", "X=u3"}, {}, {"X=u1", "x (2)=u2", "X (3)=u3"}},
      {"a suffix given earlier is kept", {"X (2)=u2"}, {"X=u2"}, {}, {}},
      {"the free suffix skips taken ones", {"X", "X (2)"}, {"X=u1"}, {}, {"X (3)=u1"}},
      {"a renamed connection moves to the end", {"Old name=u1", "B=u2"}, {"New name=u1", "B=u2"}, {"Old name"},
       {"New name=u1"}},
      {"a suffix that does not fit the id is renamed", {"X (1)=u1", "Y (02)=u2"}, {"X=u1", "Y=u2"},
       {"X (1)", "Y (02)"}, {"X=u1", "Y=u2"}},
      {"a second entry of one uuid leaves", {"A=u1", "A copy=u1"}, {"A=u1"}, {"A copy"}, {}},
      {"a freed name can be taken again", {"A=u1"}, {"B=u1", "A=u2"}, {"A"}, {"B=u1", "A=u2"}},
  };
  // Added entries are flattened back to "id=uuid" so they compare directly with the table. Removed
  // entries are plain names.
  for (const PlanCase& c : cases) {
    const MirrorChanges changes = PlanMirror(Entries(c.entries), Connections(c.connections));
    Names added;
    for (const MirroredConnection& a : changes.added) added.push_back(a.id + "=" + a.uuid);
    EXPECT_EQ(changes.removed, c.removed) << c.what;
    EXPECT_EQ(added, c.added) << c.what;
  }
}

// Only gsm, cdma, pppoe, adsl and dun Bluetooth are taken; panu Bluetooth and Ethernet are left
// out. vpn and wireguard join only when the flag is true. The empty id, the id with a newline and
// the empty uuid are dropped in both cases.
TEST(DialUpConnectionsOf, TakesDialUpTypesAndVpnOnlyWhenAsked) {
  std::vector<sys::NmConnection> all = {
      {"/1", "Mobile", "u1", "gsm", "", ""},       {"/2", "CDMA", "u2", "cdma", "", ""},
      {"/3", "Flets", "u3", "pppoe", "", ""},      {"/4", "DSL", "u4", "adsl", "", ""},
      {"/5", "Phone", "u5", "bluetooth", "dun", ""}, {"/6", "PAN", "u6", "bluetooth", "panu", ""},
      {"/7", "Wired", "u7", "802-3-ethernet", "", ""}, {"/8", "Office VPN", "u8", "vpn", "", ""},
      {"/9", "WG", "u9", "wireguard", "", ""},     {"/10", "", "u10", "gsm", "", ""},
      {"/11", "Bad\nname", "u11", "gsm", "", ""},  {"/12", "No uuid", "", "gsm", "", ""},
  };
  auto ids = [](const std::vector<MirroredConnection>& chosen) {
    Names names;
    for (const MirroredConnection& c : chosen) names.push_back(c.id);
    return names;
  };
  EXPECT_EQ(ids(DialUpConnectionsOf(all, false)), (Names{"Mobile", "CDMA", "Flets", "DSL", "Phone"}));
  EXPECT_EQ(ids(DialUpConnectionsOf(all, true)), (Names{"Mobile", "CDMA", "Flets", "DSL", "Phone", "Office VPN", "WG"}));
}

// The "nm:" prefix is matched case-sensitively, a false first argument always gives "", and
// MirroredData adds the prefix back.
TEST(MirroredUuid, OnlyTextStartingWithThePrefix) {
  EXPECT_EQ(MirroredUuid(true, "nm:abc"), "abc");
  EXPECT_EQ(MirroredUuid(true, "nm:"), "");
  EXPECT_EQ(MirroredUuid(true, "NM:abc"), "");
  EXPECT_EQ(MirroredUuid(false, "nm:abc"), "");
  EXPECT_EQ(MirroredData("abc"), "nm:abc");
}

// Default and InternetProfile both name "Old", whose uuid u9 the fake is not given in most tests.
// Mobile is mirrored as u1, and Hand is hand-written.
const test::HiveFileText kDirectory =
    test::HiveFileText()
        .Key("RemoteAccess", "\"Default\"=\"Old\"\n\"InternetProfile\"=\"Old\"\n")
        .Key("RemoteAccess\\Addresses", "\"Hand\"=hex:00\n\"Old\"=\"nm:u9\"\n\"Mobile\"=\"nm:u1\"\n");

// A core fixture whose bridge.ini lives in its own configuration folder.
struct MirrorFixture : CoreFixture {
  // The config folder is moved under the fixture's directory so that WriteBridge's file is the one
  // read.
  MirrorFixture() {
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    WriteHive(kDirectory);
  }
  // A hand edit, seen by the next run: the one that reads the file afresh.
  void WriteBridge(const std::string& text) {
    // Settings are cached: without the reread, the next List would still see the old bridge.ini.
    test::WriteFile(dir / "config/kestrum/bridge.ini", text);
    settings.Reread(IniFile::kBridge);
  }
  Names List() {
    Names names;
    ListDialUpConnections(platform, names);
    return names;
  }
};

// Old (u9) leaves and Mobile keeps its place, then Flets is appended. "hand" clashes with "Hand"
// regardless of case, so it becomes "hand (2)". The Default and InternetProfile values still name
// the removed Old.
TEST(MirrorNetworkManagerConnections, ListingMirrorsAndKeepsDefaultAndHandWrittenEntries) {
  MirrorFixture f;
  f.network_manager.Add("Mobile", "u1", "gsm");
  f.network_manager.Add("Flets", "u3", "pppoe");
  f.network_manager.Add("hand", "u4", "adsl");
  EXPECT_EQ(f.List(), (Names{"Hand", "Mobile", "Flets", "hand (2)"}));
  EXPECT_EQ(test::PeekString(f.hive, "RemoteAccess\\Addresses", "Flets"), "nm:u3");
  EXPECT_EQ(test::PeekString(f.hive, "RemoteAccess", "Default"), "Old") << "never changed by the mirror";
  EXPECT_EQ(test::PeekString(f.hive, "RemoteAccess", "InternetProfile"), "Old");
  EXPECT_NE(f.HiveText().find("\"Hand\"=hex:00"), std::string::npos);
}

// The first List brings the hive in line. The second must neither rewrite nor replace the file,
// which the unchanged inode and text show.
TEST(MirrorNetworkManagerConnections, WritesNothingWhenNothingDiffers) {
  MirrorFixture f;
  f.network_manager.Add("Mobile", "u1", "gsm");
  f.List();
  struct stat before {};
  ASSERT_EQ(stat(f.hive.path().c_str(), &before), 0);
  const std::string text = f.HiveText();
  EXPECT_EQ(f.List(), (Names{"Hand", "Mobile"}));
  struct stat after {};
  ASSERT_EQ(stat(f.hive.path().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
  EXPECT_EQ(f.HiveText(), text);
}

TEST(MirrorNetworkManagerConnections, UnreachableOrSwitchedOffLeavesTheHive) {
  // Without a switch the fake is listed once, yet the hive is left as it is. With Mirror=0 it is
  // not listed at all, even though "Other" exists. In both runs the earlier mirrored entries stay
  // and no message appears.
  for (const bool switched_off : {false, true}) {
    MirrorFixture f;
    if (switched_off) {
      f.network_manager.Add("Other", "u5", "gsm");
      f.WriteBridge("[NetworkManager]\nMirror=0\n");
    }
    const std::string text = f.HiveText();
    EXPECT_EQ(f.List(), (Names{"Hand", "Old", "Mobile"})) << "entries mirrored earlier stay";
    EXPECT_EQ(f.HiveText(), text);
    EXPECT_TRUE(f.messages.shown.empty());
    EXPECT_EQ(f.network_manager.list_calls, switched_off ? 0 : 1);
  }
}

// Each WriteBridge is followed by a List: VPN=1 adds Office at the end, and VPN=0 removes it
// again.
TEST(MirrorNetworkManagerConnections, VpnJoinsOnlyWhenAsked) {
  MirrorFixture f;
  f.network_manager.Add("Mobile", "u1", "gsm");
  f.network_manager.Add("Office", "u7", "vpn");
  EXPECT_EQ(f.List(), (Names{"Hand", "Mobile"}));
  f.WriteBridge("[NetworkManager]\nVPN=1\n");
  EXPECT_EQ(f.List(), (Names{"Hand", "Mobile", "Office"}));
  f.WriteBridge("[NetworkManager]\nVPN=0\n");
  EXPECT_EQ(f.List(), (Names{"Hand", "Mobile"}));
}

// With no Addresses key the list is empty, and the mirror must not create the key.
TEST(MirrorNetworkManagerConnections, MissingDirectoryKeyIsNotCreated) {
  MirrorFixture f;
  f.WriteHive(test::HiveFileText().Key("RemoteAccess"));
  f.network_manager.Add("Mobile", "u1", "gsm");
  EXPECT_TRUE(f.List().empty());
  EXPECT_EQ(f.HiveText().find("Addresses"), std::string::npos);
}

TEST(MirrorNetworkManagerConnections, AHiveThatCannotBeSavedIsListedAsItIs) {
  MirrorFixture f;
  const std::string text = f.HiveText();
  // The first List creates the lock file while writes still succeed. Under the 8-byte cap only the
  // hive save can fail.
  f.List();  // makes the lock file before the size limit applies
  f.network_manager.Add("Mobile", "u1", "gsm");
  f.network_manager.Add("New", "u2", "gsm");
  Names names;
  {
    const test::FileSizeCap cap(8);  // a full disk
    ASSERT_TRUE(cap.applied());
    // The failed save must not throw. The names come from the hive as it stands, not from the
    // plan, so New is missing and Old stays.
    EXPECT_NO_THROW(names = f.List());
  }
  EXPECT_EQ(names, (Names{"Hand", "Old", "Mobile"}));
  EXPECT_EQ(f.HiveText(), text);
}

}  // namespace
}  // namespace kestrum::core
