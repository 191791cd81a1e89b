// Shots of the code editor page and the code explorer.
#include <QApplication>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "CompletionPopup.h"
#include "OptionsStore.h"
#include "RenderRegistry.h"
#include "unCodeEditor.h"
#include "unCodeExplorer.h"

namespace {

// Sets up code editor pages, the code explorer and the completion list around one sample program.
// The line numbers in the shots count from 1 in this text, so a line added or removed here shifts
// the marks and caret positions below. A page parses its text in the background, so shots that
// depend on the result call Settle after SetText and before they use the tree or ask for
// completions.
const char* kSample =
    "program blink;\n"
    "{ Toggles PORTB.0 every half second }\n"
    "uses delays;\n"
    "const HalfPeriod = 500;\n"
    "var counter: byte;\n"
    "    led: boolean;\n"
    "\n"
    "procedure Toggle(var state: boolean);\n"
    "begin\n"
    "  state := not state;\n"
    "  if state then SetBit(PORTB, 0) else ClearBit(PORTB, 0);\n"
    "end;\n"
    "\n"
    "function Twice(x: byte): word;\n"
    "begin\n"
    "  Twice := x * 2;   // doubled\n"
    "end;\n"
    "\n"
    "begin\n"
    "  counter := $00;\n"
    "  repeat\n"
    "    Toggle(led);\n"
    "    Delay_ms(HalfPeriod);\n"
    "    asm\n"
    "      nop\n"
    "    end;\n"
    "    inc(counter);\n"
    "  until counter = %11111111;\n"
    "end.\n";

void Settle(TfrmCodeEditor* page) {
  // Calls the timer's handler directly instead of waiting for it to fire, then polls until no
  // parse is running and a parser exists. It gives up after 200 waits of 10 ms, about two seconds,
  // so a stuck parse gives a poorer picture and not a hang.
  page->CodeTree().Timer1Timer();
  for (int i = 0; i < 200 && (page->CodeTree().ParseRunning() || !page->Parser()); ++i) QTest::qWait(10);
}

}  // namespace

KESTREL_SHOT("frmCodeEditor") {
  auto* page = new TfrmCodeEditor(nullptr);
  page->resize(760, 520);
  page->SetText(kSample);
  page->Marks().ExecutableLines.AddMark(10, 0);
  page->Marks().ExecutableLines.AddMark(11, 0);
  page->Marks().ExecutableLines.AddMark(22, 0);
  page->Marks().ExecutableLines.AddMark(23, 0);
  page->Marks().Breakpoints.AddMark(23, 1);
  page->Marks().Breakpoints.AddMark(7, 1);
  page->SetExecutionLine(22);
  page->SetErrorLine(16);
  page->show();
  Settle(page);
  page->GotoLineColumn(9, 1);  // on "begin": its "end" is marked too
  page->Marks().RefreshMarks();
  QTest::qWait(50);
  return page;
}

// The page in the shipped dark scheme, as the options hand it over.
KESTREL_SHOT("frmCodeEditor-vessa") {
  // Static so that the scheme handed to the page outlives this body; the page is drawn after it
  // returns.
  static TOptionsStore store;
  static TSchemeHighlighters scheme;
  store.SetFolders(std::string(KESTREL_SOURCE_DIR) + "/ide/shipped/", ShotContext().scratch.toStdString());
  store.Options.ColorScheme = "vessa";
  scheme.Load(store);
  auto* page = new TfrmCodeEditor(nullptr);
  page->resize(760, 520);
  page->TakeOptions(store.Options.Editor, scheme);
  page->SetText(kSample);
  page->Marks().ExecutableLines.AddMark(10, 0);
  page->Marks().Breakpoints.AddMark(23, 1);
  page->show();
  Settle(page);
  page->GotoLineColumn(9, 1);
  page->Marks().RefreshMarks();
  QTest::qWait(50);
  return page;
}

KESTREL_SHOT("frmCodeEditor-asm") {
  auto* page = new TfrmCodeEditor(nullptr);
  page->resize(640, 300);
  page->UseAssemblyHighlighter();
  page->SetText("main:\n  ldi r16, $FF      ; all outputs\n  out DDRB, r16\nmain_L_0:\n  rcall Toggle\n  rjmp main_L_0\n^ end of the routine\nL_end_main:\n  ret\n");
  page->SetReadOnly(true);
  return page;
}

KESTREL_SHOT("frmCodeExplorer") {
  auto* page = new TfrmCodeEditor(nullptr);
  page->SetText(kSample);
  Settle(page);
  auto* explorer = new TfrmCodeExplorer(QCoreApplication::applicationDirPath());
  explorer->resize(280, 460);
  explorer->ShowCodeTree(page->CodeTree().TreeView1);
  page->CodeTree().TreeView1->expandAll();
  // As a child, the page is deleted together with the explorer, the only widget the tool gets.
  // Hiding it keeps it out of the picture.
  page->setParent(explorer);
  page->hide();
  return explorer;
}

KESTREL_SHOT("frmCodeExplorer-keyboard") {
  auto* explorer = new TfrmCodeExplorer(QCoreApplication::applicationDirPath());
  explorer->resize(300, 460);
  explorer->PageControl1->setCurrentIndex(2);
  return explorer;
}

KESTREL_SHOT("SynCompletionProposal1") {
  auto* page = new TfrmCodeEditor(nullptr);
  page->resize(700, 420);
  page->SetText(kSample);
  page->show();
  Settle(page);
  page->GotoLineColumn(10, 3);
  page->Assistant().ShowCompletion();
  return page->Assistant().CompletionPopup();
}
