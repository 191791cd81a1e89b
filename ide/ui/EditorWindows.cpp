// The editor pages, the code explorer and the code assistant join the main window here.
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
#include "frmMain.h"
#include "unCodeEditor.h"
#include "unCodeExplorer.h"

namespace {

TfrmCodeEditor* ActiveCodeEditor(TfrmMain& main) { return dynamic_cast<TfrmCodeEditor*>(main.ActiveEditor()); }

}  // namespace

EditorPageFactory CodeEditorPageFactory(TfrmMain& main) {
  return [&main](QWidget* parent) -> std::unique_ptr<IEditorPage> {
    auto page = std::make_unique<TfrmCodeEditor>(parent, &main);
    page->TakeOptions(IdeOptionsStore().Options.Editor, IdeSchemeHighlighters());
    page->SymbolTable = [&main] { return main.Driver().FrontEnd().SymbolTable(); };
    page->FindInSearchPath = [&main](const std::string& file) {
      const std::string path = main.ProjectInfo().FindInSearchPath(file);
      return !path.empty() && QFileInfo::exists(QString::fromStdString(path)) ? path : std::string();
    };
    page->OpenFileAt = [&main](const QString& path) {
      main.OpenFile(path);
      return ActiveCodeEditor(main);
    };
    return page;
  };
}

void JoinEditorWindows(TfrmMain& main) {
  main.SetEditorPageFactory(CodeEditorPageFactory(main));
  // The colour scheme and the editor settings reach every open page now and after every
  // applied options dialog; new pages take them from the factory.
  auto restyle = [&main] {
    const TOptionsStore& store = IdeOptionsStore();
    IdeSchemeHighlighters().Load(store);
    for (int i = 0; i < main.PageCount(); ++i)
      if (auto* page = dynamic_cast<TfrmCodeEditor*>(main.Page(i))) page->TakeOptions(store.Options.Editor, IdeSchemeHighlighters());
  };
  restyle();
  const int listener = IdeOptionsStore().Subscribe([restyle] {
    try {
      restyle();
    } catch (...) {
    }
  });
  QObject::connect(&main, &QObject::destroyed, [listener] { IdeOptionsStore().Unsubscribe(listener); });
  auto* explorer = new TfrmCodeExplorer(QString::fromStdString(main.ExeDir()), &main);
  main.AddDockWindow(explorer, Qt::LeftDockWidgetArea, main.Action("actViewCodeExplorer"));
  QObject::connect(&main, &TfrmMain::ActivePageChanged, explorer, [&main, explorer] {
    TfrmCodeEditor* page = ActiveCodeEditor(main);
    explorer->ShowCodeTree(page ? page->TreeView1 : nullptr);
  });
  explorer->OnFindInCode = [&main] {
    if (TfrmCodeEditor* page = ActiveCodeEditor(main)) page->GotoTreeElement();
  };
  // A built-in picked in the explorer is looked up at once; the help button asks for the
  // keyword of what has the focus.
  explorer->OnHelp = [&main](const QString& keyword) {
    if (!keyword.isEmpty()) HelpService().ShowKeyword(keyword);
    else if (QAction* help = main.Action("actHelp")) help->trigger();
  };
  main.SetActionHandler("actFindDeclaration", [&main] {
    if (TfrmCodeEditor* page = ActiveCodeEditor(main)) page->FindDeclaration();
  });
  main.SetActionEnabledRule("actFindDeclaration", [&main] { return main.PageCount() > 0; });
  // Code To HTML writes the file with the extension ".html" in place of its own ("blink.apas"
  // gives "blink.html") beside it and opens it; an unnamed page has no place to write to.
  main.SetActionHandler("actCodeToHTML", [&main] {
    TfrmCodeEditor* page = ActiveCodeEditor(main);
    if (!page || page->FileName().isEmpty()) return;
    const QFileInfo source(page->FileName());
    const QString target = source.dir().filePath(source.completeBaseName() + ".html");
    if (!page->ExportHtml(target)) {
      Prompter().Error(page->LastError());
      return;
    }
    if (QFileInfo::exists(target)) main.OpenFile(target);
  });
  main.SetActionEnabledRule("actCodeToHTML", [&main] {
    TfrmCodeEditor* page = ActiveCodeEditor(main);
    return page && !page->FileName().isEmpty();
  });
}
