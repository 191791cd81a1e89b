/*
 * Finds and replaces text in the editor, from the dialog or key by key. Both ways fill the shared
 * SearchSettings and end in DoSearchReplace, which reads them. SearchFromCaret decides where a
 * search begins: false for the edge of the scope, true for the current selection. Callers set it
 * before a search and put it back to true afterwards, so that the next one continues from the last
 * match.
 */
#include "EditorSearch.h"

#include <QApplication>
#include <QKeyEvent>
#include <Qsci/qsciscintilla.h>

#include "IdeShell.h"
#include "SearchDialogs.h"

TEditorSearch::TEditorSearch(QsciScintilla* editor, QWidget* owner, IIdeShell* shell)
    : SynEdit1(editor), owner_(owner), shell_(shell) {}

bool TEditorSearch::IncrementalActive() const { return shell_ && shell_->IncrementalSearch().Active; }

void TEditorSearch::MousePressed() {
  if (shell_ && shell_->IncrementalSearch().Active) {
    shell_->IncrementalSearch().Active = false;
    ShowStatus("");
    shell_->CommandStatesChanged();
  }
}

void TEditorSearch::ShowSearchDialog(bool replace, const QString& text) {
  // This is a reference to the shared settings, so the dialog's choices also serve later repeats.
  // The text is stored even when the dialog is cancelled.
  TSearchSettings& s = SearchSettings();
  s.Text = text;
  if (!SearchDialogs().Execute(replace, s, owner_)) return;
  SearchFromCaret = s.FromCursor;
  if (!s.Text.isEmpty()) {
    DoSearchReplace(replace, s.Backwards);
    SearchFromCaret = true;
  }
}

void TEditorSearch::DoSearchReplace(bool replace, bool backwards) {
  const TSearchSettings& s = SearchSettings();
  if (s.Text.isEmpty()) return;
  if (replace && SynEdit1->isReadOnly()) return;
  // Scintilla takes lengths in bytes, so they come from the UTF-8 form and not from the QString.
  const QByteArray what = s.Text.toUtf8();
  const QByteArray with = s.ReplaceText.toUtf8();
  int flags = 0;
  if (s.CaseSensitive) flags |= QsciScintilla::SCFIND_MATCHCASE;
  if (s.WholeWords) flags |= QsciScintilla::SCFIND_WHOLEWORD;
  const long selStart = SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART);
  const long selEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
  long scopeStart = 0;
  long scopeEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  if (s.SelectedOnly && selEnd > selStart) {
    scopeStart = selStart;
    scopeEnd = selEnd;
  }
  long from = backwards ? scopeEnd : scopeStart;
  // Starting behind or before the selection avoids finding the same match again: with 10 to 14
  // selected, a forward search starts at 14 and a backward one at 10.
  if (SearchFromCaret) from = std::clamp(backwards ? selStart : selEnd, scopeStart, scopeEnd);
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, flags);
  // A start greater than the end makes Scintilla search backwards. A hit moves the target onto the
  // match, which the calls after it rely on; no hit gives a negative result.
  auto search = [&](long a, long b) {
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, a);
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETTARGETEND, b);
    return SynEdit1->SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, what.size(), what.constData());
  };
  int found = 0;
  if (!replace) {
    const long pos = backwards ? search(from, scopeStart) : search(from, scopeEnd);
    if (pos >= 0) {
      const long end = SynEdit1->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
      // The caret goes to the far side in the search direction: the end of the match forwards, its
      // start backwards.
      SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, backwards ? end : pos, backwards ? pos : end);
      SynEdit1->SendScintilla(QsciScintilla::SCI_SCROLLCARET);
      found = 1;
    }
  } else {
    // Every match in scope, without asking, as one undo step.
    SynEdit1->beginUndoAction();
    // Replacing runs from top to bottom in both directions; backwards only means that the range
    // ends at the starting point instead of beginning there.
    long a = backwards ? scopeStart : from;
    long b = backwards ? from : scopeEnd;
    for (;;) {
      const long pos = search(a, b);
      if (pos < 0) break;
      const long oldEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
      const long newLength = SynEdit1->SendScintilla(QsciScintilla::SCI_REPLACETARGET, with.size(), with.constData());
      ++found;
      // The end moves with the change in length, and the search resumes behind the new text, so a
      // replacement that contains the search text isn't replaced again. With 3 bytes at 10
      // replaced by 5 and an end of 100, the next range is 15 to 102.
      b += newLength - (oldEnd - pos);
      a = pos + newLength;
      SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, pos, a);
      if (what.isEmpty() || a > b) break;
    }
    SynEdit1->endUndoAction();
  }
  if (found == 0) {
    QApplication::beep();
    // Without a match the selection collapses to the side the search direction points to.
    const long anchor = backwards ? selStart : selEnd;
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, anchor, anchor);
  }
}

void TEditorSearch::IncrementalSearchStep() {
  TSearchSettings& s = SearchSettings();
  // These stay reset in the shared settings for later searches. SearchFromCaret is left to the
  // caller: false looks from the top, true finds the next match.
  s.Backwards = s.CaseSensitive = s.SelectedOnly = s.WholeWords = false;
  if (shell_) s.Text = shell_->IncrementalSearch().Text;
  DoSearchReplace(false, false);
  SearchFromCaret = true;
}

void TEditorSearch::ShowStatus(const QString& text) {
  if (shell_) shell_->ShowStatus(1, text);
}

// While incremental search is on: printable characters extend the text ("-" gives "_"),
// Backspace shortens it, Esc ends the mode; nothing reaches the text.
bool TEditorSearch::IncrementalKey(QKeyEvent* key) {
  // shell_ is used without a test, so IncrementalActive() must be true before the call. Shift
  // alone answers false and is left to the caller.
  if (key->key() == Qt::Key_Shift) return false;
  if (key->key() == Qt::Key_Escape) {
    shell_->IncrementalSearch().Active = false;
    ShowStatus("");
    shell_->CommandStatesChanged();  // the status bar's "Modified" again
    return true;
  }
  bool changed = false;
  if (key->key() == Qt::Key_Backspace) {
    // Chopping an empty text does nothing, and a text that becomes empty makes DoSearchReplace
    // return at once, so the last match stays selected.
    shell_->IncrementalSearch().Text.chop(1);
    changed = true;
  } else if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    const QString t = key->text();
    if (t.size() == 1 && t[0].isPrint()) {
      shell_->IncrementalSearch().Text += t[0] == '-' ? QChar('_') : t[0];
      changed = true;
    }
  }
  if (changed) {
    ShowStatus("Searching for:" + shell_->IncrementalSearch().Text);
    // Each changed text is looked for from the top. From the caret, a longer text would miss the
    // match just selected, because the search would start behind it.
    SearchFromCaret = false;
    IncrementalSearchStep();
    SearchFromCaret = true;
  }
  // Keys with no use here, such as the arrows, also count as handled.
  return true;
}

