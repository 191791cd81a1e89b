#pragma once
// "Convertor": one number in eight representations, converted as the user types.
#include <QWidget>
#include <array>

class QLineEdit;
class QAction;

class TfrmConvertor : public QWidget {
  Q_OBJECT
public:
  explicit TfrmConvertor(QWidget* parent = nullptr);
  QLineEdit* Box(int index) const { return boxes_[index]; }

public slots:
  // Ctrl+C, Ctrl+X, Ctrl+V: on the DECIMAL, HEXADECIMAL or BINARY box that has the focus.
  void actCopyExecute();
  void actCutExecute();
  void actPasteExecute();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Convert(int source);
  QLineEdit* FocusedNumberBox() const;

  std::array<QLineEdit*, 8> boxes_{};
};
