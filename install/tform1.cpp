/*
 * Gathers the installer window's folder text and checkbox states, runs the installation on OK and
 * shows the resulting message. Cancel, Esc and the close box all go through one Yes/No question.
 * Ending emits Finished with an exit code and hides the window. main connects Finished to
 * QCoreApplication::exit, and quitting on the last closed window is turned off, so hiding alone
 * never ends the process. The folder dialog is held as a std::function that SetFolderChooser can
 * replace.
 */
#include "install/tform1.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <exception>
#include <utility>

#include "core/exit_codes.h"
#include "ui/fonts.h"
#include "ui/message_icon.h"
#include "ui_InstallForm.h"

namespace kestrum::install {

namespace {

// The grey third state counts as clear.
bool Ticked(const QCheckBox* box) { return box->checkState() == Qt::Checked; }

QString ChooseWithQt(QWidget* owner, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

}  // namespace

TForm1::TForm1(Locations locations, QWidget* parent)
    : QDialog(parent),
      locations_(std::move(locations)),
      choose_folder_(ChooseWithQt),
      ui_(std::make_unique<Ui::InstallForm>()) {
  ui_->setupUi(this);
  // A dialog frame with only the close box, fixed at the size of its form.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Taken right after setupUi, so the fixed size is the size the form was designed at.
  setFixedSize(size());
  // uic takes point sizes only; the form is drawn at 12 pixels.
  setFont(ui::FormFont(ui::kPGothic));
  // The box serves as the group's caption: it sits on the frame's top edge, as wide as its text.
  ui_->MakeShortCut->adjustSize();
  ui_->MakeShortCut->raise();

  ui_->Edit1->setText(QString::fromStdString(DefaultInstallFolder(locations_.shell.home)));
  ui_->Edit1->setFocus();
  // Centres the window in the screen's free area; with no screen it stays where Qt put it.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

  connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui_->MakeShortCut, &QCheckBox::clicked, this, &TForm1::MakeShortCutClick);
  connect(ui_->OK_Button, &QPushButton::clicked, this, &TForm1::OK_ButtonClick);
  connect(ui_->Cancel_Button, &QPushButton::clicked, this, &TForm1::Cancel_ButtonClick);
}

TForm1::~TForm1() = default;

void TForm1::SetFolderChooser(FolderChooser chooser) { choose_folder_ = std::move(chooser); }

void TForm1::Button1Click() {
  const QString chosen = choose_folder_(ui_->Edit1, QStringLiteral("インストール先のフォルダを選択してください。"),
                                        QString::fromStdString(locations_.shell.home));
  // A cancelled dialog gives an empty string, which keeps whatever was typed.
  if (!chosen.isEmpty()) ui_->Edit1->setText(chosen);
}

void TForm1::MakeShortCutClick() {
  const bool enabled = Ticked(ui_->MakeShortCut);
  // Disabling leaves the boxes' ticks as they are; RunInstallation skips them itself when
  // make_shortcut is false.
  ui_->GroupBox1->setEnabled(enabled);
  ui_->CreateKestrum->setEnabled(enabled);
  ui_->CreateLan->setEnabled(enabled);
  ui_->CreateModem->setEnabled(enabled);
}

void TForm1::OK_ButtonClick() {
  InstallOptions options;
  options.install_folder = ui_->Edit1->text().toStdString();
  options.make_shortcut = Ticked(ui_->MakeShortCut);
  options.create_kestrum = Ticked(ui_->CreateKestrum);
  options.create_lan = Ticked(ui_->CreateLan);
  options.create_modem = Ticked(ui_->CreateModem);
  options.create_startup = Ticked(ui_->CreateStartup);
  options.ini_overwrite = Ticked(ui_->IniOverwtite);

  EndMessage message;
  try {
    // For example, kFolderFailed maps to ends = false, so after the box the window stays for the
    // folder to be corrected.
    message = MessageFor(RunInstallation(options, locations_));
  } catch (const std::exception& error) {
    // Out of memory or the like: report it and leave the window to the user.
    QMessageBox::critical(this, windowTitle(), QString::fromLocal8Bit(error.what()));
    return;
  }
  QMessageBox box(ui::BoxIcon(message.icon), QString::fromStdString(message.caption),
                  QString::fromStdString(message.text), QMessageBox::Ok, this);
  box.exec();
  if (message.ends) End(message.exit_code);
}

void TForm1::Cancel_ButtonClick() {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("ｲﾝｽﾄｰﾙ中止"), QStringLiteral("ｲﾝｽﾄｰﾙを中止してもよろしいですか?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::Yes);
  // Yes is the default, so Enter confirms; No leaves the window open.
  if (box.exec() == QMessageBox::Yes) End(core::kExitDone);
}

void TForm1::reject() { Cancel_ButtonClick(); }

void TForm1::End(int exit_code) {
  // Emitted before hide, so the exit code reaches QCoreApplication::exit first.
  emit Finished(exit_code);
  hide();
}

}  // namespace kestrum::install
