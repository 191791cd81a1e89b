#pragma once
// The "Editor" page of the "Preferences" dialog: reloading of files changed on disk, auto
// save, highlighter and project-file switches, and the "Editor Options" dialog behind
// "&Open options dialog..." that edits the editor settings.
#include <QWidget>
#include <functional>

#include "IdeOptions.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TOptionChecks;

class TOptionsEditorPage : public QWidget {
public:
  TOptionsEditorPage(TOptionChecks& checks, QWidget* parent);

  // The dialog's enabled states are due (the auto-save box changed).
  std::function<void()> OnChanged;
  // The editor settings changed in the "Editor Options" dialog (the sample editor shows them).
  std::function<void(const TEditorSettings&)> OnEditorSettings;

  void Load(const TIdeOptions& o);
  void Store(TIdeOptions& o) const;
  const TEditorSettings& EditorSettings() const { return editor_; }
  void UpdateEnabled();
  void OpenEditorOptions();

  QRadioButton* RadioGroup1[3];
  QSpinBox* JvSpinEdit1;
  QPushButton* JvXPButton4;

private:
  TOptionChecks& checks_;
  TEditorSettings editor_;
  QLabel *intervalLabel_ = nullptr, *minutesLabel_ = nullptr;
};
