// The statistics window over small ".dbg" files.
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "QtTestMain.h"
#include "ScriptedPrompter.h"
#include "UlbRecords.h"
#include "frmStatistics.h"
#include "unULBFile.h"

namespace {
// Checks what the statistics window shows after loading a small debug file that the test writes
// itself: one routine of three instruction words, two variables and, on request, a memory summary.
// The file name is set first, then Reload fills the pages, while the scripted prompter collects
// the messages a load gives. The instruction wrapper edits the record already added to the file
// object. A failed QVERIFY in the helper returns only from the helper, so the calling test runs
// on.
void WriteDbg(const QString& path, bool summary) {
  TULBFile f;
  f.Add(MakeUlbRoutineStart("Main"));
  for (int a = 0; a < 3; ++a) {
    const UlbInstruction in(*f.Add(MakeUlbInstruction(0, "R16")));
    in.SetAddress(a);
    in.SetWord("E000");
  }
  f.Add(rkRoutineEnd);
  f.Add(MakeUlbDebugVariable({.address = 0x60, .displayName = "Counter"}));
  f.Add(MakeUlbDebugVariable({.address = 0x3F, .displayName = "SREG", .fileName = "ATmega8.pas"}));
  if (summary) f.Add(MakeUlbMemorySummary(0x61, 0x45F, 3, 4096));
  f.Add(MakeUlbSourceFile("main.pas"));
  QVERIFY(f.SaveToFile(path.toStdString()) == 0);
}
}  // namespace

class StatisticsWindowTest : public QObject {
  Q_OBJECT
private slots:
  void fillsThePages() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    QTemporaryDir dir;
    const QString dbg = dir.path() + "/main.dbg";
    WriteDbg(dbg, true);
    TfrmStatistics w;
    w.SetDbgFile(dbg.toStdString());
    w.SetDeviceName("ATMEGA8");
    w.Reload();
    QVERIFY(p.Messages().isEmpty());
    QCOMPARE(w.Pages()->count(), 5);
    QCOMPARE(w.Pages()->tabText(0), QString("Memory usage"));
    // Two variables were written, yet this list holds one: Counter at 0x60 stays here, and SREG at
    // 0x3F goes to the other list.
    QCOMPARE(w.GprList()->topLevelItemCount(), 1);
    QCOMPARE(w.GprList()->topLevelItem(0)->text(0), QString("0x0060"));
    QCOMPARE(w.SfrList()->topLevelItem(0)->text(1), QString("SREG"));
    QVERIFY(w.RomListing()->toPlainText().contains("$0002\t$E000\tR16"));
    auto* rom = qobject_cast<QBarSeries*>(w.RomChart()->series().value(0));
    QVERIFY(rom);
    // The summary gives 3 words used of 4096, which leaves 4093 free; 3 / 4096 is about 0.07 %,
    // rounded to 0.1 in the label.
    QCOMPARE(rom->barSets()[0]->at(0), 3.0);
    QCOMPARE(rom->barSets()[1]->at(0), 4093.0);
    QCOMPARE(rom->barSets()[0]->label(), QString("Used ROM 0.1%"));
    QCOMPARE(rom->barSets()[1]->label(), QString("Free ROM 99.9%"));
    QCOMPARE(w.SizesChart()->series().size(), 1);
    QCOMPARE(w.PlacesChart()->Routines().size(), size_t(1));
    // The last address is inclusive: three instructions at 0, 1 and 2.
    QCOMPARE(w.PlacesChart()->Routines()[0].last, 2);
    // Every showing reads anew: an old build has no summary.
    WriteDbg(dbg, false);
    w.Reload();
    QCOMPARE(p.Messages(), QStringList({"Some details could not be loaded. \r\nYou have to recompile the project if you want full statistics preview."}));
    QVERIFY(w.RomChart()->series().isEmpty());
    // The sizes do not depend on the summary, so this chart keeps its series while the ROM chart
    // is empty.
    QCOMPARE(w.SizesChart()->series().size(), 1);
  }

  void missingAndCorruptedFiles() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    QTemporaryDir dir;
    const QString dbg = dir.path() + "/main.dbg";
    TfrmStatistics w;
    w.SetDbgFile(dbg.toStdString());
    w.Reload();
    QFile f(dbg);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ULB\x05\x00\x00\x00\x01");
    // Closed before the reload, so that the buffered bytes are on disk when the window reads the
    // file.
    f.close();
    w.Reload();
    QCOMPARE(p.Messages(), QStringList({"Could not load statistics ('" + dbg + "' is missing).",
                                        "Could not load statistics ('" + dbg + "' is corrupted)."}));
    QCOMPARE(w.GprList()->topLevelItemCount(), 0);
    QVERIFY(w.RomListing()->toPlainText().isEmpty());
  }
};

KESTREL_QTEST_MAIN(StatisticsWindowTest)
#include "statistics_window_test.moc"
