#pragma once
// "Procedures List": the top-level declarations of the active editor, narrowed as a name is
// typed; Enter moves the editor to the chosen one.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ToolTexts.h"

class QLineEdit;
class QTreeWidget;

class TfrmProcsList : public QWidget {
  Q_OBJECT
public:
  // Moves the editor's caret to the start of a line, centres it and focuses the editor.
  using JumpToLine = std::function<void(int line)>;

  explicit TfrmProcsList(QWidget* parent = nullptr);

  // Hands over the active editor's declarations. The names and lines are copied, and the
  // jump goes to `editor` only while it exists, so a re-parse or a closed page cannot leave
  // the list pointing at freed data.
  void SetElements(std::vector<tooltexts::ProcEntry> entries, QWidget* editor, JumpToLine jump);
  void SetSettingsFile(const std::string& path) { settingsFile_ = path; }

  QLineEdit* Filter() const { return Edit1; }
  QTreeWidget* List() const { return ProcLists; }
  // Enter: jump to the selected row's line and close.
  void JumpToSelected(bool close);

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Fill();

  QLineEdit* Edit1;
  QTreeWidget* ProcLists;
  std::vector<tooltexts::ProcEntry> entries_;
  QPointer<QWidget> editor_;
  JumpToLine jump_;
  std::string settingsFile_;
};
