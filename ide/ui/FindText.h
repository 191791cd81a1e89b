#pragma once
// Find in files: the "Find Text" window searches a text in the project's files, in the open
// files or in a folder tree, lists one hit per file in the "Find" results window, and keeps
// its histories in "findfiles.ini". A folder walk lets events run between files, shows how
// many files it has searched, and stops at once on Cancel, when the window is hidden or
// closed, and at exit.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Pump.h"
#include "TextSearch.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class IIdeShell;

// The results window "Find": one row per file, "line/column" and the file's path.
class TfrmFind : public QWidget {
  Q_OBJECT
public:
  explicit TfrmFind(QWidget* parent = nullptr);
  void Clear();
  void AddHit(const TFindHit& hit);
  int RowCount() const;
  QString RowText(int row, int column) const;
  QTreeWidget* SearchResults;
};

class TFindTextFrm : public QDialog {
  Q_OBJECT
public:
  // `settingsFile` is "findfiles.ini" (read now, written when the window is destroyed).
  TFindTextFrm(TfrmFind* results, const std::string& settingsFile, QWidget* parent = nullptr);
  ~TFindTextFrm() override;

  // What the window asks of the main window.
  std::function<bool()> BuildEnabled;
  // The files to search for "Where" 0 (project) and 1 (open files); missing ones are skipped.
  std::function<std::vector<std::string>(int where)> FilesOf;
  std::function<void()> ShowResults;

  // Showing: the "Where" rule of the Build command, the page in front.
  void ShowWindow();
  // OK: the search.
  void Search();
  bool Searching() const { return searching_; }
  // Cancel: stops a running folder walk.
  void Cancel();
  int FilesSearched() const { return searched_; }
  TFindFilesSettings Settings() const;

  QComboBox *QLCombo2, *QLCombo6, *QLCombo3;
  QCheckBox *CheckBox2, *CheckBox4, *CheckBox5;
  QRadioButton* RadioGroup4[3];
  QPushButton *Button1, *Button2, *Button3, *Button4;
  QLabel* Progress;

protected:
  void hideEvent(QHideEvent* event) override;
  void reject() override;

private:
  void ApplyWhereRule();
  void SetBusy(bool busy);
  int Where() const;
  void PutOnTop(QComboBox* box, const QString& text);

  TfrmFind* results_;
  std::string settingsFile_;
  platform::CancelFlag cancel_;
  bool searching_ = false;
  int searched_ = 0;
};

// Joins the search windows: the search and replace dialogs of the editor pages, "Find In
// Files..." and the docked results window. Register with AddShellExtension(JoinSearchWindows).
void JoinSearchWindows(IIdeShell& shell);
