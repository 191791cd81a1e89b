#pragma once
// Whether a list's selected row can be read: the row as the view draws it (grabbed to an
// image, the way it reaches the screen) must hold text pixels that stand out from the row's
// background. A view whose item painting loses the selection's colours draws the text in the
// highlight's text colour on the plain background, and the row looks empty.
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPalette>
#include <QString>
#include <map>

namespace selection_contrast {

inline int Luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

// "" when the row of `index`, selected and made current, shows readable text; else what is
// wrong. Text counts as readable when at least `minimumPixels` pixels of the row differ in
// brightness from the row's most common colour (its background) by `minimumContrast` or more.
inline QString SelectedRowProblem(QAbstractItemView* view, const QModelIndex& index, int minimumContrast = 90,
                                  int minimumPixels = 4) {
  if (!view || !index.isValid()) return "no such row";
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollTo(index);
  QApplication::processEvents();
  const QImage image = view->viewport()->grab().toImage();
  if (qEnvironmentVariableIsSet("KESTREL_CONTRAST_DUMP")) {
    static int n = 0;
    image.save(qEnvironmentVariable("KESTREL_CONTRAST_DUMP") + QString("/row%1.png").arg(n++));
  }
  QRect row = view->visualRect(index);
  row.setLeft(0);
  row.setRight(view->viewport()->width() - 1);
  row = row.intersected(image.rect());
  if (row.isEmpty()) return "the row is not shown";
  std::map<QRgb, int> counts;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb background = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, background = colour;
  int text = 0;
  for (const auto& [colour, n] : counts)
    if (std::abs(Luma(colour) - Luma(background)) >= minimumContrast) text += n;
  if (text >= minimumPixels) return {};
  return QString("the selected row shows no readable text: %1 pixels stand out from its background %2")
      .arg(text)
      .arg(QColor(background).name());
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
