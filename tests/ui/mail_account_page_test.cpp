// The settings dialog's mail account page over a temporary hive, driven
// through its real widgets.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "mail/account_store.h"
#include "store/registry.h"
#include "tests/support/fakes.h"
#include "tests/support/gui_test.h"
#include "tests/ui/gui_module_start.h"
#include "tests/ui/settings_dialog_fixture.h"
#include "tests/support/registry_peek.h"
#include "ui/settings/multi_row_tab_widget.h"
#include "ui/settings/tform2.h"

using kestrum::mail::kAccountManagerKey;
using kestrum::mail::kAccountsKey;

namespace {

enum Kind { kMail = 0, kNews = 1, kDirectory = 2 };
constexpr int kNone = -1;

std::string AccountKey(const std::string& id) { return std::string(kAccountsKey) + "\\" + id; }

// The hive of these tests: the mode and the dial-up connections, then the keys added in
// order, with no blank lines between sections. Value lines are given without the last
// line feed.
class MailHive : public kestrum::test::HiveFileText {
 public:
  explicit MailHive(const std::string& connections = "\"Office\"=hex:00\n\"Home\"=hex:00\n\"Mobile\"=hex:00") {
    Section(kestrum::test::kInternetSettings, "\"EnableAutodial\"=hex:00,00,00,00");
    Section("RemoteAccess\\Addresses", connections);
  }

  MailHive& Account(const std::string& id, const std::string& values) { return Section(AccountKey(id), values); }
  MailHive& Defaults(const std::string& values) { return Section(kAccountManagerKey, values); }

  // Accounts of every kind, written out of their enumeration order (ids sort
  // case-insensitively). Children by kind in the tree:
  //   mail: 00000001 "Home Mail", 00000002 "Home Mail", 00000003 "Office Mail" (default)
  //   news: 00000004 "Club News" (default), 00000007 "Press"
  //   directory: 00000005 "Directory" (default)
  MailHive& Accounts() {
    Account("00000003",
            "\"Account Name\"=\"Office Mail\"\n\"POP3 Server\"=\"pop.example.jp\"\n"
            "\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Office\"");
    Account("00000001",
            "\"Account Name\"=\"Home Mail\"\n\"IMAP Server\"=\"imap.example.jp\"\n\"Connection Type\"=dword:00000000");
    Account("00000002",
            "\"Account Name\"=\"Home Mail\"\n\"NNTP Server\"=\"news.example.jp\"\n\"POP3 Server\"=\"pop.example.jp\"\n"
            "\"Connection Type\"=dword:00000001");
    Account("00000006", "\"Account Name\"=\"Outgoing only\"\n\"SMTP Server\"=\"smtp.example.jp\"");
    Account("00000007",
            "\"Account Name\"=\"Press\"\n\"NNTP Server\"=\"press.example.jp\"\n\"Connection Type\"=dword:00000003\n"
            "\"Connectoid\"=\"Home\"");
    Account("00000004",
            "\"Account Name\"=\"Club News\"\n\"NNTP Server\"=\"news.example.jp\"\n\"Connection Type\"=dword:00000002\n"
            "\"Connectoid\"=\"Gone\"");
    return Account("00000005",
                   "\"Account Name\"=\"Directory\"\n\"LDAP Server\"=\"ldap.example.jp\"\n"
                   "\"Connection Type\"=dword:00000002\n\"Connectoid\"=\"Office\"");
  }

