#include "ReadableRows.h"

#include <QApplication>
#include <QStyleOptionViewItem>
#include <cstdlib>

namespace {

// Brightness as the eye weighs the three primaries, 0 ... 255.
int Luma(const QColor& c) { return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000; }

// The least brightness difference between a row's text and its background that reads well.
constexpr int kMinimumContrast = 130;

}  // namespace

QColor ReadableOn(const QColor& text, const QColor& background) {
  if (!text.isValid() || !background.isValid()) return text;
  const int back = Luma(background);
  if (std::abs(Luma(text) - back) >= kMinimumContrast) return text;
  // Towards white on a dark background, towards black on a light one, keeping the hue.
  const bool lighten = back < 128;
  QColor c = text.toHsl();
  const int hue = c.hslHue(), saturation = c.hslSaturation(), alpha = c.alpha();
  for (int lightness = c.lightness(); lightness >= 0 && lightness <= 255; lightness += lighten ? 5 : -5) {
    c.setHsl(hue, saturation, lightness, alpha);
    if (std::abs(Luma(c) - back) >= kMinimumContrast) return c.toRgb();
  }
  return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

void TReadableRowsStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  const auto* item = element == CE_ItemViewItem ? qstyleoption_cast<const QStyleOptionViewItem*>(option) : nullptr;
  // A selected row is drawn in the highlight's own text colour, which the scheme pairs.
  if (!item || (item->state & State_Selected)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  QStyleOptionViewItem row(*item);
  const QPalette::ColorGroup group = !(row.state & State_Enabled) ? QPalette::Disabled
                                     : (row.state & State_Active) ? QPalette::Normal
                                                                  : QPalette::Inactive;
  QColor background = row.palette.color(group, (row.features & QStyleOptionViewItem::Alternate) ? QPalette::AlternateBase
                                                                                              : QPalette::Base);
  if (row.backgroundBrush.style() != Qt::NoBrush) background = row.backgroundBrush.color();
  row.palette.setColor(group, QPalette::Text, ReadableOn(row.palette.color(group, QPalette::Text), background));
  QProxyStyle::drawControl(element, &row, painter, widget);
}

void UseReadableRows() {
  if (dynamic_cast<TReadableRowsStyle*>(QApplication::style())) return;
  QApplication::setStyle(new TReadableRowsStyle);
}
