#pragma once
// The settings dialog: the frame that holds its pages (the two proxy pages, the
// mail account page, and the sound, power and machine-information page), fills
// and saves them in order, and wires the form's handlers to them.

#include <QDialog>
#include <QPointer>
#include <memory>

#include "core/platform.h"
#include "ui/settings/sound_power_page.h"

QT_BEGIN_NAMESPACE
namespace Ui {
class TForm2;
}
QT_END_NAMESPACE

class QTimer;

namespace kestrum::ui {

class MailAccountPage;
class ProxyPage;

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  // Created hidden; creation already runs the fill. Every hiding shows
  // main_window again (when not null).
  TForm2(const core::Platform& platform, QWidget* main_window);
  ~TForm2() override;

  using FileChooser = SoundPowerPage::FileChooser;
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
  void ShowMainWindow();
  // Writes every page's settings to the settings file; throws when any could not be written.
  void SaveSettings();

  std::unique_ptr<Ui::TForm2> ui_;
  const core::Platform& platform_;
  QPointer<QWidget> main_window_;
  QTimer* timer1_;  // Timer1: refreshes the power group while its page is selected
  std::unique_ptr<ProxyPage> lan_page_;    // TabSheet1
  std::unique_ptr<ProxyPage> modem_page_;  // TabSheet2
  std::unique_ptr<MailAccountPage> mail_account_page_;  // TabSheet4
  std::unique_ptr<SoundPowerPage> sound_power_page_;    // TabSheet3
};

}  // namespace kestrum::ui
