/*
 * Draws a page control's tabs wrapped into rows instead of scrolling. LayoutRows stores a
 * rectangle, a row position and a neighbour-selection flag for each tab in placements_, and
 * paintEvent and mousePressEvent read only that array. Any change of width, selection or tab set
 * must therefore run LayoutRows again: resizing, tab layout changes and currentChanged do, and
 * paintEvent does so when the array's size no longer matches the tab count. sizeHint measures the
 * rows at the parent's width, so the bar grows by one row height for each wrapped row.
 */
#include "ui/settings/multi_row_tab_widget.h"

#include <QMouseEvent>
#include <QStylePainter>
#include <algorithm>

namespace kestrum::ui {

MultiRowTabBar::MultiRowTabBar(QWidget* parent) : QTabBar(parent) {
  // The rows replace scrolling and eliding: every caption stays whole.
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  setExpanding(false);
  setDrawBase(false);
  // The new selection rotates the rows, so every tab's rectangle can move, not only the styles of
  // the two tabs involved.
  connect(this, &QTabBar::currentChanged, this, [this] {
    LayoutRows();
    update();
  });
}

QRect MultiRowTabBar::RowTabRect(int index) const {
  if (index < 0 || index >= placements_.size()) return {};
  return placements_[index].rect;
}

QVector<QVector<int>> MultiRowTabBar::Rows(int width) const {
  QVector<QVector<int>> rows;
  int used = 0;
  for (int i = 0; i < count(); ++i) {
    const int w = tabSizeHint(i).width();
    // Rows are filled greedily: a tab that would overflow starts a new row, but a row is never
    // left empty, so a tab wider than the bar gets a row of its own. Example: widths 60, 50 and 40
    // in a bar 100 wide give rows {0} and {1, 2}.
    if (rows.isEmpty() || (!rows.back().isEmpty() && used + w > width)) {
      rows.push_back({});
      used = 0;
    }
    rows.back().push_back(i);
    used += w;
  }
  return rows;
}

int MultiRowTabBar::RowHeight() const {
  int height = 0;
  for (int i = 0; i < count(); ++i) height = std::max(height, tabSizeHint(i).height());
  return height;
}

void MultiRowTabBar::LayoutRows() {
  placements_ = QVector<Placement>(count());
  const auto rows = Rows(width());
  const int n = static_cast<int>(rows.size());
  int selected_row = 0;
  for (int r = 0; r < n; ++r) {
    if (rows[r].contains(currentIndex())) selected_row = r;
  }
  const int row_height = RowHeight();
  for (int k = 0; k < n; ++k) {
    // Rotated so that the selected tab's row comes last, next to the page.
    const auto& row = rows[(selected_row + 1 + k) % n];
    const int size = static_cast<int>(row.size());
    int natural = 0;
    for (int i : row) natural += tabSizeHint(i).width();
    // With several rows every row is stretched to the full width.
    const int extra = n > 1 ? std::max(0, width() - natural) : 0;
    int x = 0;
    for (int j = 0; j < size; ++j) {
      const int i = row[j];
      // The extra width is shared evenly, and the last tab takes whatever is left, including the
      // remainder of the division. Example: width 100 with three tabs of 30 gives extra 10, so the
      // tabs are 33, 33 and 34 wide.
      const int w = n > 1 && j == size - 1 ? width() - x : tabSizeHint(i).width() + extra / size;
      Placement& p = placements_[i];
      p.rect = QRect(x, k * row_height, w, row_height);
      p.position = size == 1       ? QStyleOptionTab::OnlyOneTab
                   : j == 0        ? QStyleOptionTab::Beginning
                   : j == size - 1 ? QStyleOptionTab::End
                                   : QStyleOptionTab::Middle;
      // Neighbours are looked for only within the same row, so a selected tab in the row above or
      // below never counts as adjacent.
      if (j > 0 && row[j - 1] == currentIndex()) p.selected_position = QStyleOptionTab::PreviousIsSelected;
      if (j < size - 1 && row[j + 1] == currentIndex()) p.selected_position = QStyleOptionTab::NextIsSelected;
      x += w;
    }
  }
}

QSize MultiRowTabBar::sizeHint() const {
  // The page control gives the bar its whole width; the rows follow from it.
  const int width = parentWidget() != nullptr ? parentWidget()->width() : QTabBar::sizeHint().width();
  const int rows = std::max<int>(1, static_cast<int>(Rows(width).size()));
  return {width, rows * RowHeight()};
}

// The minimum equals the hint, so a layout cannot squeeze the bar below the rows it needs.
QSize MultiRowTabBar::minimumSizeHint() const { return sizeHint(); }

QSize MultiRowTabBar::tabSizeHint(int index) const {
  // Rows of the style's full tab height would eat the page; keep them compact.
  QSize size = QTabBar::tabSizeHint(index);
  // Only the height is capped, at the font height plus 8; a style whose hint is already lower
  // keeps its own height.
  size.setHeight(std::min(size.height(), fontMetrics().height() + 8));
  return size;
}

void MultiRowTabBar::paintEvent(QPaintEvent*) {
  if (placements_.size() != count()) LayoutRows();
  QStylePainter painter(this);
  auto draw = [&](int i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    option.rect = placements_[i].rect;
    option.position = placements_[i].position;
    option.selectedPosition = placements_[i].selected_position;
    // Hover highlighting is dropped, since pointer movement is not tracked over the row
    // rectangles.
    option.state &= ~QStyle::State_MouseOver;
    painter.drawControl(QStyle::CE_TabBarTab, option);
  };
  const int current = currentIndex();
  for (int i = 0; i < count(); ++i) {
    if (i != current) draw(i);
  }
  // The selected tab last, so that it overlaps its neighbours.
  if (current >= 0) draw(current);
}

void MultiRowTabBar::mousePressEvent(QMouseEvent* event) {
  // Other buttons are ignored, so the event goes on to the parent.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The hit test uses the stored rectangles and skips disabled tabs; a press that misses every tab
  // is still accepted and leaves the selection as it was.
  for (int i = 0; i < placements_.size(); ++i) {
    if (placements_[i].rect.contains(event->position().toPoint()) && isTabEnabled(i)) {
      setCurrentIndex(i);
      break;
    }
  }
  event->accept();
}

// The base class would judge hovering and dragging by its single-row geometry.
void MultiRowTabBar::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void MultiRowTabBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void MultiRowTabBar::resizeEvent(QResizeEvent* event) {
  QTabBar::resizeEvent(event);
  // The base class handles the resize first; the rows are then laid out again for the new width.
  LayoutRows();
}

void MultiRowTabBar::tabLayoutChange() {
  LayoutRows();
  // The number of rows may have changed, so the page control has to read sizeHint again.
  updateGeometry();
  update();
}

MultiRowTabWidget::MultiRowTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new MultiRowTabBar(this)) {
  // The widget takes the bar over as its tab bar; bar_ keeps the typed pointer for RowTabBar.
  setTabBar(bar_);
}

}  // namespace kestrum::ui
