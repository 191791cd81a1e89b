#pragma once
// Search and replace in one code editor page: the Find and Replace dialogs, the next match
// (F3), and the incremental search, whose keys go to the search text instead of the text
// while it is on. The search settings are the main window's, shared by every page; the
// incremental search text and the status bar belong to the shell.
#include <QString>

class QKeyEvent;
class QWidget;
class QsciScintilla;
class IIdeShell;

class TEditorSearch {
public:
  // `owner` is the page (the dialogs' parent); `shell` may be null (tests).
  TEditorSearch(QsciScintilla* editor, QWidget* owner, IIdeShell* shell);

  void ShowSearchDialog(bool replace, const QString& text);
  void DoSearchReplace(bool replace, bool backwards);
  void IncrementalSearchStep();
  bool IncrementalActive() const;
  // A key while the incremental search is on; true: handled (always, but for Shift).
  bool IncrementalKey(QKeyEvent* key);
  // A click in the text ends the incremental search.
  void MousePressed();

  // The next search starts at the caret (else at the start or end of the scope).
  bool SearchFromCaret = false;

private:
  void ShowStatus(const QString& text);

  QsciScintilla* SynEdit1;
  QWidget* owner_;
  IIdeShell* shell_;
};
