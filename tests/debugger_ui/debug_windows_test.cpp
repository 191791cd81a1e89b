// The RAM, register, clock, history and breakpoint windows on a small simulated program.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableView>
#include <QTreeWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>

#include <QAbstractItemView>
#include <QTemporaryDir>
#include <tuple>
#include <QTimer>

#include "IniFile.h"
#include "QtTestMain.h"
#include "ScriptedPrompter.h"
#include "SelectionContrast.h"
#include "unIntermObj.h"
#include "unEditWatch.h"
#include "unWatchValues.h"
#include "unAVRSimulator.h"
#include "unEditRegisters.h"
#include "unHistory.h"
#include "OptionsStore.h"
#include "SynHighlighterAvrAsm.h"
#include "SynLexerAdapter.h"
#include <Qsci/qsciscintilla.h>
#include "unViewBreakPoints.h"
#include "unWatchClock.h"
#include "unWatchRAM.h"

namespace {

// The reset jump, ldi r24,0x2A, then a line of nops. Reset runs the record at address 0 and
// then clears memory, so the first instruction of the program must not stand there.
std::vector<TProgramRecord> Program(int length) {
  std::vector<TProgramRecord> recs;
  for (int a = 0; a < length; ++a) {
    TProgramRecord r;
    r.Kind = 210;
    r.Address = a;
    r.Line = a + 1;
    r.FileIndex = 0;
    r.OpcodeValid = true;
    if (a == 0) {
      r.Number = 29;  // RJMP .+0, the reset vector
      r.Word1 = 0xC000;
    } else if (a == 1) {
      r.Number = 69;  // LDI
      r.Word1 = uint16_t(0xE000 | (0x2A & 0xF0) << 4 | (24 - 16) << 4 | (0x2A & 15));
    } else {
      r.Number = 134;  // NOP
      r.Word1 = 0;
    }
    recs.push_back(r);
  }
  return recs;
}

// A one-byte global of the program, as the debug information lists it.
void AddByteVariable(TVarStringList& vars, const char* name, const char* decorated, int address) {
  auto w = std::make_unique<TWatchClass>();
  w->Name = name;
  w->DecoratedName = decorated;
  w->Address = w->DisplayAddress = address;
  w->Size = 1;
  vars.Add(decorated, std::move(w));
}

}  // namespace

