// The two proxy pages of the settings dialog: their fill from and save to the
// settings file.

#include <array>

#include "core/settings_file.h"
#include "sys/profile.h"
#include "ui/settings/field_text.h"
#include "ui/settings/page_texts.h"
#include "ui/settings/tform2.h"
#include "ui_TForm2.h"

namespace kestrum::ui {

namespace {

constexpr std::size_t kExceptionBuffer = 512;  // the longest list Internet Settings receive, plus one

// The ten fields of one page in record order: host and port of HTTP, HTTPS,
// FTP, Gopher and Socks.
using ProfileFields = std::array<QLineEdit*, 10>;

ProfileFields LanFields(Ui::TForm2& ui) {
  return {ui.LAN_HTTP,  ui.LAN_HTTP_P, ui.LAN_HTTPS,    ui.LAN_HTTPS_P, ui.LAN_FTP,
          ui.LAN_FTP_P, ui.LAN_Gopher, ui.LAN_Gopher_P, ui.LAN_Socks,   ui.LAN_Socks_P};
}

ProfileFields ModemFields(Ui::TForm2& ui) {
  return {ui.MODEM_HTTP,  ui.MODEM_HTTP_P, ui.MODEM_HTTPS,    ui.MODEM_HTTPS_P, ui.MODEM_FTP,
          ui.MODEM_FTP_P, ui.MODEM_Gopher, ui.MODEM_Gopher_P, ui.MODEM_Socks,   ui.MODEM_Socks_P};
}

std::array<std::string*, 10> RecordTexts(core::PROXY_S& r) {
  return {&r.http_host, &r.http_port,   &r.https_host,  &r.https_port, &r.ftp_host,
          &r.ftp_port,  &r.gopher_host, &r.gopher_port, &r.socks_host, &r.socks_port};
}

void ShowRecord(core::PROXY_S& record, const ProfileFields& fields) {
  const auto texts = RecordTexts(record);
  for (std::size_t i = 0; i < fields.size(); ++i) ShowFieldText(*fields[i], QString::fromStdString(*texts[i]));
}

void TakeRecord(const ProfileFields& fields, core::PROXY_S& record) {
  const auto texts = RecordTexts(record);
  for (std::size_t i = 0; i < fields.size(); ++i) *texts[i] = fields[i]->text().toStdString();
}

bool SaveBypass(const char* section, const QPlainTextEdit& memo, const QCheckBox& not_use_local,
                const std::string& path) {
  const bool exception_written =
      sys::WriteProfileString(section, "Exception", ExceptionListForFile(memo.toPlainText().toStdString()), path);
  const bool local_written =
      sys::WriteProfileString(section, "NotUseLocal", not_use_local.isChecked() ? "1" : "0", path);
  return exception_written && local_written;
}

}  // namespace

void TForm2::LoadProxyPages(const std::string& path) {
  using core::kLanProxySection;
  using core::kModemProxySection;
  ui_->LocalProxy->setChecked(sys::ReadProfileInt(kLanProxySection, "NotUseLocal", 0, path) != 0);
  ui_->CheckBox3->setChecked(sys::ReadProfileInt(kModemProxySection, "NotUseLocal", 0, path) != 0);
  ui_->Memo1->setPlainText(
      QString::fromStdString(sys::ReadProfileString(kLanProxySection, "Exception", "", kExceptionBuffer, path)));
  ui_->Memo2->setPlainText(
      QString::fromStdString(sys::ReadProfileString(kModemProxySection, "Exception", "", kExceptionBuffer, path)));

  core::PROXY_S record;
  ui_->CheckBox1->setChecked(core::ReadProxyProfile(platform_.cwd, kLanProxySection, record) != 0);
  ShowRecord(record, LanFields(*ui_));
  ui_->CheckBox2->setChecked(core::ReadProxyProfile(platform_.cwd, kModemProxySection, record) != 0);
  ShowRecord(record, ModemFields(*ui_));
}

bool TForm2::SaveProxyPages(const std::string& path) {
  // The use flag is passed inverted: 1 means "do not use the proxy".
  core::PROXY_S record;
  TakeRecord(LanFields(*ui_), record);
  core::WriteProxyProfile(platform_.cwd, "LAN", record, ui_->CheckBox1->isChecked() ? 0 : 1);
  TakeRecord(ModemFields(*ui_), record);
  core::WriteProxyProfile(platform_.cwd, "MODEM", record, ui_->CheckBox2->isChecked() ? 0 : 1);

  // The profile writes report nothing; these last writes of the same file stand for them.
  const bool lan_written = SaveBypass(core::kLanProxySection, *ui_->Memo1, *ui_->LocalProxy, path);
  const bool modem_written = SaveBypass(core::kModemProxySection, *ui_->Memo2, *ui_->CheckBox3, path);
  return lan_written && modem_written;
}

}  // namespace kestrum::ui
