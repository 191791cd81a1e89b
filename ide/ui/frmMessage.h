#pragma once
// The messages window: one row per build message ("Line/Column", "Message No.", "Message
// Text", "Unit"), coloured by kind. Each row owns its message. A double-click (or Enter) on a
// row asks the main window to open its file at its position (OnOpenRow).
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "unMessages.h"

class QTreeWidget;
class QTreeWidgetItem;

class TfrmMessage : public QWidget {
  Q_OBJECT
public:
  explicit TfrmMessage(QWidget* parent = nullptr);
  ~TfrmMessage() override;

  // Adds a row; `showPosition` decides whether the position shows (else "0:0").
  void AddMessage(std::unique_ptr<TErrorStructure> message, bool showPosition);
  void ClearMessages();
  int RowCount() const;
  const TErrorStructure* RowMessage(int row) const;
  QStringList RowTexts(int row) const;  // the four columns
  void SetRowCaption(int row, const QString& caption);
  int SelectedRow() const;
  void SelectRow(int row);
  void ScrollToRow(int row);
  // The selected row as text: its four columns joined by single blanks.
  QString SelectedRowText() const;
  QTreeWidget* List() const { return list_; }

  std::function<void(int row)> OnOpenRow;

private:
  QTreeWidget* list_;
  std::vector<std::unique_ptr<TErrorStructure>> messages_;
};
