#include "ToolWindows.h"

#include "DlgGotoLn.h"
#include "EditorPage.h"
#include "aboutfrm.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "frmProcList.h"
#include "PascalParser30.h"
#include <QDockWidget>
#include <QPointer>
#include "frmMain.h"
#include "frmRecursiveBuild.h"
#include "frmStatistics.h"
#include "frmTerminal.h"
#include "seg7display.h"
#include "unSFR.h"

void JoinToolWindows(TfrmMain& main) {
  auto* convertor = new TfrmConvertor(&main);
  auto* ascii = new TfrmAscii(&main);
  auto* seg7 = new TOK7seg(&main);
  auto* gotoLine = new TfrmGotoLine(&main);
  auto* statistics = new TfrmStatistics(&main);
  auto* about = new TAboutF(&main);
  auto* batch = new TfrmRecursiveBuild(main, &main);
  // Created and kept, never shown: the SFR command is always disabled.
  new TfrmSFR(&main);
  new TfrmTime(&main);
  main.SetActionHandler("actRecursiveBuild", [batch] { batch->exec(); });
  // Procedures List: the routines of the active page's text, parsed when the list opens.
  auto* procs = new TfrmProcsList(&main);
  main.AddToggledWindow(procs, main.Action("actFrmList"));
  main.SetActionHandler("actFrmList", [&main, procs] {
    IEditorPage* e = main.ActiveEditor();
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
    for (std::size_t i = 1; i < list.Count(); ++i) entries.push_back({list[i]->Name, list[i]->Line});
    QWidget* widget = e->Widget();
    procs->SetElements(std::move(entries), widget, [&main, widget](int line) {
      for (int i = 0; i < main.PageCount(); ++i)
        if (main.Page(i)->Widget() == widget) {
          main.SetActivePage(i);
          main.Page(i)->GotoLineColumn(line, 1);
          widget->setFocus();
        }
    });
    procs->show();
    procs->raise();
  });
  auto* terminal = new TfrmTerminal(&main);
  main.SetActionHandler("actTerminal", [terminal] {
    terminal->show();
    terminal->raise();
  });
  // The converter docks; its command shows and hides the dock and keeps the check mark.
  main.AddDockWindow(convertor, Qt::RightDockWidgetArea, main.Action("actConvert"))->hide();
  main.AddToggledWindow(ascii, main.Action("actAsciiChart"));
  main.SetActionHandler("actAsciiChart", [ascii] { ascii->setVisible(!ascii->isVisible()); });
  main.SetActionHandler("act7Seg", [seg7] { seg7->exec(); });
  main.SetActionHandler("actAbout", [about] { about->exec(); });
  main.SetActionHandler("actGotoLine", [&main, gotoLine] {
    if (!main.ActiveEditor()) return;
    gotoLine->SetLineCount(int(main.ActiveEditor()->Text().count('\n')) + 1);
    if (gotoLine->exec() == QDialog::Accepted && gotoLine->Result() > 0)
      if (IEditorPage* page = main.ActiveEditor()) page->GotoLineColumn(gotoLine->Result(), 1);
  });
  main.SetActionHandler("actViewStatistics", [&main, statistics] {
    statistics->SetDbgFile(main.ProjectInfo().DbgFile);
    statistics->SetDeviceName(main.ProjectInfo().DeviceName);
    statistics->exec();
  });
}
