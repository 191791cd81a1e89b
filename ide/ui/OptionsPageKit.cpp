/*
 * Shared helpers for the preference pages: colour combos that carry their value as item data,
 * table cells, and a registry that creates tick boxes and finds them again by component name.
 */
#include "OptionsPageKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QTableWidgetItem>
#include <utility>

#include "IdeOptions.h"
#include "SynLexerAdapter.h"

namespace options_kit {

namespace {

// Values are in blue-green-red order, so Maroon, 0x000080, is red 128. "Default" must stay first,
// because the editor page removes entry 0 to drop it.
const std::pair<const char*, int32_t> kColours[] = {
    {"Default", clNone},     {"Black", 0x000000},   {"Maroon", 0x000080}, {"Green", 0x008000},
    {"Olive", 0x008080},     {"Navy", 0x800000},    {"Purple", 0x800080}, {"Teal", 0x808000},
    {"Gray", 0x808080},      {"Silver", 0xC0C0C0},  {"Red", 0x0000FF},    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},    {"Blue", 0xFF0000},    {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},     {"Cream", 0xF0FBFF},   {"Sky Blue", 0xF0CAA6}};

}  // namespace

void FillColourBox(QComboBox* box) {
  for (const auto& [name, value] : kColours) {
    QPixmap swatch(14, 14);
    swatch.fill(value == clNone ? QColor(Qt::transparent) : ColorFromBgr(value, Qt::white));
    box->addItem(QIcon(swatch), name, value);
  }
}

void SelectColour(QComboBox* box, int32_t value) {
  // An unlisted colour is appended under its hex value, padded to six digits: 0x000A0B shows as
  // "$000A0B". The cast keeps a negative value from showing a minus sign.
  int i = box->findData(value);
  if (i < 0) {
    box->addItem(QString("$%1").arg(static_cast<uint32_t>(value), 6, 16, QChar('0')).toUpper(), value);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

QTableWidgetItem* Cell(const QString& text) { return new QTableWidgetItem(text); }

}  // namespace options_kit

QCheckBox* TOptionChecks::Make(const char* component, QWidget* parent) {
  QString caption;
  // A component missing from the table gets an empty caption.
  for (const TOptionCheckBox& b : OptionCheckBoxes())
    if (QString(b.Component) == component) caption = b.Caption;
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(component);
  // The parent owns the box; this list only points to it, so Find must not be used once the parent
  // is gone.
  checks_.push_back(c);
  return c;
}

QCheckBox* TOptionChecks::Find(const QString& component) const {
  for (QCheckBox* c : checks_)
    if (c->objectName() == component) return c;
  return nullptr;
}
