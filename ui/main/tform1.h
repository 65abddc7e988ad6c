#pragma once
// The main window: shows the connection mode, switches it, picks the default
// dial-up connection and opens the settings dialog.

#include <QFileSystemWatcher>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

#include "core/internet_settings.h"
#include "core/platform.h"

class QCloseEvent;
namespace Ui {
class TForm1;
}

namespace kestrum::ui {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(const core::Platform& platform, QWidget* parent = nullptr);
  ~TForm1() override;

  // The window that Button2 shows in place of this one.
  void SetSettingsDialog(QWidget* dialog);

 public slots:
  void FormCreate();
  void Label1DblClick();  // the mode switch, wired to Button3
  void ComboBox1Change();
  void Button4Click();
  void Button2Click();
  void Button1Click();

 protected:
  // Closing the main window ends the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowMode(core::ConnectionMode mode);
  // Lists the directory's connections in the box, the default one selected.
  void ShowDialUpConnections();
  // Brings NetworkManager's connections into the directory, then lists them again.
  void MirrorDialUpConnections();
  // Shows the stored mode again when another run has replaced the hive meanwhile.
  void FollowStoredMode();
  void WatchHiveFolder();

  // The hive file's identity and age, to tell a replaced file from mere folder noise.
  using FileStamp = std::tuple<unsigned long, long, long, long>;
  std::optional<FileStamp> HiveStamp() const;

  const core::Platform& platform_;
  std::unique_ptr<Ui::TForm1> ui_;
  QWidget* settings_dialog_ = nullptr;
  QString mode_caption_;  // Label1's design caption, "接続ﾓｰﾄﾞ : "
  // Writes replace the hive by renaming, so its folder is watched, not the file.
  QFileSystemWatcher hive_watcher_;
  std::optional<FileStamp> shown_stamp_;
};

}  // namespace kestrum::ui
