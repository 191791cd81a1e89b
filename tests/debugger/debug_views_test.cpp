// Watch file, RAM grid, register boxes, clock counters, history and breakpoint list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DebugViews.h"
#include "TempDir.h"
#include "WatchFile.h"
#include "WatchFormat.h"
#include "unAVRSimulator.h"

namespace {

// Registers a watch variable whose name and decorated name are equal, so the tests can recognise
// it by either. The list takes over ownership of the object.
void AddVar(TAbstractDebuger& sim, const std::string& name) {
  auto w = std::make_unique<TWatchClass>();
  w->Name = name;
  w->DecoratedName = name;
  sim.Variables().Add(name, std::move(w));
}

}  // namespace

// Writing goes over a file that already has the section: Flags, which the watch data does not
// hold, must survive. Entries are numbered from 1 in the file but from 0 in Watches, so Signed1
// belongs to Watches[0].
TEST(WatchFile, RoundTripKeepsOtherKeys) {
  TempDir dir;
  const std::string path = dir.Write("p.wch", "[frmWatchValues]\nFlags=0\nName9=old\n");
  TWatchFileData data;
  data.Watches = {{"_a", 0, true}, {"lcd_main_global_x", 5, false}};
  data.Columns = {120, 90, 70};
  ASSERT_TRUE(WriteWatchFile(path, data));
  auto back = ReadWatchFile(path);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Watches.size(), 2u);
  EXPECT_EQ(back->Watches[1].Name, "lcd_main_global_x");
  EXPECT_EQ(back->Watches[1].ShowType, 5);
  EXPECT_TRUE(back->Watches[0].Signed);
  EXPECT_EQ(back->Columns[0], 120);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Flags=0"), std::string::npos);
  EXPECT_NE(text.find("Signed1=TRUE"), std::string::npos);
  // A missing file gives an empty result, which differs from a file that loads with no watches.
  EXPECT_FALSE(ReadWatchFile(dir / "none.wch"));
}

