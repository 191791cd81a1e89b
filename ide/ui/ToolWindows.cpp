#include "ToolWindows.h"

#include "DlgGotoLn.h"
#include "EditorPage.h"
#include "aboutfrm.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "frmProcList.h"
#include "PascalParser30.h"
#include "TextLines.h"
#include <QMainWindow>
#include <QDockWidget>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPointer>
#include "IdeShell.h"
#include "frmRecursiveBuild.h"
#include "frmStatistics.h"
#include "frmTerminal.h"
#include "seg7display.h"
#include "unSFR.h"
#include "WindowFocus.h"

void JoinToolWindows(IIdeShell& shell) {
  auto* convertor = new TfrmConvertor(&shell.Window());
  auto* ascii = new TfrmAscii(&shell.Window());
  auto* seg7 = new TOK7seg(&shell.Window());
  auto* gotoLine = new TfrmGotoLine(&shell.Window());
  auto* statistics = new TfrmStatistics(&shell.Window());
  auto* about = new TAboutF(&shell.Window());
  auto* batch = new TfrmRecursiveBuild(shell, &shell.Window());
  // Created and kept, never shown: the SFR command is always disabled.
  new TfrmSFR(&shell.Window());
  new TfrmTime(&shell.Window());
  shell.SetActionHandler("actRecursiveBuild", [batch] { batch->exec(); });
  // Procedures List: the routines of the active page's text, parsed when the list opens.
  auto* procs = new TfrmProcsList(&shell.Window());
  shell.AddToggledWindow(procs, shell.Action("actFrmList"));
  shell.SetActionHandler("actFrmList", [&shell, procs] {
    IEditorPage* e = shell.ActiveEditor();
    if (!e) return;
    if (procs->isVisible()) {
      procs->close();
      return;
    }
    TPascalParser30 parser;
    parser.SourceStream = e->Text().replace("\r\n", "\n").replace("\n", "\r\n").toStdString();
    parser.Parse();
    std::vector<tooltexts::ProcEntry> entries;
    const TElementList& list = parser.ElementList();
    // The main element (the program or unit itself) comes first, as the code explorer's tree
    // shows it: a program without routines still lists its main block.
    for (std::size_t i = 0; i < list.Count(); ++i) entries.push_back({list[i]->Name, list[i]->Line});
    QWidget* widget = e->Widget();
    procs->SetElements(std::move(entries), widget, [&shell, widget](int line) {
      for (int i = 0; i < shell.PageCount(); ++i)
        if (shell.Page(i)->Widget() == widget) {
          shell.SetActivePage(i);
          shell.Page(i)->GotoLineColumn(line, 1);
          shell.FocusActivePage();
        }
    });
    // The list takes the typing that filters it: Ctrl+L hands it the keyboard.
    BringUpWindow(procs, procs->List());
  });
  auto* terminal = new TfrmTerminal(&shell.Window());
  // The terminal and the converter take typing: their commands hand them the keyboard.
  shell.SetActionHandler("actTerminal", [terminal] { BringUpWindow(terminal, terminal->SendEdit); });
  // The converter docks; its command shows and hides the dock and keeps the check mark.
  QAction* convert = shell.Action("actConvert");
  QDockWidget* convertDock = shell.AddDockWindow(convertor, Qt::RightDockWidgetArea, convert);
  convertDock->hide();
  QObject::connect(convert, &QAction::triggered, convertDock, [convertDock, convertor](bool on) {
    if (on) BringUpDock(convertDock, convertor->Box(0));
  });
  shell.AddToggledWindow(ascii, shell.Action("actAsciiChart"));
  shell.SetActionHandler("actAsciiChart", [ascii] {
    if (ascii->isVisible())
      ascii->close();
    else
      BringUpWindow(ascii);
  });
  shell.SetActionHandler("act7Seg", [seg7] { seg7->exec(); });
  shell.SetActionHandler("actAbout", [about] { about->exec(); });
  shell.SetActionHandler("actGotoLine", [&shell, gotoLine] {
    if (!shell.ActiveEditor()) return;
    gotoLine->SetLineCount(int(platform::CountLineBreaks(shell.ActiveEditor()->Text().toStdString())) + 1);
    if (gotoLine->exec() == QDialog::Accepted && gotoLine->Result() > 0)
      if (IEditorPage* page = shell.ActiveEditor()) page->GotoLineColumn(gotoLine->Result(), 1);
    shell.FocusActivePage();
  });
  shell.SetActionHandler("actViewStatistics", [&shell, statistics] {
    statistics->SetDbgFile(shell.ProjectInfo().DbgFile);
    statistics->SetDeviceName(shell.ProjectInfo().DeviceName);
    statistics->exec();
  });
}
