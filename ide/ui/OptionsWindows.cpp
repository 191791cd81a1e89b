/*
 * Connects the options store, the preferences dialog and the editor pages to the main window.
 * JoinOptionsWindows() loads the store, builds one dialog that is reused for every opening, and
 * passes the options to the shell through TakeOver(), which runs again after the dialog has
 * applied changes. Two editing aids read the same store at each use, so they follow new options
 * without being told: a key filter on the application for auto-correct, and the template action.
 * Both find their word with WordBeforeCaret() and replace it by byte position.
 */
#include "OptionsWindows.h"

#include <QMainWindow>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>

#include "EditorPage.h"
#include "OptionsStore.h"
#include "Prompter.h"
#include "QtMainThread.h"
#include "SPHTMLHelp.h"
#include "dlgOptons.h"
#include "IdeShell.h"
#include "frmMessage.h"
#include "frmProjectSetup.h"

namespace {

// The page's widget may be the editor itself or a container around it; null when there is no page
// or no editor inside.
QsciScintilla* ActiveScintilla(IIdeShell& shell) {
  IEditorPage* page = shell.ActiveEditor();
  if (!page || !page->Widget()) return nullptr;
  if (auto* s = qobject_cast<QsciScintilla*>(page->Widget())) return s;
  return page->Widget()->findChild<QsciScintilla*>();
}

// Bytes from 0x80 up count as word characters, so a multi-byte UTF-8 letter such as C3 A9 is not
// cut in the middle.
bool IsWordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || u >= 0x80;
}

// The word that ends at the caret: its start position and text (bytes).
std::string WordBeforeCaret(QsciScintilla& ed, long& start) {
  // Walks back byte by byte, at most to the start of the line. For "x := teh" with the caret at 8,
  // start becomes 5 and the word is "teh"; after a blank, start equals the caret and the word is
  // empty.
  const long caret = ed.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long lineStart = ed.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                          ed.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret));
  start = caret;
  while (start > lineStart && IsWordByte(static_cast<char>(ed.SendScintilla(QsciScintillaBase::SCI_GETCHARAT, start - 1)))) --start;
  std::string word;
  for (long p = start; p < caret; ++p) word += static_cast<char>(ed.SendScintilla(QsciScintillaBase::SCI_GETCHARAT, p));
  return word;
}

// Auto-correct: a blank, a line break or punctuation typed into an editor page corrects the
// word before the caret when the list holds it.
class TAutoCorrectFilter : public QObject {
public:
  TAutoCorrectFilter(IIdeShell& shell) : QObject(&shell.Window()), shell_(shell) {}
  // Returns false on every path, so the key still reaches the editor and its character lands after
  // the corrected word. It sees the events of all the application's objects, so it drops other
  // events and other widgets before reading any text.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    // Exceptions stop here because they must not pass through Qt's event dispatch.
    try {
      const TOptionsStore& store = IdeOptionsStore();
      if (!(store.Flags() & ofAutoCorrect) || store.Options.AutoCorrect.empty()) return false;
      QsciScintilla* ed = ActiveScintilla(shell_);
      if (!ed || (watched != ed && watched != ed->viewport())) return false;
      const auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // The underscore is punctuation to Qt but part of a word for IsWordByte(), so it does not
      // end one.
      const bool ends = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                        (text.size() == 1 && (text[0].isSpace() || text[0].isPunct()) && text[0] != '_');
      // With a selection the key does something else (Tab shifts the lines, a blank replaces
      // the selection): a correction would take the selection away from it first.
      if (!ends || ed->isReadOnly() || ed->hasSelectedText()) return false;
      long start = 0;
      const std::string word = WordBeforeCaret(*ed, start);
      if (const std::string* to = AutoCorrection(store.Options.AutoCorrect, word)) {
        const long caret = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        // Positions and sizes are in bytes. With "teh" from 5 to 8 and "the" as its correction,
        // the target 5..8 is replaced and the caret goes to 5 + 3 = 8, where the typed key is then
        // inserted.
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, start);
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, caret);
        ed->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(to->size()), to->c_str());
        ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + static_cast<long>(to->size()));
      }
    } catch (...) {
    }
    return false;
  }

