#pragma once
// "EEprom Dump": the project's EEPROM image as a 16-column hex grid, kept in its ".eed" file.
#include <QWidget>
#include <string>

#include "ToolTexts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class IIdeShell;

class TForm_EEPROM : public QWidget {
  Q_OBJECT
public:
  explicit TForm_EEPROM(QWidget* parent = nullptr);

  // The project handling sets the ".eed" path ("" when there is no project).
  void SetEedFile(const std::string& path) { eedFile_ = path; }
  const std::string& EedFile() const { return eedFile_; }
  // Reads the ".eed" file into the grid (all FF when it is missing or invalid).
  void Load();
  // Writes the grid to the ".eed" file; false when there is no path or it cannot be written.
  bool Save();
  const tooltexts::EepromImage& Image() const { return image_; }
  QTableWidget* Grid() const { return StringGrid1; }
  QLineEdit* HexEditBox() const { return HexEdit; }
  QCheckBox* UseBox() const { return useEEPROM; }
  // The file holding "EEPROM_USED" (the main window's "settings.ini").
  void SetSettingsFile(const std::string& path) { settingsFile_ = path; }

signals:
  // Shown or hidden; the View command's check mark follows it.
  void VisibilityChanged(bool visible);

protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowImage();
  void CellSelected();
  void HexEdited(const QString& text);
  void FinishHexEdit();

  QTableWidget* StringGrid1;
  QLineEdit* HexEdit;
  QLabel* addressLabel_;
  QLabel* sizeLabel_;
  QCheckBox* useEEPROM;
  tooltexts::EepromImage image_{};
  std::string eedFile_;
  std::string settingsFile_;
  bool filling_ = false;
  std::string unreadFile_;  // the ".eed" that exists but could not be read, kept as it is
  bool edited_ = false;     // a cell was changed since the last load
};

// Joins the grid to the main window: an opened project's ".eed" file and "EEPROMinfo" box,
// the box written back when the project is saved, and the View command that shows and hides
// the grid while a project is open. Register with AddShellExtension(JoinEepromWindow).
void JoinEepromWindow(IIdeShell& shell);