 private:
  MailHive& Section(const std::string& path, const std::string& values) {
    KeyWithoutBlankLine(path, values + "\n");
    return *this;
  }
};

// The account manager's values that make the defaults marked above.
const std::string kDefaults =
    "\"Default Mail Account\"=\"00000003\"\n\"Default News Account\"=\"00000004\"\n"
    "\"Default LDAP Account\"=\"00000005\"";

std::optional<std::int32_t> PeekType(kestrum::sys::HiveFile& hive, const std::string& id) {
  kestrum::sys::Registry reg(hive);
  if (!reg.OpenKey(AccountKey(id)) || !reg.ValueExists("Connection Type")) return std::nullopt;
  return reg.ReadInteger("Connection Type");
}

std::optional<std::string> PeekConnectoid(kestrum::sys::HiveFile& hive, const std::string& id) {
  return kestrum::test::PeekString(hive, AccountKey(id), "Connectoid");
}

std::optional<std::string> PeekDefault(kestrum::sys::HiveFile& hive, const char* value) {
  return kestrum::test::PeekString(hive, kAccountManagerKey, value);
}

}  // namespace

class MailAccountPageTest : public kestrum::test::SettingsDialogFixture {
  Q_OBJECT

 private:
  // The dialog over the given hive, shown on the mail account page.
  void Open(const kestrum::test::HiveFileText& hive) {
    core().WriteHive(hive);
    Create();
    ShowDialog();
    SelectPage("TabSheet4");
  }
  QTreeWidget* Tree() const { return W<QTreeWidget>("TreeView1"); }
  QComboBox* Mode() const { return W<QComboBox>("OEConnectMode"); }
  QComboBox* Connection() const { return W<QComboBox>("OEConnection"); }
  QCheckBox* DefAccount() const { return W<QCheckBox>("DefAccount"); }

