/*
 * Moves one proxy page's values between its controls and the settings file. The constructor picks
 * the LAN or the MODEM set of controls once, so Load and both save methods work only on that set.
 * rows_ is indexed in step with core::kServerKeys, whose member pointers select the host and port
 * field of each record entry.
 */
#include "ui/settings/proxy_page.h"

#include "core/settings/settings_file.h"
#include "core/settings/settings_schema.h"
#include "ui/settings/field_text.h"
#include "ui/settings/page_texts.h"
#include "ui_TForm2.h"

namespace kestrum::ui {

// Any mode other than kLan is given the MODEM controls.
ProxyPage::ProxyPage(Ui::TForm2& ui, core::ConnectionMode mode, core::SettingsFiles& files)
    : mode_(mode),
      files_(files),
      use_proxy_(mode == core::kLan ? ui.CheckBox1 : ui.CheckBox2),
      rows_(mode == core::kLan ? std::array<ServerRow, 5>{{{ui.LAN_HTTP, ui.LAN_HTTP_P},
                                                            {ui.LAN_HTTPS, ui.LAN_HTTPS_P},
                                                            {ui.LAN_FTP, ui.LAN_FTP_P},
                                                            {ui.LAN_Gopher, ui.LAN_Gopher_P},
                                                            {ui.LAN_Socks, ui.LAN_Socks_P}}}
                               : std::array<ServerRow, 5>{{{ui.MODEM_HTTP, ui.MODEM_HTTP_P},
                                                            {ui.MODEM_HTTPS, ui.MODEM_HTTPS_P},
                                                            {ui.MODEM_FTP, ui.MODEM_FTP_P},
                                                            {ui.MODEM_Gopher, ui.MODEM_Gopher_P},
                                                            {ui.MODEM_Socks, ui.MODEM_Socks_P}}}),
      exceptions_(mode == core::kLan ? ui.Memo1 : ui.Memo2),
      not_use_local_(mode == core::kLan ? ui.LocalProxy : ui.CheckBox3) {}

void ProxyPage::Load() {
  const char* section = core::ProfileSectionFor(mode_);
  const core::ProxyBypass bypass = core::ReadProxyBypass(files_, section);
  not_use_local_->setChecked(bypass.not_use_local != 0);
  exceptions_->setPlainText(QString::fromStdString(bypass.exception));

  core::ProxyProfile record;
  // Only the return value of ReadProxyProfile decides the use box; the rows below are filled from
  // the record either way.
  use_proxy_->setChecked(core::ReadProxyProfile(files_, section, record) != 0);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Row i must match key i in order, or hosts and ports would land in the wrong fields.
    ShowFieldText(*rows_[i].host, QString::fromStdString(record.*core::kServerKeys[i].host));
    ShowFieldText(*rows_[i].port, QString::fromStdString(record.*core::kServerKeys[i].port));
  }
}

bool ProxyPage::SaveServers() const {
  core::ProxyProfile record;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Field texts are stored exactly as typed, without trimming.
    record.*core::kServerKeys[i].host = rows_[i].host->text().toStdString();
    record.*core::kServerKeys[i].port = rows_[i].port->text().toStdString();
  }
  // The use flag is passed inverted: 1 means "do not use the proxy".
  return core::WriteProxyProfile(files_, core::ProfilePrefixFor(mode_), record, use_proxy_->isChecked() ? 0 : 1);
}

bool ProxyPage::SaveBypass() const {
  const core::ProxyBypass bypass{not_use_local_->isChecked() ? 1 : 0,
                                 ExceptionListForFile(exceptions_->toPlainText().toStdString())};
  return core::WriteProxyBypass(files_, core::ProfileSectionFor(mode_), bypass);
}

}  // namespace kestrum::ui
