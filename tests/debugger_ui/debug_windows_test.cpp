// The RAM, register, clock, history and breakpoint windows on a small simulated program.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include "QtTestMain.h"
#include "unAVRSimulator.h"
#include "unEditRegisters.h"
#include "unHistory.h"
#include "unViewBreakPoints.h"
#include "unWatchClock.h"
#include "unWatchRAM.h"

namespace {

// ldi r24,0x2A ; inc r24 ; ... a line of nops, ending in a jump to itself.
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
    sim.Changed[0x10] = 2;
    QCOMPARE(m->data(m->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // A byte above 127 shows as its Windows-1252 character.
    sim.Data[0x20] = 0x80;
    QVERIFY(m->data(m->index(2, 16), Qt::DisplayRole).toString().startsWith(QString(" ") + QChar(0x20AC)));
    w.BeginRun();
    QVERIFY(!m->data(m->index(1, 0), Qt::DisplayRole).isValid());
    w.EndRun();
  }

  void registersMarkWhatAStepChanged() {
    TAVRSimulator sim;
    TfrmEditRegisters w;
    w.SetSimulator(&sim);
    int brackets = 0;
    w.OnBeginEdit = [&] { ++brackets; };
    w.OnEndEdit = [&] { ++brackets; };
    w.UpdateRegisters();
    sim.ClearChangeMarks();
    sim.WriteData(24, 0x2A);  // what a step that loads R24 leaves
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
    QCOMPARE(w.Editor()->blockCount(), 500);
    w.Clear1Click();
    QCOMPARE(w.Editor()->toPlainText(), QString());
    QVERIFY(sim.HistoryLines().empty());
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
};

KESTREL_QTEST_MAIN(DebugWindowsTest)
#include "debug_windows_test.moc"