TEST(WatchFile, PlacementBesideTheWatches) {
  TempDir dir;
  const std::string path = dir.Write("p.wch", "");
  TWatchFileData data;
  data.Watches = {{"_a", 1, false}};
  TWindowPlacement place;
  place.ShowCmd = 1;
  place.NormPos = {10, 20, 410, 320};
  data.Placement = place;
  ASSERT_TRUE(WriteWatchFile(path, data));
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The test sets just ShowCmd and NormPos; the other keys must be written with these defaults.
  for (const char* key : {"Flags=0", "ShowCmd=1", "PixelsPerInch=96", "MinMaxPos=-1,-1,-1,-1", "NormPos=10,20,410,320"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  auto back = ReadWatchFile(path);
  ASSERT_TRUE(back && back->Placement);
  EXPECT_EQ(back->Placement->NormPos, place.NormPos);

  // A frame that is damaged, empty or absurd is no placement; the watches still load.
  for (const char* norm : {"1,2,3", "a,b,c,d", "10,10,10,50", "0,0,-5,5", "0,0,2000000,5", "1,2,3,4,5", ""}) {
    // The texts fail in turn for too few numbers, letters, equal left and right edges, a right
    // edge left of the left one, an absurd size, too many numbers and no text at all.
    const std::string p = dir.Write("d.wch", std::string("[frmWatchValues]\nWatchCount=1\nName1=_a\nNormPos=") + norm + "\n");
    auto d = ReadWatchFile(p);
    ASSERT_TRUE(d) << norm;
    EXPECT_FALSE(d->Placement) << norm;
    EXPECT_EQ(d->Watches.size(), 1u) << norm;
  }
}

// Section and key names are matched without regard to case, line ends may be CRLF, and WatchCount
// may follow the entries it counts. Both YES and Y count as signed.
TEST(WatchFile, WindowsFileAndUnknownNames) {
  TempDir dir;
  const std::string path = dir.Write(
      "w.wch",
      "[FRMWATCHVALUES]\r\nname1=_A\r\nShowType1=2\r\nSigned1=YES\r\nName2=_gone\r\nShowType2=1\r\n"
      "Signed2=N\r\nName3=_c\r\nShowType3=0\r\nSigned3=Y\r\nWatchCount=3\r\nColumn0=150\r\n");
  auto data = ReadWatchFile(path);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->Watches.size(), 3u);
  TAVRSimulator sim;
  AddVar(sim, "_a");
  AddVar(sim, "_b");
  AddVar(sim, "_c");
  // Matching pairs each file entry with a live variable, ignoring case, so "_A" finds _a. The
  // entry "_gone" is dropped and _b, which has no entry, is not returned; indexes in the result
  // therefore differ from those in Watches.
  auto matched = MatchWatchEntries(sim.Variables(), *data);
  ASSERT_EQ(matched.size(), 2u);
  EXPECT_EQ(matched[0].first->DecoratedName, "_a");
  EXPECT_EQ(matched[0].second.ShowType, 2);
  EXPECT_TRUE(matched[0].second.Signed);
  EXPECT_EQ(matched[1].first->DecoratedName, "_c");
  EXPECT_TRUE(matched[1].second.Signed);
  EXPECT_EQ(data->Columns[0], 150);
  // A column without a key reads as 0.
  EXPECT_EQ(data->Columns[1], 0);
}

// A show type that is no number or out of range falls back to 0 and keeps its watch. A count that
// is negative, too large for its type or no number gives no watches, while a huge but valid count
// stops at the entries that exist.
TEST(WatchFile, DamagedFilesLoadWhatTheyCan) {
  TempDir dir;
  struct Case {
    const char* text;
    size_t count;
    int firstType;
  } cases[] = {
      {"[frmWatchValues]\nWatchCount=2\nName1=_a\nShowType1=x\nName2=_b\nShowType2=1\n", 2, 0},
      {"[frmWatchValues]\nWatchCount=1\nName1=_a\nShowType1=9\n", 1, 0},
      {"[frmWatchValues]\nWatchCount=1\nName1=_a\nShowType1=-1\nSigned1=maybe\n", 1, 0},
      {"[frmWatchValues]\nWatchCount=2147483647\nName1=_a\nShowType1=3\n", 1, 3},  // only the one that is there
      {"[frmWatchValues]\nWatchCount=99999999999999999999\nName1=_a\n", 0, 0},
      {"[frmWatchValues]\nWatchCount=-5\nName1=_a\n", 0, 0},
      {"[frmWatchValues]\nWatchCount=abc\n", 0, 0},
      {"\x01\x02garbage\n[frmWatch", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("d.wch", c.text);
    auto data = ReadWatchFile(path);
    ASSERT_TRUE(data) << c.text;
    EXPECT_EQ(data->Watches.size(), c.count) << c.text;
    // The first entry may be looked at only when one is expected, as the other cases leave the
    // list empty.
    if (c.count) {
      EXPECT_EQ(data->Watches[0].ShowType, c.firstType) << c.text;
    }
  }
}

// Before the first Bind no path may be saved to, and each Bind replaces the one before. This keeps
// the watches of one project out of another's file.
TEST(WatchFile, ListIsSavedOnlyForTheProjectItWasLoadedFor) {
  TWatchStorage storage;
  EXPECT_FALSE(storage.MaySaveTo("/a/a.wch"));
  storage.Bind("/a/a.wch");
  EXPECT_TRUE(storage.MaySaveTo("/a/a.wch"));
  EXPECT_FALSE(storage.MaySaveTo("/b/b.wch"));
  storage.Bind("/b/b.wch");  // the next start of debugging, in another project
  EXPECT_EQ(storage.File(), "/b/b.wch");
  EXPECT_FALSE(storage.MaySaveTo("/a/a.wch"));
}

// Row 0 holds the headers, column 0 the row addresses, columns 1 to 16 the bytes and column 17 the
// ASCII text. A byte's address is (row - 1) * 16 + column - 1, so row 2048, column 16 is 2047 * 16
// + 15 = 0x7FFF.
TEST(RamGrid, TextsOfHeadersBytesAndAsciiColumn) {
  TAVRSimulator sim;
  for (int i = 0; i < 16; ++i) sim.Data[size_t(i)] = 0x41;
  sim.Data[0x10] = 0;
  sim.Data[0x11] = 0x20;
  sim.Data[0x12] = 7;
  sim.Data[0x13] = 0x80;
  // The replace overwrites the whole 32-character string, so the expected text is simply sixteen
  // times a blank and an A.
  EXPECT_EQ(ramgrid::CellText(sim, 1, 17), std::string(" A").append(30, ' ').replace(0, 32, " A A A A A A A A A A A A A A A A"));
  // Each byte adds a blank and its text, and the texts differ in length: 0 shows as a dot, 0x20
  // and 7 as names, so a column of the text does not map to a fixed byte.
  EXPECT_EQ(ramgrid::CellText(sim, 2, 17).substr(0, 16), " . <SPC> <BELL> ");
  EXPECT_EQ(ramgrid::CellText(sim, 2, 17).substr(16, 2), "\x80 ");
  EXPECT_EQ(ramgrid::CellText(sim, 0, 1), "00");
  EXPECT_EQ(ramgrid::CellText(sim, 0, 16), "0F");
  EXPECT_EQ(ramgrid::CellText(sim, 0, 17), "ASCII");
  EXPECT_EQ(ramgrid::CellText(sim, 0, 0), "");
  EXPECT_EQ(ramgrid::CellText(sim, 2048, 0), "7FF0");
  EXPECT_EQ(ramgrid::CellText(sim, 2, 3), "07");
  EXPECT_EQ(ramgrid::CellAddress(2048, 16), 0x7FFF);
  // -1 marks a cell without a memory byte: a row past the end, or the ASCII column.
  EXPECT_EQ(ramgrid::CellAddress(2049, 1), -1);
  EXPECT_EQ(ramgrid::CellAddress(1, 17), -1);
}

// EditCell reads hex text in either case and returns true only when it wrote. An unchanged value,
// text that is not hex and the ASCII column all return false and report nothing.
TEST(RamGrid, EditsWriteMemoryAndReport) {
  TAVRSimulator sim;
  std::vector<std::pair<int, int>> edits;
  auto report = [&](int a, int v) { edits.emplace_back(a, v); };
  EXPECT_TRUE(ramgrid::EditCell(sim, 2, 1, "7f", report));
  EXPECT_EQ(sim.Data[0x10], 0x7F);
  EXPECT_EQ(ramgrid::CellText(sim, 2, 1), "7F");
  EXPECT_FALSE(ramgrid::EditCell(sim, 2, 1, "7F", report));  // the same value: nothing
  // Memory takes the low byte, 0xFF, while the report passes on the number as typed, 0x1FF = 511.
  EXPECT_TRUE(ramgrid::EditCell(sim, 2, 2, "1FF", report));
  EXPECT_EQ(sim.Data[0x11], 0xFF);
  EXPECT_FALSE(ramgrid::EditCell(sim, 2, 3, "zz", report));
  EXPECT_FALSE(ramgrid::EditCell(sim, 2, 17, "41", report));
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0], std::make_pair(0x10, 127));
  EXPECT_EQ(edits[1], std::make_pair(0x11, 511));
  // SREG written through the grid sets the flags.
  EXPECT_TRUE(ramgrid::EditCell(sim, 6, 16, "83", report));
  // Row 6, column 16 is address 5 * 16 + 15 = 0x5F, the status register. 0x83 is 1000 0011 in
  // binary, so bit 7 (I) and bit 0 (C) are set, and Z with them.
  EXPECT_TRUE(sim.StatusRegister().I);
  EXPECT_TRUE(sim.StatusRegister().C);
}

