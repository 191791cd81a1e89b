#pragma once
// "ASCII Chart": the 256 codes in a 16 by 16 grid, a hint per code, copying to the clipboard.
#include <QWidget>

class QTableWidget;
class QMenu;

class TfrmAscii : public QWidget {
  Q_OBJECT
public:
  explicit TfrmAscii(QWidget* parent = nullptr);
  QTableWidget* Grid() const { return JvStringGrid1; }
  // The hint over a grid cell ("" over the headers).
  QString HintAt(int row, int col) const;
  // The selected code, or -1.
  int SelectedCode() const;

public slots:
  void CopyCHR1Click();
  void CopyDEC1Click();
  void CopyHEX1Click();
  void CopyBIN1Click();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QTableWidget* JvStringGrid1;
  QMenu* PopupMenu1;
};
