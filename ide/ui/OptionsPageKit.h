#pragma once
// What the pages of the "Preferences" dialog share: the option check boxes (one list over
// every page, read and written by component name), the colour boxes and text conversions.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QTableWidgetItem;
class QWidget;

namespace options_kit {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// The named colours (and "Default") with a swatch each.
void FillColourBox(QComboBox* box);
// Selects `value`, adding it as "$BBGGRR" when it is none of the named colours.
void SelectColour(QComboBox* box, int32_t value);
QTableWidgetItem* Cell(const QString& text);

}  // namespace options_kit

// The check boxes that stand for option bits, made by the pages in page order.
class TOptionChecks {
public:
  // A box with the caption of `component` from the option table, named after it.
  QCheckBox* Make(const char* component, QWidget* parent);
  QCheckBox* Find(const QString& component) const;
  const std::vector<QCheckBox*>& All() const { return checks_; }

private:
  std::vector<QCheckBox*> checks_;
};
