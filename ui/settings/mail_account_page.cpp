#include "ui/settings/mail_account_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "core/dialup/dialup_directory.h"
#include "mail/account_store.h"
#include "ui/settings/field_text.h"
#include "ui_TForm2.h"

namespace kestrum::ui {

namespace {

using mail::AccountKind;

constexpr int kNoEntry = -1;
constexpr int kKinds = 3;

// Tree labels and AccType texts, indexed by AccountKind.
constexpr const char* kCategoryLabels[kKinds] = {"【ﾒｰﾙ】", "【ﾆｭｰｽ】", "【ﾃﾞｨﾚｸﾄﾘｻｰﾋﾞｽ】"};
constexpr const char* kKindTexts[kKinds] = {"ﾒｰﾙ", "ﾆｭｰｽ", "ﾃﾞｨﾚｸﾄﾘｻｰﾋﾞｽ"};

int Index(AccountKind kind) { return static_cast<int>(kind); }

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Enables or disables a drop-down list and paints its face in the window
// colour or the button-face colour, so that a list that cannot be changed
// reads as such at a glance.
void PaintList(QComboBox& list, bool enabled) {
  list.setEnabled(enabled);
  const QColor face = QApplication::palette().color(enabled ? QPalette::Base : QPalette::Button);
  QPalette palette = list.palette();
  palette.setColor(QPalette::Base, face);
  palette.setColor(QPalette::Button, face);  // the face of a pick-only list
  list.setPalette(palette);
}

// Chooses name in the connection list; empty chooses nothing. A name the
// directory does not list is added, so that the stored connection stays
// visible and is written back unchanged unless the user picks another.
void ChooseConnection(QComboBox& list, const QString& name) {
  if (name.isEmpty()) {
    list.setCurrentIndex(kNoEntry);
    return;
  }
  int index = list.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) {
    list.addItem(name);
    index = list.count() - 1;
  }
  list.setCurrentIndex(index);
}

}  // namespace

MailAccountPage::MailAccountPage(Ui::TForm2& ui, const core::Platform& platform) : ui_(ui), platform_(platform) {
  PaintList(*ui_.OEConnectMode, true);
  PaintList(*ui_.OEConnection, true);
}

void MailAccountPage::Fill() {
  for (auto& ids : AccountIds) ids.clear();
  // A kind whose stored default names none of its accounts marks none: marking
  // its first account would let "設定変更(&G)" overwrite the stored id unasked.
  DefaultPosition.fill(kNoEntry);
  mail::ListAccounts(platform_, AccountIds[0], AccountIds[1], AccountIds[2]);

  // The group keeps the account it shows; the rebuilt tree selects nothing.
  ui_.TreeView1->clear();
  for (int k = 0; k < kKinds; ++k) {
    const auto kind = static_cast<AccountKind>(k);
    auto* category = new QTreeWidgetItem(ui_.TreeView1, QStringList{QString::fromUtf8(kCategoryLabels[k])});
    const std::vector<std::string>& ids = AccountIds[k];
    if (ids.empty()) continue;
    DefaultPosition[k] = PositionOf(kind, mail::ReadDefaultAccount(platform_, kind));
    for (const std::string& id : ids) {
      new QTreeWidgetItem(category, QStringList{Text(mail::ReadAccountName(platform_, id))});
    }
  }
}

void MailAccountPage::ShowSelectedAccount() {
  const QList<QTreeWidgetItem*> selected = ui_.TreeView1->selectedItems();
  // Nothing selected happens only while a fill empties the tree.
  if (selected.isEmpty()) return;
  RefillConnectionList();
  QTreeWidgetItem* node = selected.constFirst();
  QTreeWidgetItem* category = node->parent();
  // A category node leaves the group on the account it shows.
  if (category == nullptr) return;
  ShowAccount(static_cast<AccountKind>(ui_.TreeView1->indexOfTopLevelItem(category)), category->indexOfChild(node));
}