private:
  IIdeShell& shell_;
};

QWidget* AlphaTarget(IIdeShell& shell, TAlphaWindow w) {
  QWidget* target = nullptr;
  switch (w) {
    case awProjectSetup: target = shell.ProjectSetup(); break;
    case awMessages: target = shell.Messages(); break;
    case awCodeExplorer: target = shell.Window().findChild<QWidget*>("frmCodeExplorer"); break;
  }
  return target;
}

void SetOpacity(IIdeShell& shell, TAlphaWindow w, double opacity) {
  QWidget* target = AlphaTarget(shell, w);
  if (!target) return;
  // Only a window of its own can be transparent; a docked one follows the main window and
  // takes the value when it floats.
  if (auto* dock = qobject_cast<QDockWidget*>(target->parentWidget())) {
    // The value is kept on the dock and read when it floats, so one connection serves later values
    // too; the second property stops repeated calls from connecting again. Set to 0.6 while
    // docked, the window stays opaque, turns to 0.6 when it floats and back to 1.0 when docked.
    dock->setProperty("kestrelOpacity", opacity);
    if (!dock->property("kestrelOpacityJoined").toBool()) {
      dock->setProperty("kestrelOpacityJoined", true);
      QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [dock](bool floating) {
        dock->setWindowOpacity(floating ? dock->property("kestrelOpacity").toDouble() : 1.0);
      });
    }
    target = dock;
  }
  if (target->isWindow() && target != &shell.Window()) target->setWindowOpacity(opacity);
}

// The options the main window keeps, from the store.
void TakeOver(IIdeShell& shell, const TOptionsStore& store) {
  // Starts from the shell's present options so that fields not set below keep their values.
  TShellOptions options = shell.Options();
  options.Flags = store.Flags();
  options.AutoSaveMinutes = store.Options.AutoSaveMinutes;
  options.SearchPaths = store.Options.SearchPaths;
  // Emptied first, so that slots beyond the store's tools do not keep removed ones.
  options.Tools = {};
  for (size_t i = 0; i < store.Tools.size() && i < options.Tools.size(); ++i) options.Tools[i] = store.Tools[i];
  options.InsertSourceLines = store.Options.InsertSourceLines();
  const TWebAddresses web = LoadWebAddresses(UserSettingsFile("settings.ini"), shell.ExeDir() + "settings.ini");
  options.WebUpdate = web.CheckForUpdate;
  options.WebHome = web.WebPage;
  options.WebForum = web.SupportForums;
  shell.ApplyOptions(options);
  // Counts on the three TAlphaWindow values being 0 to 2 and matching the indexes of
  // AlphaPosition; a further window needs this bound and AlphaTarget() extended.
  for (int i = 0; i < 3; ++i)
    SetOpacity(shell, static_cast<TAlphaWindow>(i),
               AlphaOpacity(store.Options.AlphaEnabled(static_cast<TAlphaWindow>(i)), store.Options.AlphaPosition[i]));
}

// The folders every search path starts with: the library folders and the project's own.
std::vector<std::string> StandardPaths(IIdeShell& shell) {
  return TProjectSession::SearchPathFor(shell.ExeDir(), shell.ProjectInfo().ProjectDir, {}, {});
}

}  // namespace

bool ExpandCodeTemplateInActivePage(IIdeShell& shell) {
  QsciScintilla* ed = ActiveScintilla(shell);
  if (!ed || ed->isReadOnly()) return false;
  long start = 0;
  const std::string word = WordBeforeCaret(*ed, start);
  const TCodeTemplate* t = FindCodeTemplate(IdeOptionsStore().Templates, word);
  if (!t) return false;
  int line = 0, index = 0;
  ed->lineIndexFromPosition(static_cast<int>(start), &line, &index);
  int caret = 0;
  // index is the column where the word starts. The call sets caret to an offset within the
  // expanded text, which is added to start below: start 40 and caret 6 put the cursor at 46.
  const std::string text = ExpandCodeTemplate(*t, index, caret);
  const long end = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  // Groups the replacement into one undo step, which brings the typed word back.
  ed->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, start);
  ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, end);
  ed->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.c_str());
  ed->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
  ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + caret);
  return true;
}

