#pragma once
// One proxy page of the settings dialog, LAN or MODEM: the box that turns the
// mode's proxy on, the five server rows and the bypass group, filled from and
// saved to the mode's profile section of the settings file.

#include <QtGlobal>
#include <array>

#include "core/internet_settings.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
namespace Ui {
class TForm2;
}
QT_END_NAMESPACE

namespace kestrum::core {
class SettingsFiles;
}

namespace kestrum::ui {

class ProxyPage {
 public:
  // The page of mode's profile among the controls of ui, which must be set up;
  // the profile is read from and written to files' Kestrum.ini.
  ProxyPage(Ui::TForm2& ui, core::ConnectionMode mode, core::SettingsFiles& files);

  // Shows the profile's bypass group, servers and use flag; overwrites every control.
  void Load();
  // The dialog saves both pages' servers before either page's bypass group,
  // hence two steps. Each writes all its keys and is false when one could not be.
  bool SaveServers() const;
  bool SaveBypass() const;

 private:
  core::ConnectionMode mode_;
  core::SettingsFiles& files_;
  QCheckBox* use_proxy_;
  // One row per server key, in the profile's order.
  struct ServerRow {
    QLineEdit* host;
    QLineEdit* port;
  };
  std::array<ServerRow, 5> rows_;
  QPlainTextEdit* exceptions_;
  QCheckBox* not_use_local_;
};

}  // namespace kestrum::ui
