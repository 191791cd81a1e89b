// The editor pages, the code explorer and the code assistant join the main window here.
#include <QMainWindow>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "BuildDriver.h"
#include "OptionsStore.h"
#include "Prompter.h"
#include "SPHTMLHelp.h"
#include "IdeShell.h"
#include "unCodeEditor.h"
#include "unCodeExplorer.h"

namespace {

TfrmCodeEditor* ActiveCodeEditor(IIdeShell& shell) { return dynamic_cast<TfrmCodeEditor*>(shell.ActiveEditor()); }

}  // namespace

EditorPageFactory CodeEditorPageFactory(IIdeShell& shell) {
  return [&shell](QWidget* parent) -> std::unique_ptr<IEditorPage> {
    auto page = std::make_unique<TfrmCodeEditor>(parent, &shell);
    page->TakeOptions(IdeOptionsStore().Options.Editor, IdeSchemeHighlighters());
    page->Assistant().SymbolTable = [&shell] { return shell.Driver().FrontEnd().SymbolTable(); };
    page->Assistant().FindInSearchPath = [&shell](const std::string& file) {
      const std::string path = shell.ProjectInfo().FindInSearchPath(file);
      return !path.empty() && QFileInfo::exists(QString::fromStdString(path)) ? path : std::string();
    };
    page->Assistant().OpenFileAt = [&shell](const QString& path) {
      shell.OpenFile(path);
      return ActiveCodeEditor(shell);
    };
    return page;
  };
}

void JoinEditorWindows(IIdeShell& shell) {
  shell.SetEditorPageFactory(CodeEditorPageFactory(shell));
  // The colour scheme and the editor settings reach every open page now and after every
  // applied options dialog; new pages take them from the factory.
  auto restyle = [&shell] {
    const TOptionsStore& store = IdeOptionsStore();
    IdeSchemeHighlighters().Load(store);
    for (int i = 0; i < shell.PageCount(); ++i)
      if (auto* page = dynamic_cast<TfrmCodeEditor*>(shell.Page(i))) page->TakeOptions(store.Options.Editor, IdeSchemeHighlighters());
  };
  restyle();
  const int listener = IdeOptionsStore().Subscribe([restyle] {
    try {
      restyle();
    } catch (...) {
    }
  });
  QObject::connect(&shell.Window(), &QObject::destroyed, [listener] { IdeOptionsStore().Unsubscribe(listener); });
  auto* explorer = new TfrmCodeExplorer(QString::fromStdString(shell.ExeDir()), &shell.Window());
  shell.AddDockWindow(explorer, Qt::LeftDockWidgetArea, shell.Action("actViewCodeExplorer"));
  QObject::connect(&shell.Events(), &TShellEvents::ActivePageChanged, explorer, [&shell, explorer] {
    TfrmCodeEditor* page = ActiveCodeEditor(shell);
    explorer->ShowCodeTree(page ? page->CodeTree().TreeView1 : nullptr);
  });
  explorer->OnFindInCode = [&shell] {
    if (TfrmCodeEditor* page = ActiveCodeEditor(shell)) page->CodeTree().GotoTreeElement();
  };
  // A built-in picked in the explorer is looked up at once; the help button asks for the
  // keyword of what has the focus.
  explorer->OnHelp = [&shell](const QString& keyword) {
    if (!keyword.isEmpty()) HelpService().ShowKeyword(keyword);
    else if (QAction* help = shell.Action("actHelp")) help->trigger();
  };
  shell.SetActionHandler("actFindDeclaration", [&shell] {
    if (TfrmCodeEditor* page = ActiveCodeEditor(shell)) page->Assistant().FindDeclaration();
  });
  shell.SetActionEnabledRule("actFindDeclaration", [&shell] { return shell.PageCount() > 0; });
  // Code To HTML writes the file with the extension ".html" in place of its own ("blink.apas"
  // gives "blink.html") beside it and opens it; an unnamed page has no place to write to.
  shell.SetActionHandler("actCodeToHTML", [&shell] {
    TfrmCodeEditor* page = ActiveCodeEditor(shell);
    if (!page || page->FileName().isEmpty()) return;
    const QFileInfo source(page->FileName());
    const QString target = source.dir().filePath(source.completeBaseName() + ".html");
    if (!page->ExportHtml(target)) {
      Prompter().Error(page->LastError());
      return;
    }
    if (QFileInfo::exists(target)) shell.OpenFile(target);
  });
  shell.SetActionEnabledRule("actCodeToHTML", [&shell] {
    TfrmCodeEditor* page = ActiveCodeEditor(shell);
    return page && !page->FileName().isEmpty();
  });
}
