#pragma once
// A page control whose tabs wrap into several rows when they do not fit its
// width, the row of the selected tab lying next to the page.

#include <QRect>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QVector>

namespace kestrum::ui {

class MultiRowTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit MultiRowTabBar(QWidget* parent = nullptr);

  // Where tab index is drawn, in this bar's coordinates; empty when out of range.
  QRect RowTabRect(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QSize tabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void tabLayoutChange() override;

 private:
  // Tab indexes per row, first tab first, for a bar of the given width.
  QVector<QVector<int>> Rows(int width) const;
  int RowHeight() const;
  // Recomputes the tab rectangles for the current width and selection.
  void LayoutRows();

  struct Placement {
    QRect rect;
    QStyleOptionTab::TabPosition position = QStyleOptionTab::OnlyOneTab;
    QStyleOptionTab::SelectedPosition selected_position = QStyleOptionTab::NotAdjacent;
  };
  QVector<Placement> placements_;
};

class MultiRowTabWidget : public QTabWidget {
  Q_OBJECT

 public:
  explicit MultiRowTabWidget(QWidget* parent = nullptr);

  MultiRowTabBar* RowTabBar() const { return bar_; }

 private:
  MultiRowTabBar* bar_;
};

}  // namespace kestrum::ui
