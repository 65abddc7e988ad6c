#pragma once
// The settings dialog: the two proxy profiles, the change sounds, the power
// state and the machine's identity, and the mail account page.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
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

class QTimer;

namespace kestrum::ui {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  // Created hidden; creation already runs the fill. Every hiding shows
  // main_window again (when not null).
  TForm2(const core::Platform& platform, QWidget* main_window);
  ~TForm2() override;

  // Runs the sound-file chooser: given the file name to offer (empty before
  // the first choice), returns the chosen path, or empty when cancelled.
  using FileChooser = std::function<QString(const QString& offered)>;
  // Replaces the file-open dialog (tests put a scripted chooser here).
  void SetFileChooser(FileChooser chooser);

 public slots:
  void reject() override;

 private slots:
  void FormCreate();
  void EnvSettingClick();
  void EnvCancelClick();
  void PageControl1Change(int index);
  void Button1Click();
  void Button2Click();
  void Timer1Timer();
  void TreeView1Change();
  void OEConnectModeChange();
  void SettingChangeClick();
  void DefAccountClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Proxy pages. The save is false when a key could not be written.
  void LoadProxyPages(const std::string& path);
  bool SaveProxyPages(const std::string& path);
  // Sound, power and machine-information page.
  void LoadSoundSettings();
  bool SaveSoundSettings(const std::string& path);
  void GatherMachineInformation();
  QString ReadAdapterAddress();
  // Mail account page.
  void SetUpMailAccountPage();
  void FillMailAccountPage();
  void ShowAccount(mail::AccountKind kind, int position);
  void RefillConnectionList();
  // Position of id in the kind's AccountIds list; -1 when it is not there.
  int PositionOf(mail::AccountKind kind, const std::string& id) const;
  int ShownAccountPosition() const;
  // OpenDialog1: the chosen path, or empty; remembers the choice for the next run.
  QString RunOpenDialog();

  void ShowMainWindow();
  QString ChooseWithFileDialog(const QString& offered);

  std::unique_ptr<Ui::TForm2> ui_;
  const core::Platform& platform_;
  QPointer<QWidget> main_window_;
  QTimer* timer1_;  // Timer1: refreshes the power group while its page is selected
  FileChooser choose_file_;
  QString open_dialog_file_;  // the file name last chosen in OpenDialog1

  // The mail account page's lists of account ids, one per kind, in the tree's
  // order: a child's position under its category is its position here.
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