class DebugWindowsTest : public QObject {
  Q_OBJECT
private slots:
  void ramGridShowsEditsAndMarks() {
    TAVRSimulator sim;
    TfrmWatchRAM w;
    w.SetSimulator(&sim);
    std::vector<std::pair<int, int>> edited;
    w.SetOnRamEdited([&](int a, int v) { edited.emplace_back(a, v); });
    TRamModel* m = w.GridModel();
    QCOMPARE(m->rowCount(), 2048);
    QCOMPARE(m->headerData(2047, Qt::Vertical, Qt::DisplayRole).toString(), QString("7FF0"));
    QCOMPARE(m->headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), QString("ASCII"));
    for (int i = 0; i < 16; ++i) sim.Data[size_t(i)] = 0x41;
    QCOMPARE(m->data(m->index(0, 16), Qt::DisplayRole).toString(), QString(" A A A A A A A A A A A A A A A A"));
    QVERIFY(m->setData(m->index(1, 0), "7f", Qt::EditRole));
    QCOMPARE(int(sim.Data[0x10]), 0x7F);
    QCOMPARE(m->data(m->index(1, 0), Qt::DisplayRole).toString(), QString("7F"));
    QVERIFY(!m->setData(m->index(1, 0), "7F", Qt::EditRole));
    QCOMPARE(edited.size(), size_t(1));
    QCOMPARE(edited[0].second, 127);
    QVERIFY(m->setData(m->index(1, 1), "1FF", Qt::EditRole));
    QCOMPARE(int(sim.Data[0x11]), 0xFF);
    QCOMPARE(edited.back().second, 511);
    sim.Changed[0x10] = 2;
    QCOMPARE(m->data(m->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // A byte above 127 shows as its Windows-1252 character.
    sim.Data[0x20] = 0x80;
    QVERIFY(m->data(m->index(2, 16), Qt::DisplayRole).toString().startsWith(QString(" ") + QChar(0x20AC)));
    w.BeginRun();
    QVERIFY(!m->data(m->index(1, 0), Qt::DisplayRole).isValid());
    w.EndRun();
  }

  // A row of control names reads whole in the ASCII column; a text that does not fit shows
  // "." or "..." (never a text cut short), as when the user narrows the column.
  void ramGridFitsControlNamesAndMarksWhatDoesNotFit() {
    TAVRSimulator sim;
    for (int i = 0; i < 16; ++i) sim.Data[size_t(0x40 + i)] = uint8_t(i + 1);
    TfrmWatchRAM w;
    w.SetSimulator(&sim);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QModelIndex ascii = w.GridModel()->index(4, 16);
    const QString text = ascii.data().toString();
    QVERIFY(text.startsWith(" <SOH> <STX>"));
    const QFontMetrics fm(w.Grid()->font());
    QVERIFY(w.Grid()->columnWidth(16) >= fm.horizontalAdvance(text));
    QCOMPARE(RamCellShownText(text, true, fm, w.Grid()->columnWidth(16) - 6), text);
    struct Case {
      QString text;
      bool ascii;
      int width;
      QString shown;
    } cases[] = {{"FF", false, 40, "FF"}, {"FF", false, 3, "."}, {text, true, 60, "..."}, {" A B", true, 200, " A B"}};
    for (const Case& c : cases) QCOMPARE(RamCellShownText(c.text, c.ascii, fm, c.width), c.shown);
    // A column narrowed by the user stays narrow until a wider row appears.
    w.Grid()->horizontalHeader()->resizeSection(16, 80);
    w.Repaint();
    QCOMPARE(w.Grid()->columnWidth(16), 80);
    QVERIFY(!w.Grid()->grab().isNull());  // paints the replaced texts without fault
  }

  void registersMarkWhatAStepChanged() {
    TAVRSimulator sim;
    QCOMPARE(sim.LoadProgram(Program(4), {"main.apas"}), 0);
    TfrmEditRegisters w;
    w.SetSimulator(&sim);
    int brackets = 0;
    w.OnBeginEdit = [&] { ++brackets; };
    w.OnEndEdit = [&] { ++brackets; };
    sim.Reset();
    w.UpdateRegisters();
    sim.ClearChangeMarks();
    QCOMPARE(sim.Step(), 0);  // ldi r24,0x2A
    w.UpdateRegisters();
    for (int r = 0; r < 32; ++r)
      QCOMPARE(w.Box(r)->palette().color(QPalette::Text) == QColor(Qt::red), r == 24);
    QCOMPARE(w.Box(24)->text(), QString(" 2A"));
    sim.WriteData(ADDR_SREG, 0x83);
    w.UpdateRegisters();
    QCOMPARE(w.StatusLabel()->text(), QString(" SREG->   I:1   T:0   H:0   S:0   V:0   N:0   Z:1   C:1"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Box(5)->setFocus();
    w.Box(5)->selectAll();
    QTest::keyClicks(w.Box(5), "3c");
    QCOMPARE(int(sim.Data[5]), 0x3C);
    QVERIFY(brackets >= 2);
  }

  void clockShowsCountsAndTimes() {
    TAVRSimulator sim;
    TfrmWatchClock w;
    w.SetSimulator(&sim);
    bool debugging = true;
    w.Debugging = [&] { return debugging; };
    w.ClockMHz = [] { return 16.0; };
    sim.CycleCount = 16000;
    w.UpdateCounters();
    QCOMPARE(w.Box(1)->text(), QString("16,000"));
    QCOMPARE(w.Box(4)->text(), QString("1000.00 us"));
    sim.CycleCount = 16001;
    w.SetMarkAction(true);
    w.UpdateCounters();
    QCOMPARE(w.Box(4)->text(), QString("1.00 ms"));
    sim.CycleCount = 16500;
    w.UpdateCounters();
    QCOMPARE(w.Box(3)->text(), QString("499"));
    QTest::mouseClick(w.ResetButton(), Qt::LeftButton);
    QCOMPARE(w.Box(2)->text(), QString("0"));
    debugging = false;
    sim.CycleCount = 99;
    w.UpdateCounters();
    QCOMPARE(w.Box(1)->text(), QString("16,500"));
  }

  void historyShowsTheNewestLines() {
    TAVRSimulator sim;
    QCOMPARE(sim.LoadProgram(Program(600), {"main.apas"}), 0);
    TfrmHistory w;
    w.SetSimulator(&sim);
    sim.Reset();
    for (int i = 0; i < 501; ++i) QCOMPARE(sim.Step(), 0);
    w.Refresh();
    QCOMPARE(w.Editor()->lines(), 500);
    w.Clear1Click();
    QCOMPARE(w.Editor()->text(), QString());
    QVERIFY(sim.HistoryLines().empty());
  }

  // The lines are coloured by the assembly scanner with the scheme's colours, and a scheme
  // changed later reaches the window too.
  void historyIsHighlightedWithTheSchemeColours() {
    TAVRSimulator sim;
    QCOMPARE(sim.LoadProgram(Program(10), {"main.apas"}), 0);
    TSchemeHighlighters scheme;
    TfrmHistory w(nullptr, &scheme);
    w.SetSimulator(&sim);
    sim.Reset();
    for (int i = 0; i < 3; ++i) QCOMPARE(sim.Step(), 0);
    w.Refresh();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const QString text = w.Editor()->text();
    const int at = int(text.indexOf("LDI", 0, Qt::CaseInsensitive));
    QVERIFY2(at >= 0, qPrintable(text));
    TSynHighlighterAttributes* key = w.Lexer()->AttributeAt(at);
    QVERIFY(key);
    auto* schemeAsm = dynamic_cast<TSynAvrAsmSyn*>(scheme.All()[2].get());
    QVERIFY(schemeAsm);
    QCOMPARE(QString::fromStdString(key->Name()), QString::fromStdString(schemeAsm->KeyAttri()->Name()));
    // The mnemonic is not in the colour of the blanks around it.
    const int style = int(w.Editor()->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, at));
    const int blankStyle = int(w.Editor()->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, long(text.indexOf(QChar(0x20), at))));
    QVERIFY(style != blankStyle);
    schemeAsm->KeyAttri()->SetForeground(0x0000FF);  // red, as the scanners store colours
    QTRY_COMPARE(w.Lexer()->color(style), QColor(255, 0, 0));
    QCOMPARE(int(w.Editor()->SendScintilla(QsciScintilla::SCI_STYLEGETFORE, style)) & 0xFFFFFF, 0x0000FF);  // BGR
  }

  void breakpointListAndGoto() {
    TfrmViewBreakPoints w;
    w.AddBreakpoint(12, "main.apas");
    w.AddBreakpoint(3, "lcd.apas");
    QCOMPARE(w.ListView()->topLevelItemCount(), 2);
    w.RemoveBreakpoint(12, "MAIN.APAS");
    QCOMPARE(w.ListView()->topLevelItemCount(), 1);
    QCOMPARE(w.List().Count(), 1);
    std::string file;
    int line = 0;
    w.OnGotoBreakpoint = [&](const std::string& f, int l) { file = f; line = l; };
    emit w.ListView()->itemDoubleClicked(w.ListView()->topLevelItem(0), 0);
    QCOMPARE(QString::fromStdString(file), QString("lcd.apas"));
    QCOMPARE(line, 3);
    w.ClearAll();
    QCOMPARE(w.List().Count(), 0);
    QCOMPARE(w.ListView()->topLevelItemCount(), 0);
  }

  void editValueTypingLimitNeverCutsAShownText() {
    TAVRSimulator sim;
    TWatchClass w;
    w.Size = 4;
    w.SizeClass = 2;
    w.Address = w.DisplayAddress = 0x100;
    w.Representation = 2;  // Bin
    for (int i = 0; i < 4; ++i) sim.Data[size_t(0x100 + i)] = 0xFF;
    TfrmEditWatch d;
    d.Open(&w, sim);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // 32 digits in eight groups, each with its blank: 40 characters, not cut.
    QCOMPARE(d.JvEdit1()->text().size(), 40);
    d.JvEdit1()->setFocus();
    d.JvEdit1()->end(false);
    QTest::keyClicks(d.JvEdit1(), "1");
    QCOMPARE(d.JvEdit1()->text().size(), 40);  // typing never grows it past the limit
    QTest::keyClick(d.JvEdit1(), Qt::Key_Backspace);
    QCOMPARE(d.JvEdit1()->text().size(), 39);
    d.Choice(0)->click();
    QCOMPARE(d.JvEdit1()->text(), QString("4294967295"));
    d.JvEdit1()->clear();
    QTest::keyClicks(d.JvEdit1(), QString(50, '1'));
    QCOMPARE(d.JvEdit1()->text().size(), 35);
    d.Choice(1)->click();
    d.JvEdit1()->clear();
    QTest::keyClicks(d.JvEdit1(), "1f");
    QCOMPARE(d.JvEdit1()->text(), QString("1F"));  // letters shown in upper case
    d.OkButton()->click();
    QCOMPARE(d.ResultRepresentation(), 1);
    QCOMPARE(d.Model().Value, int64_t(31));
    // Cancel after an edit changes nothing.
    d.Open(&w, sim);
    d.show();
    d.JvEdit1()->setText("12");
    d.CancelButton()->click();
    QCOMPARE(d.ResultRepresentation(), -1);
  }

  void watchWindowListSearchAndSort() {
    TAVRSimulator sim;
    TVarStringList& vars = sim.Variables();
    AddByteVariable(vars, "beta", "main_global_beta", 0x62);
    AddByteVariable(vars, "alpha", "main_global_alpha", 0x60);
    AddByteVariable(vars, "gamma", "main_global_gamma", 0x61);
    TfrmWatchValues w;
    w.SetSimulator(&sim);
    w.SetVariables(&vars);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.VariableBox()->count(), 3);
    QVERIFY(!w.WindowAction("actAddWatch")->isEnabled());
    // The search field finds every listed name, the first one included.
    w.SearchField()->setText("main_global_beta");
    QVERIFY(w.SearchButton()->isEnabled());
    QCOMPARE(w.VariableBox()->currentIndex(), 0);
    w.SearchButton()->click();
    QCOMPARE(w.TreeModel()->TopCount(), 1);
    w.SearchField()->setText("nothing");
    QVERIFY(!w.SearchButton()->isEnabled());
    w.SearchField()->setFocus();
    QTest::keyClick(w.SearchField(), Qt::Key_Insert);
    QCOMPARE(w.SearchField()->text(), QString());
    w.AddAll();
    QCOMPARE(w.TreeModel()->TopCount(), 3);
    auto names = [&] {
      QStringList out;
      for (int i = 0; i < w.TreeModel()->TopCount(); ++i) out << QString::fromStdString(w.TreeModel()->Top(i)->Watch->Name);
      return out;
    };
    w.HeaderClicked(0);
    QCOMPARE(names(), (QStringList{"gamma", "beta", "alpha"}));
    w.HeaderClicked(0);
    QCOMPARE(names(), (QStringList{"alpha", "beta", "gamma"}));
    w.HeaderClicked(1);
    QCOMPARE(names(), (QStringList{"alpha", "beta", "gamma"}));
    w.HeaderClicked(2);  // by address, descending first
    QCOMPARE(names(), (QStringList{"beta", "gamma", "alpha"}));
    // The same variable twice: two nodes on one watch.
    QVERIFY(w.AddWatchByName("alpha"));
    QCOMPARE(w.TreeModel()->TopCount(), 4);
    QCOMPARE(w.TreeModel()->Top(3)->Watch, w.TreeModel()->Top(2)->Watch);
    // Status bar: yellow while the simulator runs.
    sim.PC = 0x1234;
    w.BeginRun();
    QCOMPARE(w.StatusText(0), QString("PC= 0x001234"));
    QVERIFY(!w.IsLive());
    w.EndRun();
    w.actRemoveAllExecute();
    QCOMPARE(w.TreeModel()->TopCount(), 0);
  }

