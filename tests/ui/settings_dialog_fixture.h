#pragma once
// What the settings dialog's tests add to the GUI test world: the dialog over the
// world's hive and settings file, a plain widget standing in for the main window,
// and the dialog's controls by their names.

#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <memory>

#include "tests/support/gui_test.h"
#include "ui/settings/multi_row_tab_widget.h"
#include "ui/settings/tform2.h"

namespace kestrum::test {

class SettingsDialogFixture : public GuiTest {
 protected:
  std::unique_ptr<QWidget> main_;
  std::unique_ptr<ui::TForm2> dialog_;

  void SetUp() override {
    main_ = std::make_unique<QWidget>();
    main_->show();
  }
  void TearDown() override {
    dialog_.reset();
    main_.reset();
  }

  void Create() { dialog_ = std::make_unique<ui::TForm2>(core().platform, main_.get()); }

  // What the main window's settings button does.
  void ShowDialog() {
    dialog_->show();
    main_->hide();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  template <class T>
  T* W(const char* name) const {
    return Child<T>(*dialog_, name);
  }

  // Clicks the page's tab, as the user does.
  void SelectPage(const char* page) {
    auto* tabs = W<QTabWidget>("PageControl1");
    auto* bar = static_cast<ui::MultiRowTabBar*>(tabs->tabBar());
    const int index = tabs->indexOf(W<QWidget>(page));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->RowTabRect(index).center());
    QCOMPARE(tabs->currentWidget()->objectName(), QString::fromLatin1(page));
  }
};

}  // namespace kestrum::test