  // Clicks a node as the user does: a category, or the account at position
  // under it, opening the category first (a click, then the Right key).
  void Select(int kind, int position = kNone) {
    QTreeWidgetItem* item = Tree()->topLevelItem(kind);
    if (position != kNone) {
      if (!item->isExpanded()) {
        Click(item);
        QTest::keyClick(Tree(), Qt::Key_Right);
        QVERIFY(item->isExpanded());
      }
      item = item->child(position);
    }
    Click(item);
  }
  void Click(QTreeWidgetItem* item) {
    Tree()->scrollToItem(item);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(item).center());
    QCOMPARE(Tree()->selectedItems(), QList<QTreeWidgetItem*>{item});
  }

  // Picks a mode entry from the keyboard, one step at a time, as the user does.
  void ChooseMode(int entry) {
    while (Mode()->currentIndex() != entry) {
      QTest::keyClick(Mode(), Mode()->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    }
  }
  void ChooseConnection(const QString& name) {
    const int index = Connection()->findText(name);
    QVERIFY(index >= 0);
    while (Connection()->currentIndex() != index) {
      QTest::keyClick(Connection(), Connection()->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
  }
  void PressSettingChange() { QTest::mouseClick(W<QPushButton>("SettingChange"), Qt::LeftButton); }

  // Whether a list's face is painted nearer the window colour (enabled) or the
  // button face (disabled), taken beside its arrow where no text reaches.
  // Nearer, not equal: the style shades the face slightly.
  bool PaintedAsItsState(QComboBox* list) const {
    const QImage image = list->grab().toImage();
    const QColor face = image.pixelColor(image.width() - 26, image.height() / 2);
    const auto distance = [&](QPalette::ColorRole role) {
      const QColor c = QApplication::palette().color(role);
      return std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue());
    };
    return list->isEnabled() ? distance(QPalette::Base) < distance(QPalette::Button)
                             : distance(QPalette::Button) < distance(QPalette::Base);
  }

  // What the group shows, in one line, for comparing whole states.
  QString Group() const {
    const bool face_ok = PaintedAsItsState(Mode()) && PaintedAsItsState(Connection());
    const QString off = QStringLiteral(" off");
    return W<QLabel>("AccType")->text() + '|' + W<QLineEdit>("Edit1")->text() + "|mode " +
           QString::number(Mode()->currentIndex()) + (Mode()->isEnabled() ? QString() : off) + "|conn " +
           Connection()->currentText() + (Connection()->isEnabled() ? QString() : off) + '|' +
           (DefAccount()->isChecked() ? "default" : "-") + (face_ok ? "" : " WRONG COLOUR");
  }

  QStringList Entries(QComboBox* list) const {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
  }

 private slots:
  void pageMatchesItsDesign() {
    Open(MailHive());
    QCOMPARE(W<QLabel>("Label45")->text(), QStringLiteral("登録されているｱｶｳﾝﾄ(&A)"));
    QVERIFY(Tree()->isHeaderHidden());
    QCOMPARE(Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(W<QGroupBox>("AccountInfoGrp")->title(), QStringLiteral("ｱｶｳﾝﾄ情報"));
    QCOMPARE(W<QLabel>("Label46")->text(), QStringLiteral("種別"));
    QCOMPARE(W<QLabel>("Label47")->text(), QStringLiteral("ｱｶｳﾝﾄ名称(&N)"));
    QCOMPARE(W<QLabel>("AccConnectMode")->text(), QStringLiteral("接続ﾓｰﾄﾞ(&M)"));
    QCOMPARE(W<QLabel>("Label48")->text(), QStringLiteral("接続先(&C)"));
    QCOMPARE(W<QPushButton>("SettingChange")->text(), QStringLiteral("設定変更(&G)"));
    QCOMPARE(DefAccount()->text(), QStringLiteral("標準にする(&D)"));
    QCOMPARE(Entries(Mode()), (QStringList{"LAN接続", "自動接続先に従う", "ｱｶｳﾝﾄ毎に設定"}));
    QVERIFY(!Mode()->isEditable());  // pick-only lists
    QVERIFY(!Connection()->isEditable());
    QVERIFY(W<QLineEdit>("Edit1")->isReadOnly());
    for (const char* name :
         {"Label45", "TreeView1", "AccType", "Edit1", "OEConnectMode", "OEConnection", "SettingChange", "DefAccount"}) {
      QCOMPARE(W<QWidget>(name)->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
      QCOMPARE(W<QWidget>(name)->font().pixelSize(), 12);
    }

    // Before any account is shown.
    QCOMPARE(Group(), QStringLiteral("||mode -1|conn |-"));
    QVERIFY(!W<QPushButton>("SettingChange")->isEnabled());
    QVERIFY(DefAccount()->isEnabled());

    // Tab order through the page, and nothing runs past the page or the group.
    const QStringList expected{"TreeView1", "Edit1", "OEConnectMode", "OEConnection", "DefAccount", "SettingChange"};
    QStringList chain;
    QWidget* w = Tree();
    do {
      if (expected.contains(w->objectName()) && !chain.contains(w->objectName())) chain << w->objectName();
      w = w->nextInFocusChain();
    } while (w != Tree());
    QCOMPARE(chain, expected);
    for (QWidget* parent : {W<QWidget>("TabSheet4"), W<QWidget>("AccountInfoGrp")}) {
      for (auto* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY2(parent->rect().contains(child->geometry()), qPrintable(child->objectName()));
      }
    }
  }

  void mnemonicsReachTheirControls() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    dialog_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_A, "TreeView1"}, {Qt::Key_N, "Edit1"}, {Qt::Key_M, "OEConnectMode"}, {Qt::Key_C, "OEConnection"}};
    for (const auto& [key, name] : keys) {
      QTest::keyClick(dialog_.get(), key, Qt::AltModifier);
      QTRY_COMPARE(QApplication::focusWidget(), W<QWidget>(name));
    }
    QTest::keyClick(dialog_.get(), Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(DefAccount()->isChecked());

    // Alt+G presses the button once an account is shown.
    Select(kMail, 0);
    ChooseMode(1);
    QTest::keyClick(dialog_.get(), Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(PeekType(core().hive, "00000001"), std::optional<std::int32_t>(1));
  }

  void treeHoldsTheAccountsByKind_data() {
    QTest::addColumn<MailHive>("hive");
    QTest::addColumn<QStringList>("mail");
    QTest::addColumn<QStringList>("news");
    QTest::addColumn<QStringList>("directory");
    QTest::newRow("accounts of every kind")
        << MailHive().Accounts().Defaults(kDefaults) << QStringList{"Home Mail", "Home Mail", "Office Mail"}
        << QStringList{"Club News", "Press"} << QStringList{"Directory"};
    QTest::newRow("no accounts") << MailHive() << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("an account without a name") << MailHive().Account("A", "\"LDAP Server\"=\"l\"")
                                               << QStringList{} << QStringList{} << QStringList{""};
  }

  void treeHoldsTheAccountsByKind() {
    QFETCH(MailHive, hive);
    QFETCH(QStringList, mail);
    QFETCH(QStringList, news);
    QFETCH(QStringList, directory);
    Open(hive);
    QCOMPARE(Tree()->topLevelItemCount(), 3);
    const QStringList labels{"【ﾒｰﾙ】", "【ﾆｭｰｽ】", "【ﾃﾞｨﾚｸﾄﾘｻｰﾋﾞｽ】"};
    const QStringList expected[] = {mail, news, directory};
    for (int k = 0; k < 3; ++k) {
      QTreeWidgetItem* category = Tree()->topLevelItem(k);
      QCOMPARE(category->text(0), labels[k]);
      QStringList children;
      for (int i = 0; i < category->childCount(); ++i) children << category->child(i)->text(0);
      QCOMPARE(children, expected[k]);
      // The fill opens and selects nothing.
      QVERIFY(!category->isExpanded());
    }
    QVERIFY(Tree()->selectedItems().isEmpty());
  }

  void selectingAnAccountShowsIt_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("then");  // after choosing "ｱｶｳﾝﾄ毎に設定"
    QTest::newRow("mail, LAN") << int(kMail) << 0 << "ﾒｰﾙ|Home Mail|mode 0|conn  off|-"
                               << "ﾒｰﾙ|Home Mail|mode 2|conn |-";
    QTest::newRow("mail, automatic") << int(kMail) << 1 << "ﾒｰﾙ|Home Mail|mode 1|conn  off|-"
                                     << "ﾒｰﾙ|Home Mail|mode 2|conn |-";
    QTest::newRow("mail, per account, default") << int(kMail) << 2 << "ﾒｰﾙ|Office Mail|mode 2|conn Office|default"
                                                << "ﾒｰﾙ|Office Mail|mode 2|conn Office|default";
    // A connection the directory no longer lists still shows, and stays chosen.
    QTest::newRow("news, unlisted connection, default") << int(kNews) << 0 << "ﾆｭｰｽ|Club News|mode 2|conn Gone|default"
                                                        << "ﾆｭｰｽ|Club News|mode 2|conn Gone|default";
    // A number the list does not offer chooses no entry.
    QTest::newRow("news, type 3") << int(kNews) << 1 << "ﾆｭｰｽ|Press|mode -1|conn  off|-"
                                  << "ﾆｭｰｽ|Press|mode 2|conn Home|-";
    // Its stored type 2 is not read: always the LAN, both lists off.
    QTest::newRow("directory") << int(kDirectory) << 0 << "ﾃﾞｨﾚｸﾄﾘｻｰﾋﾞｽ|Directory|mode 0 off|conn  off|default"
                               << "";
  }

  void selectingAnAccountShowsIt() {
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(QString, then);
    Open(MailHive().Accounts().Defaults(kDefaults));
    const std::string hive = core().HiveText();
    Select(kind, position);
    QTEST(Group(), "group");
    QVERIFY(W<QPushButton>("SettingChange")->isEnabled());
    QCOMPARE(Entries(Connection()).mid(0, 3), (QStringList{"Office", "Home", "Mobile"}));

    if (!then.isEmpty()) {
      ChooseMode(2);
      QCOMPARE(Group(), then);
    }
    // Looking and choosing write nothing.
    QCOMPARE(core().HiveText(), hive);
  }

  void modeChoiceSwitchesTheConnectionList() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    Select(kMail, 2);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Office Mail|mode 2|conn Office|default"));
    ChooseConnection("Mobile");
    ChooseMode(1);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Office Mail|mode 1|conn  off|default"));
    ChooseMode(0);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Office Mail|mode 0|conn  off|default"));
    // Back to "ｱｶｳﾝﾄ毎に設定": the stored connection again, not the one picked before.
    ChooseMode(2);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Office Mail|mode 2|conn Office|default"));

    // A choice made by the program is no choice of the user's: selecting another
    // account sets the mode without re-reading a connection for it.
    Select(kMail, 0);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Home Mail|mode 0|conn  off|-"));
  }

  void settingChangeWritesTheAccountShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("mode");            // kNone: leave the mode as shown
    QTest::addColumn<QString>("connection");  // picked when not empty
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("connectoid");  // "-": removed
    QTest::newRow("automatic removes the connection") << int(kMail) << 2 << 1 << ""
                                                      << "00000003" << 1 << "-";
    QTest::newRow("LAN") << int(kMail) << 1 << 0 << ""
                         << "00000002" << 0 << "-";
    QTest::newRow("per account, picked") << int(kMail) << 0 << 2 << "Mobile"
                                         << "00000001" << 2 << "Mobile";
    QTest::newRow("per account, nothing picked") << int(kMail) << 0 << 2 << ""
                                                 << "00000001" << 2 << "";
    QTest::newRow("unlisted connection written back") << int(kNews) << 0 << kNone << ""
                                                      << "00000004" << 2 << "Gone";
    // No entry chosen: the account keeps the number and the connection it has.
    QTest::newRow("type 3 kept") << int(kNews) << 1 << kNone << ""
                                 << "00000007" << 3 << "Home";
    QTest::newRow("type 3 changed") << int(kNews) << 1 << 0 << ""
                                    << "00000007" << 0 << "-";
    QTest::newRow("directory: LAN, connection removed") << int(kDirectory) << 0 << kNone << ""
                                                        << "00000005" << 0 << "-";
  }

  void settingChangeWritesTheAccountShown() {
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(int, mode);
    QFETCH(QString, connection);
    QFETCH(QString, id);
    QFETCH(int, type);
    QFETCH(QString, connectoid);
    Open(MailHive().Accounts().Defaults(kDefaults));
    Select(kind, position);
    if (mode != kNone) ChooseMode(mode);
    if (!connection.isEmpty()) ChooseConnection(connection);
    const QString shown = Group();
    PressSettingChange();
    QCOMPARE(boxes().TakeTexts(), QStringList{});  // no message confirms the write
    QCOMPARE(PeekType(core().hive, id.toStdString()), std::optional<std::int32_t>(type));
    QCOMPARE(PeekConnectoid(core().hive, id.toStdString()),
             connectoid == "-" ? std::nullopt : std::optional<std::string>(connectoid.toStdString()));
    QCOMPARE(Group(), shown);  // the page is not refreshed
  }

  void theDefaultIsWrittenOnlyForTheAccountTicked() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    // Ticking B stores nothing yet.
    Select(kMail, 1);
    QTest::mouseClick(DefAccount(), Qt::LeftButton);
    QVERIFY(DefAccount()->isChecked());
    QCOMPARE(PeekDefault(core().hive, "Default Mail Account"), std::optional<std::string>("00000003"));

    // A's connection is written, no default; the stored default now shows unticked.
    Select(kMail, 0);
    QVERIFY(!DefAccount()->isChecked());
    ChooseMode(1);
    PressSettingChange();
    QCOMPARE(PeekType(core().hive, "00000001"), std::optional<std::int32_t>(1));
    QCOMPARE(PeekDefault(core().hive, "Default Mail Account"), std::optional<std::string>("00000003"));
    Select(kMail, 2);
    QVERIFY(!DefAccount()->isChecked());

    // B still shows ticked, and its button stores it.
    Select(kMail, 1);
    QVERIFY(DefAccount()->isChecked());
    PressSettingChange();
    QCOMPARE(PeekDefault(core().hive, "Default Mail Account"), std::optional<std::string>("00000002"));
    // The other kinds' defaults are untouched.
    QCOMPARE(PeekDefault(core().hive, "Default News Account"), std::optional<std::string>("00000004"));
    QCOMPARE(PeekDefault(core().hive, "Default LDAP Account"), std::optional<std::string>("00000005"));
  }

  void aTickTakenBackWritesNoDefault() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    Select(kNews, 1);
    QTest::mouseClick(DefAccount(), Qt::LeftButton);
    QTest::mouseClick(DefAccount(), Qt::LeftButton);
    QVERIFY(!DefAccount()->isChecked());
    PressSettingChange();
    QCOMPARE(PeekDefault(core().hive, "Default News Account"), std::optional<std::string>("00000004"));
    // Clearing the box on the default account does not make it non-default.
    Select(kNews, 0);
    QVERIFY(DefAccount()->isChecked());
    QTest::mouseClick(DefAccount(), Qt::LeftButton);
    PressSettingChange();
    QCOMPARE(PeekDefault(core().hive, "Default News Account"), std::optional<std::string>("00000004"));
    Select(kNews, 1);
    Select(kNews, 0);
    QVERIFY(DefAccount()->isChecked());
  }

  void aDefaultMatchingNoAccountTicksNone_data() {
    using Values = std::optional<std::string>;
    QTest::addColumn<Values>("defaults");  // the account manager's values; nothing: no such key
    QTest::addColumn<QString>("after");  // the stored default after ticking the first account and pressing
    // Ids compare byte for byte: letter case counts.
    QTest::newRow("id in other letter case") << Values("\"Default Mail Account\"=\"a\"") << "A";
    QTest::newRow("id of no account") << Values("\"Default Mail Account\"=\"gone\"") << "A";
    QTest::newRow("empty id") << Values("\"Default Mail Account\"=\"\"") << "A";
    // A kind without a default value never gains one.
    QTest::newRow("no default value") << Values("") << "-";
    QTest::newRow("no account manager key") << Values() << "-";
  }

  void aDefaultMatchingNoAccountTicksNone() {
    QFETCH(std::optional<std::string>, defaults);
    QFETCH(QString, after);
    MailHive hive;
    hive.Account("A", "\"Account Name\"=\"First\"\n\"POP3 Server\"=\"p\"\n\"Connection Type\"=dword:00000000")
        .Account("B", "\"Account Name\"=\"Second\"\n\"POP3 Server\"=\"p\"\n\"Connection Type\"=dword:00000000");
    if (defaults) hive.Defaults(*defaults);
    Open(hive);
    const auto before = PeekDefault(core().hive, "Default Mail Account");
    Select(kMail, 0);
    QVERIFY(!DefAccount()->isChecked());
    Select(kMail, 1);
    QVERIFY(!DefAccount()->isChecked());
    // Pressing with the box clear leaves the stored value as it is.
    PressSettingChange();
    QCOMPARE(PeekDefault(core().hive, "Default Mail Account"), before);

    Select(kMail, 0);
    QTest::mouseClick(DefAccount(), Qt::LeftButton);
    PressSettingChange();
    QCOMPARE(PeekDefault(core().hive, "Default Mail Account"),
             after == "-" ? std::nullopt : std::optional<std::string>(after.toStdString()));
  }

  void aCategoryNodeKeepsTheAccountShown() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    Select(kMail, 0);
    ChooseMode(2);
    ChooseConnection("Home");
    const QString shown = Group();
    // A connection added meanwhile appears when the selection changes.
    core().WriteHive(
        MailHive("\"Office\"=hex:00\n\"Home\"=hex:00\n\"Satellite\"=hex:00").Accounts().Defaults(kDefaults));
    Select(kNews);
    QCOMPARE(Group(), shown);
    QVERIFY(Entries(Connection()).contains("Satellite"));

    // The button writes the account shown, not one at the category's position.
    PressSettingChange();
    QCOMPARE(PeekType(core().hive, "00000001"), std::optional<std::int32_t>(2));
    QCOMPARE(PeekConnectoid(core().hive, "00000001"), std::optional<std::string>("Home"));
    QCOMPARE(PeekType(core().hive, "00000002"), std::optional<std::int32_t>(1));
    QCOMPARE(PeekType(core().hive, "00000004"), std::optional<std::int32_t>(2));
  }

  void beforeAnyAccountIsShownNothingIsWritten() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    const std::string hive = core().HiveText();
    Select(kMail);
    QCOMPARE(Group(), QStringLiteral("||mode -1|conn |-"));
    ChooseMode(2);
    QVERIFY(Connection()->isEnabled());
    QCOMPARE(Connection()->currentText(), QString());
    QTest::mouseClick(DefAccount(), Qt::LeftButton);
    QVERIFY(!W<QPushButton>("SettingChange")->isEnabled());
    QCOMPARE(core().HiveText(), hive);
    // A tick given before any account was shown marks none.
    Select(kMail, 0);
    QVERIFY(!DefAccount()->isChecked());
  }

  void readErrorShowsTheBoxAndThePageStaysUsable_data() {
    QTest::addColumn<QString>("stored");  // the broken account's "Connection Type" line
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << ""
                             << "'Connection Type' の取得に失敗しました";
    QTest::newRow("wrong type") << "\"Connection Type\"=\"2\""
                                << "'Connection Type' のﾃﾞｰﾀ型が不正です";
  }

  void readErrorShowsTheBoxAndThePageStaysUsable() {
    QFETCH(QString, stored);
    QFETCH(QString, message);
    Open(MailHive().Accounts().Defaults(kDefaults).Account(
        "00000000", "\"Account Name\"=\"Broken\"\n\"POP3 Server\"=\"p\"\n" + stored.toStdString()));
    // Office Mail, per account and the default, is shown first.
    Select(kMail, 3);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Office Mail|mode 2|conn Office|default"));
    Select(kMail, 0);
    QCOMPARE(boxes().TakeTexts(), QStringList{message});
    // The broken account is shown with nothing of Office Mail's settings left
    // that the button could write into it.
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Broken|mode -1|conn  off|-"));
    QVERIFY(dialog_->isVisible());

    // The page goes on working, and the button can give the account a mode.
    Select(kMail, 1);
    QCOMPARE(Group(), QStringLiteral("ﾒｰﾙ|Home Mail|mode 0|conn  off|-"));
    Select(kMail, 0);
    QCOMPARE(boxes().Take().size(), std::size_t{1});
    const std::string before = core().HiveText();
    PressSettingChange();  // no mode chosen: nothing to write
    QCOMPARE(core().HiveText(), before);
    ChooseMode(1);
    PressSettingChange();
    QCOMPARE(PeekType(core().hive, "00000000"), std::optional<std::int32_t>(1));
    QCOMPARE(PeekConnectoid(core().hive, "00000003"), std::optional<std::string>("Office"));
  }

  void writeErrorShowsTheBoxAndWritesNothing() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    Select(kMail, 2);
    ChooseMode(1);
    // The account is removed behind the page's back.
    const MailHive hive = MailHive().Defaults(kDefaults);
    core().WriteHive(hive);
    PressSettingChange();
    QCOMPARE(boxes().TakeTexts(), QStringList{QStringLiteral("'Connection Type' の設定に失敗しました")});
    // Nothing written: neither a new key nor the default.
    QCOMPARE(core().HiveText(), hive.str());
    QVERIFY(dialog_->isVisible());
  }

  void aReShowKeepsTheLastAccountShown() {
    Open(MailHive().Accounts().Defaults(kDefaults));
    Select(kNews, 1);
    ChooseMode(2);
    QCOMPARE(Group(), QStringLiteral("ﾆｭｰｽ|Press|mode 2|conn Home|-"));
    QTest::mouseClick(W<QPushButton>("EnvCancel"), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());

    // Meanwhile a news account is added before Press, and the news default moves to Press.
    core().WriteHive(MailHive()
                         .Accounts()
                         .Defaults("\"Default Mail Account\"=\"00000003\"\n\"Default News Account\"=\"00000007\"\n"
                                   "\"Default LDAP Account\"=\"00000005\"")
                         .Account("00000006a", "\"Account Name\"=\"Added\"\n\"NNTP Server\"=\"n\""));
    ShowDialog();
    QCOMPARE(W<QTabWidget>("PageControl1")->currentWidget(), W<QWidget>("TabSheet4"));
    QTreeWidgetItem* news = Tree()->topLevelItem(kNews);
    QCOMPARE(news->childCount(), 3);
    QCOMPARE(news->child(1)->text(0), QStringLiteral("Added"));
    QVERIFY(!news->isExpanded());
    QVERIFY(Tree()->selectedItems().isEmpty());
    // The group still shows Press as the user left it.
    QCOMPARE(Group(), QStringLiteral("ﾆｭｰｽ|Press|mode 2|conn Home|-"));

    // The button still acts on Press, now at another position.
    ChooseConnection("Mobile");
    PressSettingChange();
    QCOMPARE(PeekConnectoid(core().hive, "00000007"), std::optional<std::string>("Mobile"));
    QCOMPARE(PeekType(core().hive, "00000006a"), std::nullopt);
    // Selecting it again shows the stored state, ticked as the new default.
    Select(kNews, 2);
    QCOMPARE(Group(), QStringLiteral("ﾆｭｰｽ|Press|mode 2|conn Mobile|default"));
    Select(kNews, 0);
    QVERIFY(!DefAccount()->isChecked());
  }

  void fillErrorKeepsTheNodesAddedBefore() {
    core().WriteHive(MailHive().Accounts().Defaults(kDefaults).Account(
        "00000002b", "\"Account Name\"=dword:00000001\n\"POP3 Server\"=\"p\""));
    Create();
    QCOMPARE(boxes().TakeTexts(), QStringList{QStringLiteral("'Account Name' のﾃﾞｰﾀ型が不正です")});
    QCOMPARE(Tree()->topLevelItemCount(), 1);
    QCOMPARE(Tree()->topLevelItem(kMail)->childCount(), 2);

    // Repaired, the next show fills the whole tree.
    core().WriteHive(MailHive().Accounts().Defaults(kDefaults));
    ShowDialog();
    QCOMPARE(Tree()->topLevelItemCount(), 3);
    QCOMPARE(Tree()->topLevelItem(kMail)->childCount(), 3);
  }

  void screenshotWithAccountsOfEachKind() {
    Open(MailHive().Accounts().Defaults(kDefaults).Account(
        "00000008", "\"Account Name\"=\"Company Directory\"\n\"LDAP Server\"=\"ldap.corp.example\""));
    // All three categories open, a per-account mail account shown: both lists enabled.
    for (int k = 0; k < 3; ++k) Tree()->topLevelItem(k)->setExpanded(true);
    Select(kMail, 2);
    Tree()->scrollToItem(Tree()->topLevelItem(kMail));
    SaveScreenshot(dialog_->grab().toImage(), QStringLiteral("settings_mail_accounts_filled"));
    // A directory account: both lists disabled, in the button face.
    Select(kDirectory, 1);
    QCOMPARE(Group(), QStringLiteral("ﾃﾞｨﾚｸﾄﾘｻｰﾋﾞｽ|Company Directory|mode 0 off|conn  off|-"));
    SaveScreenshot(dialog_->grab().toImage(), QStringLiteral("settings_mail_accounts_directory"));
  }
};

int main(int argc, char** argv) {
  return kestrum::test::RunGuiTest<MailAccountPageTest>(argc, argv, kestrum::test::StartGuiModule);
}

#include "mail_account_page_test.moc"
