#pragma once
// The installer's window: the installation folder, which shortcuts to make,
// whether to overwrite the settings file; OK installs, Cancel asks and ends.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "install/steps/installation.h"

class QCheckBox;
namespace Ui {
class InstallForm;
}

namespace kestrum::install {

class TForm1 : public QDialog {
  Q_OBJECT

 public:
  // Asks for a folder: owner, title, folder to start in. Empty when none was chosen.
  using FolderChooser = std::function<QString(QWidget* owner, const QString& title, const QString& start)>;

  explicit TForm1(Locations locations, QWidget* parent = nullptr);
  ~TForm1() override;

  // Replaces Qt's directory chooser.
  void SetFolderChooser(FolderChooser chooser);

 signals:
  // The installer has finished; the process ends with this code.
  void Finished(int exit_code);

 public slots:
  void Button1Click();
  void MakeShortCutClick();
  void OK_ButtonClick();
  void Cancel_ButtonClick();

 protected:
  // Esc and the window's close box ask as Cancel does.
  void reject() override;

 private:
  void End(int exit_code);

  Locations locations_;
  FolderChooser choose_folder_;
  std::unique_ptr<Ui::InstallForm> ui_;
};

}  // namespace kestrum::install