void MailAccountPage::ShowAccount(AccountKind kind, int position) {
  const int k = Index(kind);
  const std::string id = AccountIds[k][position];
  shown_account_ = ShownAccount{kind, id};
  ui_.SettingChange->setEnabled(true);
  ui_.AccType->setText(QString::fromUtf8(kKindTexts[k]));

  // Everything read from the account starts blank, so that a failed read
  // leaves nothing of the account shown before to be written to this one.
  const bool directory = kind == AccountKind::kDirectory;
  ui_.Edit1->clear();
  ui_.OEConnectMode->setCurrentIndex(directory ? mail::kConnectLan : kNoEntry);
  PaintList(*ui_.OEConnectMode, !directory);
  ChooseConnection(*ui_.OEConnection, {});
  PaintList(*ui_.OEConnection, false);
  ui_.DefAccount->setChecked(position == DefaultPosition[k]);

  ShowFieldText(*ui_.Edit1, Text(mail::ReadAccountName(platform_, id)));
  // A directory account always shows the LAN: its stored type is not read.
  if (directory) return;
  const mail::AccountConnectionType type = mail::ReadAccountConnectionType(platform_, id);
  // A number the list does not offer leaves no entry chosen.
  if (type >= mail::kConnectLan && type <= mail::kConnectPerAccount) ui_.OEConnectMode->setCurrentIndex(type);
  if (type == mail::kConnectPerAccount) {
    PaintList(*ui_.OEConnection, true);
    ChooseConnection(*ui_.OEConnection, Text(mail::ReadAccountConnectoid(platform_, id)));
  }
}

void MailAccountPage::RefillConnectionList() {
  const QString chosen = ui_.OEConnection->currentText();
  std::vector<std::string> names;
  core::ListDialUpConnections(platform_, names);
  ui_.OEConnection->clear();
  for (const std::string& name : names) ui_.OEConnection->addItem(Text(name));
  // The list picked its first entry by itself; the choice shown before stays.
  ChooseConnection(*ui_.OEConnection, chosen);
}

void MailAccountPage::ConnectModeChosen() {
  const bool per_account = ui_.OEConnectMode->currentIndex() == mail::kConnectPerAccount;
  ChooseConnection(*ui_.OEConnection, {});
  PaintList(*ui_.OEConnection, per_account);
  if (per_account && shown_account_) {
    ChooseConnection(*ui_.OEConnection, Text(mail::ReadAccountConnectoid(platform_, shown_account_->id)));
  }
}

void MailAccountPage::SaveShownAccount() {
  if (!shown_account_) return;
  const ShownAccount account = *shown_account_;
  const int mode = ui_.OEConnectMode->currentIndex();
  // With no mode chosen (a stored number the list does not offer, or one
  // that could not be read) the account keeps its connection as it is.
  if (mode != kNoEntry) {
    mail::WriteAccountConnection(platform_, account.id, mode, ui_.OEConnection->currentText().toStdString());
  }
  // The default follows the box as shown; a kind without a stored default
  // value gains none.
  if (ui_.DefAccount->isChecked()) mail::WriteDefaultAccount(platform_, account.kind, account.id);
}

void MailAccountPage::DefaultBoxToggled() {
  const int position = ShownAccountPosition();
  if (position == kNoEntry) return;
  const AccountKind kind = shown_account_->kind;
  if (ui_.DefAccount->isChecked()) {
    DefaultPosition[Index(kind)] = position;
  } else if (DefaultPosition[Index(kind)] == position) {
    // A tick taken back gives the mark back to the stored default; clearing
    // the stored default's own box changes nothing, as an account cannot be
    // made non-default here.
    DefaultPosition[Index(kind)] = PositionOf(kind, mail::ReadDefaultAccount(platform_, kind));
  }
}

int MailAccountPage::PositionOf(AccountKind kind, const std::string& id) const {
  const std::vector<std::string>& ids = AccountIds[Index(kind)];
  const auto found = std::find(ids.begin(), ids.end(), id);
  return found == ids.end() ? kNoEntry : static_cast<int>(found - ids.begin());
}

int MailAccountPage::ShownAccountPosition() const {
  return shown_account_ ? PositionOf(shown_account_->kind, shown_account_->id) : kNoEntry;
}

}  // namespace kestrum::ui