TfrmOptionsDlg* OptionsDialogOf(IIdeShell& shell) { return shell.Window().findChild<TfrmOptionsDlg*>("frmOptionsDlg"); }

void JoinOptionsWindows(IIdeShell& shell) {
  if (!DefaultMainThreadPost()) SetDefaultMainThreadPost(QtMainThreadPost());
  TOptionsStore& store = IdeOptionsStore();
  store.SetFolders(shell.ExeDir());
  store.Load();

  // The main window owns the dialog, so the handlers below can hold plain pointers to it.
  auto* dlg = new TfrmOptionsDlg(store, &shell.Window());
  dlg->ToolAction = [&shell](int row) { return shell.Action(QString("actTool%1").arg(row + 1)); };
  dlg->OnAlpha = [&shell](TAlphaWindow w, double opacity) { SetOpacity(shell, w, opacity); };
  dlg->IsDocked = [&shell](TAlphaWindow w) {
    QWidget* target = AlphaTarget(shell, w);
    auto* dock = target ? qobject_cast<QDockWidget*>(target->parentWidget()) : nullptr;
    return dock && !dock->isFloating();
  };
  dlg->OnHelp = [](const QString& keyword) {
    if (keyword.isEmpty())
      HelpService().ShowContents();
    else
      HelpService().ShowKeyword(keyword);
  };
  TakeOver(shell, store);
  // The pages and highlighters take the options just read.
  store.NotifyApplied();

  auto* templates = new QAction("Code Template", &shell.Window());
  templates->setObjectName("actCodeTemplate");
  templates->setShortcut(QKeySequence("Ctrl+J"));
  templates->setShortcutContext(Qt::WindowShortcut);
  shell.Window().addAction(templates);
  QObject::connect(templates, &QAction::triggered, &shell.Window(), [&shell] {
    try {
      ExpandCodeTemplateInActivePage(shell);
    } catch (...) {
    }
  });
  // Installed on the application, so editors opened later are covered without registering each
  // one.
  qApp->installEventFilter(new TAutoCorrectFilter(shell));

  shell.SetActionHandler("actOptions", [&shell, dlg] {
    TOptionsStore& s = IdeOptionsStore();
    dlg->SetTemplates(s.Templates);
    dlg->SetSearchPaths(shell.ProjectInfo().SearchPath);
    dlg->StandardSearchPaths = StandardPaths(shell);
    // The dialog object outlives each showing, so a value from an earlier project has to be
    // cleared when no project is open.
    dlg->KeptSearchPaths.reset();
    if (!shell.ProjectInfo().ProjectFile.empty()) dlg->KeptSearchPaths = s.Options.SearchPaths;
    dlg->PrepareShow();
    dlg->exec();
    // The dialog's own flag decides, not the result of exec(); it is cleared at the end so that
    // the next showing starts without it.
    if (!dlg->Applied()) return;
    s.Options = dlg->Options();
    // Templates come from the file rather than from the dialog, so the dialog must have written it
    // by now.
    s.Templates = LoadCodeTemplates(s.ReadFile("AutoComplete.act"));
    s.Tools = dlg->Tools();
    const std::vector<std::string> rows = dlg->SearchPaths();
    // Comes before the project's rows are handed over, since it passes on the store's own search
    // paths. The listeners are told last, when the store and the shell are both up to date.
    TakeOver(shell, s);
    // The project's search path is the dialog's list (a removed row is gone).
    shell.Session().OnSearchPathEdited(rows);
    s.NotifyApplied();
    dlg->ClearApplied();
  });
}
