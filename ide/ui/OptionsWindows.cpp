#include "OptionsWindows.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>

#include "EditorPage.h"
#include "OptionsStore.h"
#include "Paths.h"
#include "Prompter.h"
#include "QtMainThread.h"
#include "SPHTMLHelp.h"
#include "dlgOptons.h"
#include "frmMain.h"
#include "frmMessage.h"
#include "frmProjectSetup.h"

namespace {

QsciScintilla* ActiveScintilla(TfrmMain& main) {
  IEditorPage* page = main.ActiveEditor();
  if (!page || !page->Widget()) return nullptr;
  if (auto* s = qobject_cast<QsciScintilla*>(page->Widget())) return s;
  return page->Widget()->findChild<QsciScintilla*>();
}

bool IsWordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || u >= 0x80;
}

// The word that ends at the caret: its start position and text (bytes).
std::string WordBeforeCaret(QsciScintilla& ed, long& start) {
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
  TAutoCorrectFilter(TfrmMain& main) : QObject(&main), main_(main) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    try {
      const TOptionsStore& store = IdeOptionsStore();
      if (!(store.Flags() & ofAutoCorrect) || store.Options.AutoCorrect.empty()) return false;
      QsciScintilla* ed = ActiveScintilla(main_);
      if (!ed || (watched != ed && watched != ed->viewport())) return false;
      const auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      const bool ends = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                        (text.size() == 1 && (text[0].isSpace() || text[0].isPunct()) && text[0] != '_');
      if (!ends || ed->isReadOnly()) return false;
      long start = 0;
      const std::string word = WordBeforeCaret(*ed, start);
      if (const std::string* to = AutoCorrection(store.Options.AutoCorrect, word)) {
        const long caret = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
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
  TfrmMain& main_;
};

QWidget* AlphaTarget(TfrmMain& main, TAlphaWindow w) {
  QWidget* target = nullptr;
  switch (w) {
    case awProjectSetup: target = main.ProjectSetup(); break;
    case awMessages: target = main.Messages(); break;
    case awCodeExplorer: target = main.findChild<QWidget*>("frmCodeExplorer"); break;
  }
  return target;
}

void SetOpacity(TfrmMain& main, TAlphaWindow w, double opacity) {
  QWidget* target = AlphaTarget(main, w);
  if (!target) return;
  // Only a window of its own can be transparent; a docked one follows the main window and
  // takes the value when it floats.
  if (auto* dock = qobject_cast<QDockWidget*>(target->parentWidget())) {
    dock->setProperty("kestrelOpacity", opacity);
    if (!dock->property("kestrelOpacityJoined").toBool()) {
      dock->setProperty("kestrelOpacityJoined", true);
      QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [dock](bool floating) {
        dock->setWindowOpacity(floating ? dock->property("kestrelOpacity").toDouble() : 1.0);
      });
    }
    target = dock;
  }
  if (target->isWindow() && target != &main) target->setWindowOpacity(opacity);
}

// The options the main window keeps, from the store.
void TakeOver(TfrmMain& main, const TOptionsStore& store) {
  TShellOptions shell = main.Options();
  shell.Flags = store.Flags();
  shell.AutoSaveMinutes = store.Options.AutoSaveMinutes;
  shell.SearchPaths = store.Options.SearchPaths;
  shell.Tools = {};
  for (size_t i = 0; i < store.Tools.size() && i < shell.Tools.size(); ++i) shell.Tools[i] = store.Tools[i];
  shell.InsertSourceLines = store.Options.InsertSourceLines();
  const TWebAddresses web = LoadWebAddresses(UserSettingsFile("settings.ini"), main.ExeDir() + "settings.ini");
  shell.WebUpdate = web.CheckForUpdate;
  shell.WebHome = web.WebPage;
  shell.WebForum = web.SupportForums;
  main.ApplyOptions(shell);
  for (int i = 0; i < 3; ++i)
    SetOpacity(main, static_cast<TAlphaWindow>(i),
               AlphaOpacity(store.Options.AlphaEnabled(static_cast<TAlphaWindow>(i)), store.Options.AlphaPosition[i]));
}

std::vector<std::string> StandardPaths(TfrmMain& main) {
  std::vector<std::string> out = {main.ExeDir() + "Defs/", main.ExeDir() + "Uses/"};
  if (!main.ProjectInfo().ProjectDir.empty()) out.push_back(main.ProjectInfo().ProjectDir);
  return out;
}

}  // namespace

