#include "ui/main/tform1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/dialup/dialup_directory.h"
#include "core/dialup/dialup_mirror.h"
#include "core/exit_codes.h"
#include "core/settings/settings_files.h"
#include "core/switch/mode_switch.h"
#include "store/hive_file.h"
#include "sys/text/text.h"
#include "ui/fonts.h"
#include "ui/handler_guard.h"
#include "ui_TForm1.h"

namespace kestrum::ui {

TForm1::TForm1(const core::Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  // A plain window with only the close box, fixed at the size of its form.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  // Pixel sizes can only be set here: uic takes point sizes.
  setFont(FormFont(kPGothic));
  ui_->Label1->setFont(FormFont(kGothic));
  // The labels size themselves to their text, as the designed widths assume.
  ui_->Label1->adjustSize();
  ui_->Label2->adjustSize();
  ui_->Button1->setFocus();

  connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui_->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(ui_->Button3, &QPushButton::clicked, this, &TForm1::Label1DblClick);
  connect(ui_->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  // activated, not currentIndexChanged: only a choice by the user counts as a change.
  connect(ui_->ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
  connect(&hive_watcher_, &QFileSystemWatcher::directoryChanged, this, &TForm1::FollowStoredMode);

  FormCreate();
  WatchHiveFolder();
}

TForm1::~TForm1() = default;

void TForm1::SetSettingsDialog(QWidget* dialog) { settings_dialog_ = dialog; }

void TForm1::FormCreate() {
  mode_caption_ = ui_->Label1->text();
  // A failing step skips the rest; the window opens all the same.
  RunGuarded([this] {
    shown_stamp_ = HiveStamp();
    ShowMode(core::ReadConnectionMode(platform_));
    ShowDialUpConnections();
  });
  // NetworkManager is asked once the window is up: a slow answer never keeps it from showing.
  QTimer::singleShot(0, this, &TForm1::MirrorDialUpConnections);
}

void TForm1::MirrorDialUpConnections() {
  RunGuarded([this] {
    core::MirrorNetworkManagerConnections(platform_);
    ShowDialUpConnections();
  });
}

void TForm1::ShowDialUpConnections() {
  std::vector<std::string> names;
  core::ReadDialUpDirectory(platform_, names);
  ui_->ComboBox1->clear();
  for (const std::string& name : names) ui_->ComboBox1->addItem(QString::fromStdString(name));
  // The box picked its first item by itself; nothing is selected until the default is known.
  ui_->ComboBox1->setCurrentIndex(-1);

  const std::string default_name = core::GetDefaultConnection(platform_);
  int selected = -1;  // the first match wins
  for (std::size_t i = 0; i < names.size() && !default_name.empty(); ++i) {
    if (sys::EqualsIgnoreAsciiCase(names[i], default_name)) {
      selected = static_cast<int>(i);
      break;
    }
  }
  ui_->ComboBox1->setCurrentIndex(selected);
}

void TForm1::Label1DblClick() {
  RunGuarded([this] {
    // Away from the stored mode, not from what the label shows; the label changes as soon
    // as the mode is written, so that it stands even when the profile then fails.
    core::ModeSwitch how;
    how.target = core::SwitchTarget::kOtherMode;
    how.profile_before_mode = false;
    how.follow_dial_up = true;
    how.on_mode_written = [this](core::ConnectionMode mode) { ShowMode(mode); };
    // The window may have stood open for long: the sounds and the profile are taken from
    // the settings file as it is now.
    platform_.settings.Reread(core::IniFile::kKestrum);
    core::SwitchMode(platform_, how);
  });
}

void TForm1::ComboBox1Change() { ui_->Button4->setEnabled(true); }

void TForm1::Button4Click() {
  ui_->Button4->setEnabled(false);
  RunGuarded([this] { core::SetDefaultConnection(platform_, ui_->ComboBox1->currentText().toStdString()); });
}

void TForm1::Button2Click() {
  if (settings_dialog_ == nullptr) return;
  settings_dialog_->show();
  settings_dialog_->raise();
  settings_dialog_->activateWindow();
  hide();
}

void TForm1::Button1Click() { QCoreApplication::exit(core::kExitDone); }

void TForm1::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  QCoreApplication::exit(core::kExitDone);
}

void TForm1::WatchHiveFolder() {
  // A folder made later is picked up through its parent, which is watched meanwhile.
  const std::filesystem::path folder = platform_.hive.real_path().parent_path();
  for (const std::filesystem::path& watched : {folder, folder.parent_path()}) {
    const QString path = QString::fromStdString(watched.string());
    if (!hive_watcher_.directories().contains(path) && std::filesystem::is_directory(watched)) {
      hive_watcher_.addPath(path);
    }
  }
}

std::optional<TForm1::FileStamp> TForm1::HiveStamp() const {
  struct stat st {};
  if (::stat(platform_.hive.real_path().c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

void TForm1::FollowStoredMode() {
  WatchHiveFolder();
  const auto stamp = HiveStamp();
  if (!stamp || stamp == shown_stamp_) return;
  shown_stamp_ = stamp;
  // A hive that cannot be read now keeps the label as it was; the next switch reports it.
  try {
    ShowMode(core::ReadConnectionMode(platform_));
  } catch (const std::exception&) {
  }
}

void TForm1::ShowMode(core::ConnectionMode mode) {
  ui_->Label1->setText(mode_caption_ + (mode == core::kLan ? QStringLiteral("LAN") : QStringLiteral("MODEM")));
  ui_->Label1->adjustSize();
}

}  // namespace kestrum::ui
