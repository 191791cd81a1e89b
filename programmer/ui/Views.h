#pragma once
// The FLASH dump (read-only, painted row by row, with a scroll bar and the wheel) and the
// EEPROM grid (edited byte by byte through HexEdit) over the current chip's buffers.
#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollBar;
class QTableWidget;

namespace chipburn {

class TDumpArea;

class TForm_FLASH final : public QDialog {
  Q_OBJECT
public:
  explicit TForm_FLASH(QWidget* parent, int screenHeight);
  void SetBuffer(const std::uint8_t* buffer, std::uint32_t size);
  void RefreshView();
  int Rows() const { return rows_; }
  int Position() const;
  QScrollBar* ScrollBar() const { return scroll_; }
  // The texts of the rows drawn now.
  QStringList VisibleRows() const;
  std::function<void()> onErase, onRandomize, onClosed;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class TDumpArea;
  void Prepare();
  int rows_;
  const std::uint8_t* buffer_ = nullptr;
  std::uint32_t size_ = 0;
  QLabel* sizeLabel_;
  TDumpArea* area_;
  QScrollBar* scroll_;
  QWidget* top_;
};

class TForm_EE final : public QDialog {
  Q_OBJECT
public:
  explicit TForm_EE(QWidget* parent);
  ~TForm_EE() override;
  void SetBuffer(std::uint8_t* buffer, std::uint32_t size);
  void RefreshView();
  QTableWidget* DataGrid() const { return grid_; }
  QLineEdit* HexEdit() const { return edit_; }
  QLabel* AdrLabel() const { return adr_; }
  std::function<void()> onErase, onRandomize, onClosed;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Prepare();
  void SelectCell(int row, int col);
  void EditChanged(const QString& text);
  void LeaveEdit();
  std::uint8_t* buffer_ = nullptr;
  std::uint32_t size_ = 0;
  QTableWidget* grid_;
  QLineEdit* edit_;
  QLabel* adr_;
  QLabel* sizeLabel_;
  QWidget* top_;
};

}  // namespace chipburn
