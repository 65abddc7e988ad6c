/*
 * Backs the page for sound, power and machine information. Sound settings are loaded from and
 * saved to the settings file. The machine labels are filled from a network probe that runs inside
 * a hive transaction, and the power labels are refreshed from the platform. Sound files are picked
 * through a replaceable chooser, which by default is a QFileDialog over the dialog widget.
 * RunOpenDialog remembers the last accepted path and offers it on the next run for either sound
 * field.
 */
#include "ui/settings/sound_power_page.h"

#include <QFileDialog>

#include "core/internet_settings.h"
#include "core/network/network_probe.h"
#include "core/settings/sound_settings.h"
#include "store/hive_transaction.h"
#include "sys/session/machine_info.h"
#include "sys/devices/power.h"
#include "sys/text/text.h"
#include "ui/settings/field_text.h"
#include "ui/settings/page_texts.h"
#include "ui_TForm2.h"

namespace kestrum::ui {

namespace {

constexpr std::size_t kUserNameLimit = 64;
constexpr const char* kUnknownUser = "Unknown";
constexpr const char* kNoAdapter = "Nothing";
constexpr const char* kNoAddress = "No Address";

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

SoundPowerPage::SoundPowerPage(Ui::TForm2& ui, const core::Platform& platform, QWidget* dialog)
    : ui_(ui),
      platform_(platform),
      dialog_(dialog),
      choose_file_([this](const QString& offered) { return ChooseWithFileDialog(offered); }) {}

void SoundPowerPage::SetFileChooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

void SoundPowerPage::LoadSoundSettings() {
  const core::SoundSettings sound = core::ReadSoundSettings(platform_.settings);
  ShowFieldText(*ui_.LanSound, Text(sound.lan_sound));
  ShowFieldText(*ui_.ModemSound, Text(sound.modem_sound));
  // Any nonzero stored value ticks the box; saving writes back only 1 or 0.
  ui_.NoSound->setChecked(sound.change_sound != 0);
  ui_.BatteryNoSound->setChecked(sound.battery != 0);
}

bool SoundPowerPage::SaveSoundSettings() const {
  const core::SoundSettings sound{ui_.LanSound->text().toStdString(), ui_.ModemSound->text().toStdString(),
                                  ui_.NoSound->isChecked() ? 1 : 0, ui_.BatteryNoSound->isChecked() ? 1 : 0};
  return core::WriteSoundSettings(platform_.settings, sound);
}

void SoundPowerPage::GatherMachineInformation() {
  // The user name is cut to kUserNameLimit before display; an empty result is shown as "Unknown".
  const std::string user(sys::CutUtf8(platform_.machine.UserName(), kUserNameLimit));

  // Automatic dialling stays off while the network is probed, so that the probe
  // cannot start a dial-up connection. One transaction: no switch comes between,
  // and the mode written back leaves the file as it was, unsaved.
  // Asked before the hive is locked: a bus call never holds up another switch.
  const core::NetworkReading network = core::ReadNetwork(platform_);
  std::string host_name;
  std::string address;
  int result = 0;
  {
    // The transaction spans the whole sequence of reading the mode, forcing LAN, probing and
    // restoring.
    const sys::HiveTransaction transaction(platform_.hive);
    const core::ConnectionMode mode = core::ReadConnectionMode(platform_);
    core::WriteConnectionMode(platform_, core::kLan);
    result = core::ProbeNetworkPresence(platform_, network, host_name, address);
    // The mode read before the probe is written back, so the stored mode ends up as it was.
    core::WriteConnectionMode(platform_, mode);
  }

  ui_.Label42->setText(user.empty() ? QString::fromUtf8(kUnknownUser) : Text(user));
  // Found sets the host, the address and the adapter; no-address sets the host and falls back to
  // "No Address"; any other result clears both labels and leaves Label44 as it was.
  switch (result) {
    case core::kProbeFound:
      ui_.Label40->setText(Text(host_name));
      ui_.Label41->setText(Text(address));
      ui_.Label44->setText(ReadAdapterAddress());
      break;
    case core::kProbeNoAddress:
      // No LAN, yet a modem link may have given the machine an address.
      ui_.Label40->setText(Text(host_name));
      ui_.Label41->setText(address.empty() ? QString::fromUtf8(kNoAddress) : Text(address));
      break;
    default:
      ui_.Label40->clear();
      ui_.Label41->clear();
      break;
  }
}

QString SoundPowerPage::ReadAdapterAddress() const {
  const auto address = platform_.machine.AdapterAddress();
  // A machine without an adapter address shows "Nothing".
  return address ? Text(AdapterAddressText(*address)) : QString::fromUtf8(kNoAdapter);
}

void SoundPowerPage::ShowPower() {
  const PowerTexts texts = DescribePower(platform_.power.Query());
  ui_.BattPow->setText(Text(texts.percent));
  ui_.BattStatus->setText(Text(texts.status));
  ui_.BattMode->setText(Text(texts.mode));
}

QString SoundPowerPage::RunOpenDialog() {
  const QString chosen = choose_file_(open_dialog_file_);
  // A cancelled run keeps the name remembered from the run before.
  if (!chosen.isEmpty()) open_dialog_file_ = chosen;
  return chosen;
}

void SoundPowerPage::ChooseLanSound() {
  const QString chosen = RunOpenDialog();
  if (!chosen.isEmpty()) ShowFieldText(*ui_.LanSound, chosen);
}

void SoundPowerPage::ChooseModemSound() {
  const QString chosen = RunOpenDialog();
  if (!chosen.isEmpty()) ShowFieldText(*ui_.ModemSound, chosen);
}

QString SoundPowerPage::ChooseWithFileDialog(const QString& offered) {
  QFileDialog dialog(dialog_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name is taken as it is, whether or not such a file exists.
  dialog.setFileMode(QFileDialog::AnyFile);
  // Before the first choice nothing is preselected.
  if (!offered.isEmpty()) dialog.selectFile(offered);
  // A cancel or an empty selection returns an empty string, which the callers treat as no change.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace kestrum::ui
