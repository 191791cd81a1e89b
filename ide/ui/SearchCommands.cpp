/*
 * Binds the search actions of the shell to the active page when constructed. Each handler asks for
 * the active editor at the moment it runs, so a change of page needs no new registration. The
 * incremental search flag set here decides what Find Next does.
 */
#include "SearchCommands.h"

#include "EditorPage.h"
#include "Prompter.h"

TSearchCommands::TSearchCommands(IIdeShell& shell) : shell_(shell) { Register(); }

void TSearchCommands::Register() {
  IIdeShell& s = shell_;
  auto search = [this](bool replace) {
    // A selection is offered as the search text before the word at the caret.
    if (IEditorPage* e = shell_.ActiveEditor())
      e->ShowSearchDialog(replace, e->HasSelection() ? e->SelectedText() : e->WordAtCursor());
  };
  s.SetActionHandler("actFind", [search] { search(false); });
  s.SetActionHandler("actReplace", [search] { search(true); });
  s.SetActionHandler("actFindNext", [this] {
    if (IEditorPage* e = shell_.ActiveEditor()) {
      // While an incremental search is active, Find Next takes its next step instead of repeating
      // the last ordinary search.
      if (search_.Active)
        e->IncrementalSearchStep();
      else
        e->DoSearchReplace(false, false);
    }
  });
  s.SetActionHandler("actIncrementalSearch", [this] {
    search_.Active = true;
    search_.Text.clear();
    shell_.ShowStatus(1, "Searching for:");
  });
  s.SetActionHandler("actGotoLine", [this] {
    IEditorPage* e = shell_.ActiveEditor();
    if (!e) return;
    QString value = QString::number(e->CaretLine());
    if (Prompter().InputText("Goto Line", "Line number:", value)) {
      bool ok = false;
      const int line = value.trimmed().toInt(&ok);
      if (ok && line > 0) e->GotoLineColumn(line, 1);
    }
  });

  auto pages = [this] { return shell_.PageCount() > 0; };
  for (const char* n : {"actFind", "actReplace", "actFindNext", "actFindDeclaration"}) s.SetActionEnabledRule(n, pages);
  s.SetActionEnabledRule("actIncrementalSearch", [] { return true; });
  s.SetActionEnabledRule("actGotoLine", [this] { return shell_.ActiveEditor() != nullptr; });
}