bool ExpandCodeTemplateInActivePage(TfrmMain& main) {
  QsciScintilla* ed = ActiveScintilla(main);
  if (!ed || ed->isReadOnly()) return false;
  long start = 0;
  const std::string word = WordBeforeCaret(*ed, start);
  const TCodeTemplate* t = FindCodeTemplate(IdeOptionsStore().Templates, word);
  if (!t) return false;
  int line = 0, index = 0;
  ed->lineIndexFromPosition(static_cast<int>(start), &line, &index);
  int caret = 0;
  const std::string text = ExpandCodeTemplate(*t, index, caret);
  const long end = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  ed->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, start);
  ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, end);
  ed->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.c_str());
  ed->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
  ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + caret);
  return true;
}

TfrmOptionsDlg* OptionsDialogOf(TfrmMain& main) { return main.findChild<TfrmOptionsDlg*>("frmOptionsDlg"); }

void JoinOptionsWindows(TfrmMain& main) {
  if (!DefaultMainThreadPost()) SetDefaultMainThreadPost(QtMainThreadPost());
  TOptionsStore& store = IdeOptionsStore();
  store.SetFolders(main.ExeDir());
  store.Load();

  auto* dlg = new TfrmOptionsDlg(store, &main);
  dlg->ToolAction = [&main](int row) { return main.Action(QString("actTool%1").arg(row + 1)); };
  dlg->OnAlpha = [&main](TAlphaWindow w, double opacity) { SetOpacity(main, w, opacity); };
  dlg->IsDocked = [&main](TAlphaWindow w) {
    QWidget* target = AlphaTarget(main, w);
    auto* dock = target ? qobject_cast<QDockWidget*>(target->parentWidget()) : nullptr;
    return dock && !dock->isFloating();
  };
  dlg->OnHelp = [](const QString& keyword) {
    if (keyword.isEmpty())
      HelpService().ShowContents();
    else
      HelpService().ShowKeyword(keyword);
  };
  TakeOver(main, store);
  // The pages and highlighters take the options just read.
  store.NotifyApplied();

  auto* templates = new QAction("Code Template", &main);
  templates->setObjectName("actCodeTemplate");
  templates->setShortcut(QKeySequence("Ctrl+J"));
  templates->setShortcutContext(Qt::WindowShortcut);
  main.addAction(templates);
  QObject::connect(templates, &QAction::triggered, &main, [&main] {
    try {
      ExpandCodeTemplateInActivePage(main);
    } catch (...) {
    }
  });
  qApp->installEventFilter(new TAutoCorrectFilter(main));

  main.SetActionHandler("actOptions", [&main, dlg] {
    TOptionsStore& s = IdeOptionsStore();
    dlg->SetTemplates(s.Templates);
    dlg->SetSearchPaths(main.ProjectInfo().SearchPath);
    dlg->StandardSearchPaths = StandardPaths(main);
    dlg->PrepareShow();
    dlg->exec();
    if (!dlg->Applied()) return;
    s.Options = dlg->Options();
    s.Templates = LoadCodeTemplates(s.ReadFile("AutoComplete.act"));
    s.Tools = dlg->Tools();
    const std::vector<std::string> rows = dlg->SearchPaths();
    TakeOver(main, s);
    // The project's search path is the dialog's list: its folder and the library folders
    // first, then every row (a removed row is gone).
    TProjectInfo& project = main.ProjectInfo();
    project.SearchPath.clear();
    if (!project.ProjectDir.empty()) project.AddSearchPath(project.ProjectDir);
    project.AddSearchPath(main.ExeDir() + "Defs/");
    project.AddSearchPath(main.ExeDir() + "Uses/");
    for (const std::string& p : rows) project.AddSearchPath(platform::IncludeTrailingSeparator(p));
    if (!rows.empty() && !project.ProjectFile.empty()) project.Modified = true;
    s.NotifyApplied();
    dlg->ClearApplied();
  });
}
