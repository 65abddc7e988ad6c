#pragma once
// The sound, power and machine-information page of the settings dialog: the
// change sounds of the settings file, the power state, and the machine's
// identity.

#include <QString>
#include <functional>

#include "core/platform.h"

QT_BEGIN_NAMESPACE
class QWidget;
namespace Ui {
class TForm2;
}
QT_END_NAMESPACE

namespace kestrum::ui {

class SoundPowerPage {
 public:
  // Runs the sound-file chooser: given the file name to offer (empty before
  // the first choice), returns the chosen path, or empty when cancelled.
  using FileChooser = std::function<QString(const QString& offered)>;

  // The page among the controls of ui, which must be set up; the file-open
  // dialog opens over dialog.
  SoundPowerPage(Ui::TForm2& ui, const core::Platform& platform, QWidget* dialog);

  // Replaces the file-open dialog (tests put a scripted chooser here).
  void SetFileChooser(FileChooser chooser);

  void LoadSoundSettings();
  // Writes all four keys; false when one could not be written.
  bool SaveSoundSettings() const;
  // User name, then host name and address with automatic dialling off for the
  // look-up, then the adapter address.
  void GatherMachineInformation();
  // The power group anew.
  void ShowPower();
  // OpenDialog1 for LanSound or ModemSound: a chosen path replaces the field's text.
  void ChooseLanSound();
  void ChooseModemSound();

 private:
  QString ReadAdapterAddress() const;
  // OpenDialog1: the chosen path, or empty; remembers the choice for the next run.
  QString RunOpenDialog();
  QString ChooseWithFileDialog(const QString& offered);

  Ui::TForm2& ui_;
  const core::Platform& platform_;
  QWidget* dialog_;
  FileChooser choose_file_;
  QString open_dialog_file_;  // the file name last chosen in OpenDialog1
};

}  // namespace kestrum::ui