TEST(Registers, ChangedRegistersAreMarkedAndStatusLine) {
  TAVRSimulator sim;
  TRegisterModel regs;
  EXPECT_FALSE(regs.Edit(sim, 3, "10"));  // not live before the first update
  regs.Update(sim);
  // The change marks are kept in the simulator, not in the model, which is why Marked takes sim
  // and ClearChangeMarks is called on it.
  for (int r = 0; r < 32; ++r) EXPECT_TRUE(TRegisterModel::Marked(sim, r));  // first update
  sim.ClearChangeMarks();
  sim.WriteData(24, 0x99);
  regs.Update(sim);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(TRegisterModel::Marked(sim, r), r == 24) << r;
  EXPECT_EQ(regs.Text(24), " 99");
  sim.WriteData(ADDR_SREG, 0x83);
  EXPECT_EQ(TRegisterModel::StatusText(sim), " SREG->   I:1   T:0   H:0   S:0   V:0   N:0   Z:1   C:1");
  // Blanks around the hex text are ignored. Refused text, as in the next edit, leaves the register
  // as it was.
  EXPECT_TRUE(regs.Edit(sim, 5, " 3c "));
  EXPECT_EQ(sim.Data[5], 0x3C);
  EXPECT_FALSE(regs.Edit(sim, 5, "g"));
  EXPECT_EQ(sim.Data[5], 0x3C);
}

