#pragma once
// The mail account page of the settings dialog: the mail client's accounts in a
// tree by kind, and how the account shown connects and whether it is its kind's
// default. The registry changes only when "設定変更(&G)" is pressed.

#include <QtGlobal>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "mail/account_store.h"

QT_BEGIN_NAMESPACE
namespace Ui {
class TForm2;
}
QT_END_NAMESPACE

namespace kestrum::ui {

class MailAccountPage {
 public:
  // The page among the controls of ui, which must be set up.
  MailAccountPage(Ui::TForm2& ui, const core::Platform& platform);

  // Reads the account lists anew and rebuilds the tree.
  void Fill();
  // The tree's selection changed: shows the account selected.
  void ShowSelectedAccount();
  // The user chose a connection mode.
  void ConnectModeChosen();
  // "設定変更(&G)": writes the account shown.
  void SaveShownAccount();
  // The default box was ticked or cleared.
  void DefaultBoxToggled();

 private:
  void ShowAccount(mail::AccountKind kind, int position);
  void RefillConnectionList();
  // Position of id in the kind's AccountIds list; -1 when it is not there.
  int PositionOf(mail::AccountKind kind, const std::string& id) const;
  int ShownAccountPosition() const;

  Ui::TForm2& ui_;
  const core::Platform& platform_;

  // The lists of account ids, one per kind, in the tree's order: a child's
  // position under its category is its position here.
  std::array<std::vector<std::string>, 3> AccountIds;
  // Per kind, the position of the account ticked as the default; -1 for none.
  std::array<int, 3> DefaultPosition{-1, -1, -1};
  // The account AccountInfoGrp shows, which the page's buttons act on. Kept by
  // id: a fill may move it to another position or remove it.
  struct ShownAccount {
    mail::AccountKind kind;
    std::string id;
  };
  std::optional<ShownAccount> shown_account_;
};

}  // namespace kestrum::ui
