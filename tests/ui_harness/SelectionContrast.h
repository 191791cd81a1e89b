#pragma once
// Whether a list's row can be read, selected or not: the row as the view draws it (grabbed to
// an image, the way it reaches the screen) must hold text pixels that stand out from the row's
// background. A view whose item painting loses the selection's colours draws the text in the
// highlight's text colour on the plain background, and the row looks empty; a row coloured
// for a light background (navy, dark red) disappears on a dark one.
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <map>
#include <vector>

namespace selection_contrast {

inline int Luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

// "" when the row of `index`, as the view draws it now, shows readable text; else what is
// wrong. Text counts as readable when at least `minimumPixels` pixels of the row differ in
// brightness from the row's background by `minimumContrast` or more.
inline QString RowProblem(QAbstractItemView* view, const QModelIndex& index, const char* state, int minimumContrast = 90,
                          int minimumPixels = 4) {
  view->scrollTo(index);
  QApplication::processEvents();
  // Parts the style draws translucent (the current row's frame) show over the view's base.
  const QImage grabbed = view->viewport()->grab().toImage();
  QImage image(grabbed.size(), QImage::Format_RGB32);
  image.fill(view->viewport()->palette().color(QPalette::Base));
  {
    QPainter painter(&image);
    painter.drawImage(0, 0, grabbed);
  }
  if (qEnvironmentVariableIsSet("KESTREL_CONTRAST_DUMP")) {
    static int n = 0;
    image.save(qEnvironmentVariable("KESTREL_CONTRAST_DUMP") + QString("/row%1.png").arg(n++));
  }
  QRect row = view->visualRect(index);
  row.setLeft(0);
  row.setRight(view->viewport()->width() - 1);
  row = row.intersected(image.rect());
  if (row.isEmpty()) return "the row is not shown";
  // The background is the row's middle brightness: a style may shade a row (the current one)
  // in a gradient, where no single colour is the most common one.
  std::vector<QRgb> pixels;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x) pixels.push_back(image.pixel(x, y) | 0xFF000000u);
  std::map<QRgb, int> counts;
  for (QRgb p : pixels) ++counts[p];
  std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end(),
                   [](QRgb a, QRgb b) { return Luma(a) < Luma(b); });
  const QRgb background = pixels[pixels.size() / 2];
  int text = 0;
  for (const auto& [colour, n] : counts)
    if (std::abs(Luma(colour) - Luma(background)) >= minimumContrast) text += n;
  if (text >= minimumPixels) return {};
  return QString("the %1 row shows no readable text: %2 pixels stand out from its background %3")
      .arg(state)
      .arg(text)
      .arg(QColor(background).name());
}

// The row of `index`, selected and made current.
inline QString SelectedRowProblem(QAbstractItemView* view, const QModelIndex& index) {
  if (!view || !index.isValid()) return "no such row";
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return RowProblem(view, index, "selected");
}

// The row of `index` with nothing selected.
inline QString UnselectedRowProblem(QAbstractItemView* view, const QModelIndex& index) {
  if (!view || !index.isValid()) return "no such row";
  view->selectionModel()->clearSelection();
  return RowProblem(view, index, "unselected");
}

// A dark desktop colour scheme, for views drawn with the desktop's colours.
inline QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  p.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
  p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  p.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b));
  p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
  p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
  p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
  return p;
}

}  // namespace selection_contrast