// Index 0 of the texts is the total, 1 the cycles since the last action and 2 the stopwatch.
// Update takes the cycle count, the clock in MHz and a flag, and returns false when the flag is
// off or the clock is 0.
TEST(Clock, CountsTimesDeltaAndStopwatch) {
  TClockCounters clock;
  TClockCounters::Texts t;
  EXPECT_FALSE(clock.Update(16000, 16.0, false, t));
  EXPECT_FALSE(clock.Update(16000, 0.0, true, t));
  ASSERT_TRUE(clock.Update(16000, 16.0, true, t));
  EXPECT_EQ(t.Cycles[0], "16,000");
  // 16,000 cycles at 16 MHz are exactly 1000 us and still shown in microseconds; one cycle more
  // switches to milliseconds.
  EXPECT_EQ(t.Times[0], "1000.00 us");
  ASSERT_TRUE(clock.Update(16001, 16.0, true, t));
  EXPECT_EQ(t.Times[0], "1.00 ms");
  EXPECT_EQ(t.Cycles[1], "16,001");  // no action marked yet
  // With the mark set, each Update measures from the count of the Update before it: 20,500 -
  // 20,000 = 500, then 0 for the same count again.
  clock.MarkAction = true;
  clock.Update(20000, 16.0, true, t);
  clock.Update(20500, 16.0, true, t);
  EXPECT_EQ(t.Cycles[1], "500");
  clock.Update(20500, 16.0, true, t);
  EXPECT_EQ(t.Cycles[1], "0");
  clock.ResetToZero(20000);
  clock.Update(21000, 16.0, true, t);
  EXPECT_EQ(t.Cycles[2], "1,000");
  // Past 2^31 cycles in one action the delta stays true.
  const int64_t big = (int64_t{1} << 31) + 21000 + 5;
  // The base is the 21,000 of the previous Update, so the delta is 2^31 + 5, which a signed 32-bit
  // difference could not hold.
  clock.Update(big, 16.0, true, t);
  EXPECT_EQ(t.Cycles[1], "2,147,483,653");
  EXPECT_EQ(t.Cycles[0], GroupedCount(big));
  clock.Reset();
  EXPECT_EQ(clock.ActionBase, 0);
  EXPECT_FALSE(clock.MarkAction);
}

// The program has 600 instructions so that 501 steps stay inside it, and 501 is one more than the
// history keeps. History is switched on before the first step.
TEST(History, NewestFiveHundredLines) {
  TAVRSimulator sim;
  std::vector<TProgramRecord> recs;
  for (int a = 0; a < 600; ++a) {
    TProgramRecord r;
    r.Kind = 210;
    r.Number = 134;  // NOP
    r.Address = a;
    r.Word1 = 0;  // nop
    r.OpcodeValid = true;
    recs.push_back(r);
  }
  ASSERT_EQ(sim.LoadProgram(recs, {"main.apas"}), 0);
  sim.SetHistoryEnabled(true);
  sim.Reset();
  for (int i = 0; i < 501; ++i) ASSERT_EQ(sim.Step(), 0);
  auto lines = sim.HistoryLines();
  EXPECT_EQ(lines.size(), 500u);
  sim.ClearHistory();
  EXPECT_TRUE(sim.HistoryLines().empty());
}

TEST(Breakpoints, RemovalIgnoresCaseAndClearEmptiesAll) {
  TBreakpointList list;
  list.Add("main.apas", 12);
  list.Add("lcd.apas", 3);
  list.Add("main.apas", 12);
  EXPECT_FALSE(list.Remove("main.apas", 13));
  EXPECT_TRUE(list.Remove("MAIN.APAS", 12));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.LinesOf("Main.apas"), std::vector<int>{12});
  EXPECT_EQ(list.LinesOf("lcd.apas"), std::vector<int>{3});
  list.Clear();  // entries of files without an open page go too
  EXPECT_EQ(list.Count(), 0);
}
