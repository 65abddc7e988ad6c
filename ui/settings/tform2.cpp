#include "ui/settings/tform2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <stdexcept>

#include "core/internet_settings.h"
#include "core/settings/settings_file.h"
#include "core/switch/mode_switch.h"
#include "core/settings/settings_files.h"
#include "core/settings/settings_schema.h"
#include "store/hive_transaction.h"
#include "ui/fonts.h"
#include "ui/handler_guard.h"
#include "ui/settings/mail_account_page.h"
#include "ui/settings/proxy_page.h"
#include "ui_TForm2.h"

namespace kestrum::ui {

namespace {

constexpr int kTimer1Interval = 500;  // ms
constexpr const char* kAuthorLine = "Kestrum Project";

// The groups are laid out for captions that sit on the frame's top line, as the
// Windows group box draws them; the Fusion style puts the caption above the frame
// and its line would run through the first row of controls.
constexpr const char* kGroupBoxStyle =
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0px 1px; }";

bool IsEnterKey(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

}  // namespace

TForm2::TForm2(const core::Platform& platform, QWidget* main_window)
    : QDialog(nullptr), ui_(std::make_unique<Ui::TForm2>()), platform_(platform), main_window_(main_window) {
  ui_->setupUi(this);
  // A fixed frame with a title only: no close box, no system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(size());
  setFont(FormFont(kPGothic));
  setStyleSheet(QString::fromLatin1(kGroupBoxStyle));
  // Two lines of the exception lists show at the designed height, as they do in a
  // Windows memo: the text runs from the frame's edge.
  for (QPlainTextEdit* memo : {ui_->Memo1, ui_->Memo2}) memo->document()->setDocumentMargin(0);

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(kTimer1Interval);

  connect(ui_->EnvSetting, &QPushButton::clicked, this, &TForm2::EnvSettingClick);
  connect(ui_->EnvCancel, &QPushButton::clicked, this, &TForm2::EnvCancelClick);
  connect(ui_->PageControl1, &QTabWidget::currentChanged, this, &TForm2::PageControl1Change);
  connect(ui_->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(ui_->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
  connect(timer1_, &QTimer::timeout, this, &TForm2::Timer1Timer);
  ui_->Memo1->installEventFilter(this);
  ui_->GroupBox2->installEventFilter(this);
  ui_->GroupBox4->installEventFilter(this);
  ui_->Image1->setPixmap(windowIcon().pixmap(32, 32));

  lan_page_ = std::make_unique<ProxyPage>(*ui_, core::kLan, platform_.settings);
  modem_page_ = std::make_unique<ProxyPage>(*ui_, core::kModem, platform_.settings);
  mail_account_page_ = std::make_unique<MailAccountPage>(*ui_, platform_);
  sound_power_page_ = std::make_unique<SoundPowerPage>(*ui_, platform_, this);
  connect(ui_->TreeView1, &QTreeWidget::itemSelectionChanged, this, &TForm2::TreeView1Change);
  // activated, not currentIndexChanged: only a choice by the user counts.
  connect(ui_->OEConnectMode, &QComboBox::activated, this, &TForm2::OEConnectModeChange);
  connect(ui_->SettingChange, &QPushButton::clicked, this, &TForm2::SettingChangeClick);
  // toggled, not clicked: a tick set by the program counts as well.
  connect(ui_->DefAccount, &QCheckBox::toggled, this, &TForm2::DefAccountClick);

  FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::SetFileChooser(FileChooser chooser) { sound_power_page_->SetFileChooser(std::move(chooser)); }

void TForm2::FormCreate() {
  RunGuarded([this] {
    ui_->Label5->setText(QString::fromUtf8(kAuthorLine));
    sound_power_page_->LoadSoundSettings();
    lan_page_->Load();
    modem_page_->Load();
    sound_power_page_->GatherMachineInformation();
    mail_account_page_->Fill();
  });
}

void TForm2::EnvSettingClick() {
  RunGuarded([this] {
    timer1_->stop();
    // The profiles are saved in the switch's transaction; the profile of the mode the
    // machine is in takes effect now, the other one at the next switch to its mode.
    core::ModeSwitch how;
    how.target = core::SwitchTarget::kStoredMode;
    how.profile_before_mode = true;
    how.follow_dial_up = false;
    how.save_settings = [this] { SaveSettings(); };
    core::SwitchMode(platform_, how);
    hide();
    ShowMainWindow();
  });
}

void TForm2::SaveSettings() {
  bool saved = sound_power_page_->SaveSoundSettings();
  saved = lan_page_->SaveServers() && saved;
  saved = modem_page_->SaveServers() && saved;
  saved = lan_page_->SaveBypass() && saved;
  saved = modem_page_->SaveBypass() && saved;
  // Closing as if saved would lose the edits without a word; the dialog stays open with
  // them instead.
  if (!saved) throw std::runtime_error("'" + platform_.settings.Path(core::IniFile::kKestrum) + "' の書き込みに失敗しました");
}

void TForm2::EnvCancelClick() {
  timer1_->stop();
  hide();
  ShowMainWindow();
}

void TForm2::PageControl1Change(int index) {
  if (ui_->PageControl1->widget(index) == ui_->TabSheet3) {
    timer1_->start();
  } else {
    timer1_->stop();
  }
}

void TForm2::reject() { EnvCancelClick(); }

void TForm2::ShowMainWindow() {
  if (main_window_ == nullptr) return;
  main_window_->show();
  main_window_->raise();
  main_window_->activateWindow();
}

void TForm2::Button1Click() { sound_power_page_->ChooseLanSound(); }

void TForm2::Button2Click() { sound_power_page_->ChooseModemSound(); }

void TForm2::Timer1Timer() { sound_power_page_->ShowPower(); }

void TForm2::TreeView1Change() {
  RunGuarded([this] { mail_account_page_->ShowSelectedAccount(); });
}

void TForm2::OEConnectModeChange() {
  RunGuarded([this] { mail_account_page_->ConnectModeChosen(); });
}

void TForm2::SettingChangeClick() {
  RunGuarded([this] { mail_account_page_->SaveShownAccount(); });
}

void TForm2::DefAccountClick() {
  RunGuarded([this] { mail_account_page_->DefaultBoxToggled(); });
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first showing opens where the window manager places the dialog; later
  // ones keep that place instead of centring the dialog anew.
  setAttribute(Qt::WA_Moved);
  // Restoring a minimised window is no new show. A new one shows the file as it is now:
  // it may have been changed since the dialog was last filled.
  if (!event->spontaneous()) {
    platform_.settings.Reread(core::IniFile::kKestrum);
    FormCreate();
  }
}

void TForm2::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) EnvCancelClick();
}

void TForm2::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Timer1Timer();
}

bool TForm2::event(QEvent* event) {
  // Image1 shows the application's icon, which may be set after the dialog exists.
  if (event->type() == QEvent::WindowIconChange) ui_->Image1->setPixmap(windowIcon().pixmap(32, 32));
  return QDialog::event(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // Enter presses only a focused button; the dialog has no default button, so
  // Enter in a field never saves and closes it by accident.
  if (IsEnterKey(event) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  // Memo1 takes no line breaks from the keyboard: its list is one line in the file.
  if (watched == ui_->Memo1 && event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
    return true;
  }
  // The bypass group's mnemonic always leads to its memo; the group itself would
  // return the focus to whichever of its controls had it last.
  if (event->type() == QEvent::Shortcut && (watched == ui_->GroupBox2 || watched == ui_->GroupBox4)) {
    (watched == ui_->GroupBox2 ? ui_->Memo1 : ui_->Memo2)->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kestrum::ui
