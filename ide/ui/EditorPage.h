#pragma once
// What the main window needs of the editor in each of its pages. The code editor window
// implements it; until then (and in tests) TPlainEditorPage, a plain QScintilla editor, does.
// A page factory installed on the main window makes the pages (IIdeShell::SetEditorPageFactory).
//
// Texts are the file's bytes as the cores use them (std::string); the editor shows a file as
// UTF-8 when it is valid UTF-8, else as Latin-1, and saves it back in the same encoding.
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellSeams.h"  // EditorPageFactory

class IEditorPage {
public:
  virtual ~IEditorPage() = default;

  // The widget that fills the page.
  virtual QWidget* Widget() = 0;

  // Files. LoadFile and SaveFile answer false on failure and leave a text for the message
  // box in LastError(). SaveFile("") saves under FileName(); a save writes a temporary file
  // beside the target and renames it, so a failed save never harms the old file; a
  // successful one clears the modified state.
  virtual bool LoadFile(const QString& path) = 0;
  virtual bool SaveFile(const QString& path) = 0;
  virtual QString LastError() const = 0;
  virtual void SetFileName(const QString& path) = 0;
  virtual QString FileName() const = 0;   // full path; empty for an unnamed page
  virtual QString ShortName() const = 0;  // file name without folder
  // A new text: the unit template (isUnit) or the program template.
  virtual void NewText(bool isUnit) = 0;
  virtual QString Text() const = 0;
  virtual void SetText(const QString& text) = 0;

  // State.
  virtual bool Modified() const = 0;
  virtual void SetModified(bool modified) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual bool InsertMode() const = 0;
  // The assembly highlighter (".asm" files) instead of the Pascal one.
  virtual void UseAssemblyHighlighter() = 0;
  // Options: 0 ask, 1 always, 2 never reload a file changed on disk; pair highlighting.
  virtual void SetReloadMode(int mode) = 0;
  virtual void SetHighlightPairs(bool on) = 0;
  virtual void SetHighlightBrackets(bool on) = 0;
  // Looks whether the file changed on disk (when the page becomes active).
  virtual void CheckFileChanged() = 0;

  // Caret, from 1.
  virtual int CaretLine() const = 0;
  virtual int CaretColumn() const = 0;
  // Moves the caret, the line centred in the view.
  virtual void GotoLineColumn(int line, int column) = 0;
  virtual QString WordAtCursor() const = 0;
  virtual QString SelectedText() const = 0;
  virtual bool HasSelection() const = 0;
  // The line marked as the error line (0: none).
  virtual void SetErrorLine(int line) = 0;
  virtual int ErrorLine() const = 0;

  // Editing commands.
  virtual bool CanUndo() const = 0;
  virtual bool CanRedo() const = 0;
  virtual bool CanPaste() const = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void DeleteSelection() = 0;
  virtual void SelectAll() = 0;
  virtual void CommentCode() = 0;
  virtual void UncommentCode() = 0;
  virtual void GotoPairWord() = 0;
  virtual void SelectPairWord() = 0;

  // Search: the dialog (find or replace) with an initial text, the next match, and the
  // incremental search.
  virtual void ShowSearchDialog(bool replace, const QString& text) = 0;
  virtual void DoSearchReplace(bool replace, bool backwards) = 0;
  virtual void IncrementalSearchStep() = 0;

  // Debug marks, drawn by the code editor (a page without them ignores them): the lines that
  // hold breakpoints, the lines with code while debugging, and the execution line (0: none;
  // a line is brought into view and gets the caret).
  virtual void SetBreakpointLines(const std::vector<int>& lines) { (void)lines; }
  virtual void SetExecutableLines(const std::vector<int>& lines) { (void)lines; }
  virtual void SetExecutionLine(int line) { (void)line; }

  // Events back to the main window: a click in the gutter on a line (breakpoints), a hover
  // over a word (debug value hints, answers the hint text), any change of modified state or
  // caret (the main window refreshes its status bar).
  std::function<void(int line)> OnGutterClick;
  std::function<QString(const QString& word)> OnHover;
  std::function<void()> OnStateChanged;
  // The user asked for the text's context menu at `globalPos`; unset, a page shows its
  // editor component's own.
  std::function<void(const QPoint& globalPos)> OnContextMenu;
};

// The plain QScintilla page (no highlighting beyond the defaults).
std::unique_ptr<IEditorPage> CreatePlainEditorPage(QWidget* parent);

// The templates of a new text.
QString UnitTemplate();
QString ProgramTemplate();