  // A selected watch row stays readable, a changed value (drawn red) included, in the
  // default colour scheme and in a dark one.
  void selectedWatchRowsAreReadable() {
    TAVRSimulator sim;
    TVarStringList& vars = sim.Variables();
    AddByteVariable(vars, "alpha", "main_global_alpha", 0x60);
    AddByteVariable(vars, "gamma", "main_global_gamma", 0x61);
    const QPalette scheme = QApplication::palette();
    for (bool dark : {false, true}) {
      QApplication::setPalette(dark ? selection_contrast::DarkPalette() : scheme);
      TfrmWatchValues w;
      w.SetSimulator(&sim);
      w.SetVariables(&vars);
      QVERIFY(w.AddWatchByName("alpha"));
      QVERIFY(w.AddWatchByName("gamma"));
      sim.ClearChangeMarks();
      sim.WriteData(0x61, 7);  // gamma changed: its value is drawn red
      w.resize(500, 200);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.Repaint();
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
          const QString problem =
              selection_contrast::SelectedRowProblem(w.Tree(), w.TreeModel()->index(row, column, QModelIndex()));
          QVERIFY2(problem.isEmpty(), qPrintable(QString(dark ? "dark" : "default") + " scheme: " + problem));
        }
    }
    QApplication::setPalette(scheme);
  }

  // Typing in the variable list drops it down; the search field completes inline; Remove is
  // off while the value editor's field has the focus, so Delete edits the field.
  void watchWindowTypingAndTheValueEditor() {
    TAVRSimulator sim;
    TVarStringList& vars = sim.Variables();
    AddByteVariable(vars, "alpha", "main_global_alpha", 0x60);
    AddByteVariable(vars, "gamma", "main_global_gamma", 0x61);
    TfrmWatchValues w;
    w.SetSimulator(&sim);
    w.SetVariables(&vars);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The closed box shows the name alone.
    w.VariableBox()->setCurrentIndex(1);
    QCOMPARE(w.VariableBox()->currentText(), QString("gamma"));
    w.VariableBox()->setFocus();
    QTest::keyClick(w.VariableBox(), Qt::Key_A);
    QTRY_VERIFY(w.VariableBox()->view()->isVisible());
    QCOMPARE(w.VariableBox()->currentIndex(), 0);
    w.VariableBox()->hidePopup();
    QTRY_VERIFY(!w.VariableBox()->view()->isVisible());
    // Inline completion: the rest of the name is appended selected; the next key replaces it.
    // Choosing an item in the list put its assembly name into the search field.
    QCOMPARE(w.SearchField()->text(), QString("main_global_alpha"));
    w.SearchField()->setFocus();
    w.SearchField()->selectAll();
    QTest::keyClick(w.SearchField(), Qt::Key_Delete);
    QTest::keyClicks(w.SearchField(), "main_global_g");
    QCOMPARE(w.SearchField()->text(), QString("main_global_gamma"));
    QCOMPARE(w.SearchField()->selectedText(), QString("amma"));
    QVERIFY(w.SearchButton()->isEnabled());
    QTest::keyClick(w.SearchField(), Qt::Key_Insert);
    QCOMPARE(w.TreeModel()->TopCount(), 1);
    QCOMPARE(w.TreeModel()->Top(0)->Watch->Name, std::string("gamma"));
    // Backspace removes the selection and completes nothing.
    w.SearchField()->setText("main_global_al");
    w.SearchField()->setFocus();
    w.SearchField()->end(false);
    QTest::keyClick(w.SearchField(), Qt::Key_Backspace);
    QCOMPARE(w.SearchField()->text(), QString("main_global_a"));
    // A click on the watch selects it and opens its value editor, but the focus stays with the
    // tree: Remove is on and Delete removes the watch. Typing or a click into the field edits
    // the value; then Delete edits the field and Remove is off until Esc.
    auto click = [&](QWidget* widget, QPoint at) {
      QTest::mouseClick(widget, Qt::LeftButton, {}, at);
      QApplication::processEvents();
    };
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Tree()->setFocus();
    click(w.Tree()->viewport(), w.Tree()->visualRect(w.TreeModel()->index(0, 0)).center());
    QCOMPARE(w.Tree()->currentIndex().row(), 0);
    auto* field = w.Tree()->findChild<QLineEdit*>("Edit");
    QVERIFY(field && field->isVisible());
    QVERIFY(w.Tree()->hasFocus());
    QVERIFY(w.WindowAction("actRemoveWatch")->isEnabled());
    QTest::keyClick(w.Tree(), Qt::Key_5);
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), QString("5"));
    QTRY_VERIFY(!w.WindowAction("actRemoveWatch")->isEnabled());
    QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY(w.Tree()->hasFocus());
    QCOMPARE(field->text(), QString("0x00"));
    QVERIFY(w.WindowAction("actRemoveWatch")->isEnabled());
    click(field, field->rect().center());
    QVERIFY(field->hasFocus());
    QTRY_VERIFY(!w.WindowAction("actRemoveWatch")->isEnabled());
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(w.TreeModel()->TopCount(), 1);
    QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY(w.Tree()->hasFocus());
    QVERIFY(w.WindowAction("actRemoveWatch")->isEnabled());
    QTest::keyClick(w.Tree(), Qt::Key_Delete);
    QCOMPARE(w.TreeModel()->TopCount(), 0);
  }

  // An array of scalars opens a read-only value editor whose button reaches Properties; its
  // elements edit in place, a record gets no editor.
  void arraysOfScalarsOpenAReadOnlyEditor() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    TAVRSimulator sim;
    std::vector<std::unique_ptr<TIntermObj>> types;
    auto type = [&](int code, int size, const char* name = "") {
      types.push_back(std::make_unique<TIntermObj>());
      types.back()->TypeCode = code;
      types.back()->Size = size;
      types.back()->DisplayName = name;
      return types.back().get();
    };
    TIntermObj* vals = type(otArray, 4, "vals");
    vals->Dimensions = {4};
    vals->Child = type(otByte, 1);
    TIntermObj* rec = type(otRecord, 2, "rec");
    rec->Child = type(otRecord, 2);
    rec->Child->Members = {type(otByte, 1, "a"), type(otByte, 1, "b")};
    auto add = [&](const char* name, int address, int size, TIntermObj* info) {
      auto w = std::make_unique<TWatchClass>();
      w->Name = w->DecoratedName = name;
      w->Address = w->DisplayAddress = address;
      w->Size = uint8_t(size);
      w->SizeClass = uint8_t(size / 2);
      w->TypeInfo = info;
      sim.Variables().Add(name, std::move(w));
    };
    add("vals", 0x60, 4, vals);
    add("rec", 0x70, 2, rec);
    for (int i = 0; i < 4; ++i) sim.Data[size_t(0x60 + i)] = uint8_t(i + 1);
    TfrmWatchValues w;
    w.SetSimulator(&sim);
    w.SetVariables(&sim.Variables());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.AddWatchByName("vals"));
    QVERIFY(w.AddWatchByName("rec"));
    TWatchTreeModel* tree = w.TreeModel();
    const QModelIndex array = tree->index(0, 0);
    auto editorAt = [&](const QModelIndex& value) -> QLineEdit* {
      QWidget* editor = w.Tree()->indexWidget(value);
      return editor ? editor->findChild<QLineEdit*>("Edit") : nullptr;
    };

    QVERIFY(!w.WindowAction("actWatchProperties")->isEnabled());
    w.Tree()->setCurrentIndex(array);
    QVERIFY(w.WindowAction("actWatchProperties")->isEnabled());
    QLineEdit* field = editorAt(tree->index(0, 1));
    QVERIFY(field);
    QVERIFY(field->isReadOnly());
    QCOMPARE(field->text(), QString("{...}"));
    QTest::keyClicks(field, "99");
    QTest::keyClick(field, Qt::Key_Return);
    for (int i = 0; i < 4; ++i) QCOMPARE(int(sim.Data[size_t(0x60 + i)]), i + 1);

    // An element edits in place.
    w.Tree()->setCurrentIndex(tree->index(1, 0, array));
    QLineEdit* element = editorAt(tree->index(1, 1, array));
    QVERIFY(element);
    QVERIFY(!element->isReadOnly());
    QCOMPARE(element->text(), QString("0x02"));
    // Esc shows the value again and keeps the editor; Enter writes and closes it.
    element->setText("0x55");
    QTest::keyClick(element, Qt::Key_Escape);
    QCOMPARE(element->text(), QString("0x02"));
    QCOMPARE(int(sim.Data[0x61]), 2);
    element->setFocus();
    element->setText("0x77");
    QTest::keyClick(element, Qt::Key_Return);
    QCOMPARE(int(sim.Data[0x61]), 0x77);
    QCOMPARE(tree->index(1, 1, array).data().toString(), QString("0x77"));
    QVERIFY(w.Tree()->selectionModel()->selectedRows().isEmpty());
    sim.Data[0x61] = 2;
    // Another node's editor takes over from an open one, which commits on the way.
    w.Tree()->setCurrentIndex(tree->index(2, 0, array));
    QLineEdit* third = editorAt(tree->index(2, 1, array));
    QVERIFY(third);
    third->setText("0x10");
    w.Tree()->setCurrentIndex(tree->index(3, 0, array));
    QCOMPARE(int(sim.Data[0x62]), 0x10);
    QVERIFY(editorAt(tree->index(3, 1, array)));
    sim.Data[0x62] = 3;

    // A record has none.
    w.Tree()->setCurrentIndex(tree->index(1, 0));
    QVERIFY(!editorAt(tree->index(1, 1)));

    // The array editor's button: Properties sets the array's and its elements' representation
    // and writes nothing.
    w.Tree()->setCurrentIndex(array);
    QWidget* editor = w.Tree()->indexWidget(tree->index(0, 1));
    QVERIFY(editor);
    QTimer::singleShot(0, [&] {
      w.EditDialog()->Choice(0)->click();
      w.EditDialog()->OkButton()->click();
    });
    editor->findChild<QToolButton*>("Button")->click();
    QCOMPARE(int(tree->Top(0)->Watch->Representation), 0);
    QCOMPARE(tree->index(1, 1, array).data().toString(), QString("2"));
    for (int i = 0; i < 4; ++i) QCOMPARE(int(sim.Data[size_t(0x60 + i)]), i + 1);
    QCOMPARE(prompter.Messages(), QStringList());
  }

  // The watch file keeps the column widths and the window's frame; the next show after the
  // file is loaded takes them back.
  void columnWidthsAndPlacementComeBack() {
    QTemporaryDir dir;
    const std::string wch = (dir.path() + "/p.wch").toStdString();
    TAVRSimulator sim;
    TfrmWatchValues w;
    w.SetSimulator(&sim);
    w.SetVariables(&sim.Variables());
    w.setGeometry(QRect(40, 50, 420, 380));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Tree()->setColumnWidth(0, 133);
    w.Tree()->setColumnWidth(2, 77);
    w.SaveWatches(wch);
    platform::IniFile ini(wch);
    QCOMPARE(ini.ReadInteger("frmWatchValues", "Column0", 0), 133L);
    QCOMPARE(ini.ReadInteger("frmWatchValues", "Column2", 0), 77L);
    QCOMPARE(QString::fromStdString(ini.ReadString("frmWatchValues", "NormPos", "")), QString("40,50,460,430"));
    QCOMPARE(ini.ReadInteger("frmWatchValues", "ShowCmd", 0), 1L);

    w.hide();
    w.Tree()->setColumnWidth(0, 60);
    w.setGeometry(QRect(5, 5, 300, 300));
    w.LoadWatches(wch);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Tree()->columnWidth(0), 133);
    QCOMPARE(w.Tree()->columnWidth(2), 77);
    QCOMPARE(w.geometry(), QRect(40, 50, 420, 380));
    // Shown again without a new load: where the user left it.
    w.hide();
    w.Tree()->setColumnWidth(0, 90);
    w.show();
    QCOMPARE(w.Tree()->columnWidth(0), 90);
  }
};

KESTREL_QTEST_MAIN(DebugWindowsTest)
#include "debug_windows_test.moc"
