// chipburn's arguments into option slots, and the slots into operations in the order
// erase, blank check, write, verify, read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "ChipTable.h"
#include "CommandLine.h"

namespace {

// Drains the slots by calling TakeNextAction until it gives None, which works because a taken
// operation leaves its slot. The parameter is a copy, so the caller's slots stay full and can
// still be checked after this call.
std::vector<TChainAction> Chain(TPendingOptions slots) {
  std::vector<TChainAction> order;
  for (TChainAction a; (a = TakeNextAction(slots)) != TChainAction::None;) order.push_back(a);
  return order;
}

using A = TChainAction;

TEST(CommandLine, ArgumentsIntoSlotsAndOperations) {
  TempDir dir;
  const std::string hex = dir.Write("prog.hex", ":00000001FF\r\n");
  const std::string dashed = dir.Write("my-project/out-1.hex", ":00000001FF\r\n");
  const std::string blank = dir.Write("my project/a -b.hex", ":00000001FF\r\n");
  // One command line and what it must leave behind. A chip of -1 stands for no table entry,
  // whether the line named no chip or an unknown one. An empty chain means that nothing runs.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string device, file, timing;
    int chip;
    bool showTimes;
    std::vector<A> chain;
  };
  // The device slot keeps the spelling of the argument while the chip lookup ignores case:
  // "-patmega2560" stores "atmega2560" and still finds entry 37. The timing slot is kept as typed
  // in the same way, so "-TON" stores "ON" and turns the times on.
  const std::vector<Case> cases = {
      {"the IDE's arguments", {"-w", "-f" + hex, "-pATmega16"}, "ATmega16", hex, "", 16, false, {A::Write}},
      {"lower-case letters and chip name", {"-w", "-f" + hex, "-patmega2560"}, "atmega2560", hex, "", 37, false,
       {A::Write}},
      {"values as separate arguments", {"-p", "ATmega8", "-f", hex, "-r"}, "ATmega8", hex, "", 15, false, {A::Read}},
      {"a path with hyphens", {"-f" + dashed, "-v"}, "", dashed, "", -1, false, {A::Verify}},
      {"a path in one argument with blanks and \" -\"", {"-f" + blank, "-e"}, "", blank, "", -1, false, {A::Erase}},
      {"a relative path against the caller's folder", {"-fprog.hex", "-W"}, "", hex, "", -1, false, {A::Write}},
      {"dots resolved", {"-f./my-project/../prog.hex", "-W"}, "", hex, "", -1, false, {A::Write}},
      {"operations in the fixed order", {"-r", "-v", "-w", "-b", "-e"}, "", "", "", -1, false,
       {A::Erase, A::Blank, A::Write, A::Verify, A::Read}},
      {"-E -W -V and -V -W -E alike", {"-V", "-W", "-E"}, "", "", "", -1, false, {A::Erase, A::Write, A::Verify}},
      {"timing on, in any case", {"-t", "on", "-r"}, "", "", "on", -1, true, {A::Read}},
      {"timing joined", {"-TON"}, "", "", "ON", -1, true, {}},
      {"timing off", {"-toff"}, "", "", "off", -1, false, {}},
      {"--help runs nothing", {"--help"}, "", "", "", -1, false, {}},
      {"--help after an option ends its value", {"-pATmega8", "--help", "x"}, "ATmega8", "", "", 15, false, {}},
      {"unknown letters and digits open nothing and refuse the line", {"-x", "-1", "-", "-q", "-w"}, "", "", "", -1,
       false, {}},
      {"\"/\" opens no option", {"/w", "/r"}, "", "", "", -1, false, {}},
      // The selection stays, but nothing runs on a chip the line did not name.
      {"an unknown chip leaves the selection and runs nothing", {"-pATmega9999", "-r"}, "ATmega9999", "", "", -1, false, {}},
      {"the last of a repeated option", {"-pATtiny13", "-pATmega8"}, "ATmega8", "", "", 15, false, {}},
      {"quotes are plain characters", {"-p\"ATmega8\""}, "\"ATmega8\"", "", "", -1, false, {}},
      {"nothing", {}, "", "", "", -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the folder that relative paths start from. With the temporary folder
    // there, "-fprog.hex" and "-f./my-project/../prog.hex" must both end as the full path in hex.
    const TCommandLine cl = ParseCommandLine(c.args, dir.Path());
    EXPECT_EQ(cl.Slots[csDevice], c.device);
    EXPECT_EQ(cl.Slots[csFlashFile], c.file);
    EXPECT_EQ(cl.Slots[csTiming], c.timing);
    EXPECT_EQ(cl.ChipIndex, c.chip);
    EXPECT_EQ(cl.ShowTimes, c.showTimes);
    // The files named in the table were all written above, and a line without -f must not count as
    // a missing file either.
    EXPECT_FALSE(cl.FlashFileMissing);
    // A chip is unknown when the line gave a device text that matches no entry, as "ATmega9999" or
    // the quoted "ATmega8" does. An empty device slot also goes with index -1 but is not an
    // unknown chip.
    EXPECT_EQ(cl.UnknownChip, !cl.Slots[csDevice].empty() && c.chip < 0);
    EXPECT_EQ(Chain(cl.Slots), c.chain);
  }
}

// An argument that is no option, or that an option cannot take, is named, and nothing of
// the line runs: a script's typo never programs whatever file happens to be loaded.
TEST(CommandLine, BadArgumentsAreNamedAndRunNothing) {
  // The argument expected in BadArgument, with "" for a line that is accepted and has operations
  // to run.
  struct Case {
    std::vector<std::string> args;
    const char* bad;
  };
  // Where several arguments are bad, the first one is named: "-w -1 -q" reports "-1". A correct
  // option before or after the bad one changes nothing, and --help is reported here like an
  // argument that is no option.
  const std::vector<Case> cases = {
      {{"-w", "-pATmega8"}, ""},
      {{"-w", "-p", "ATmega8", "-t", "on"}, ""},
      {{"-w", "-x"}, "-x"},
      {{"--help", "-w"}, "--help"},
      {{"-w", "-1", "-q"}, "-1"},
      {{"-", "-r"}, "-"},
      {{"prog.hex", "-w"}, "prog.hex"},
      {{"-w", "prog.hex", "-pATmega8"}, "prog.hex"},
      {{"-wprog.hex"}, "-wprog.hex"},
      {{"/w", "-r"}, "/w"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const TCommandLine cl = ParseCommandLine(c.args, "/");
    EXPECT_EQ(cl.BadArgument, c.bad);
    // An accepted line must leave at least one operation pending. Without that half of the check,
    // a parser that dropped the operations of every line would pass.
    if (*c.bad) EXPECT_TRUE(Chain(cl.Slots).empty());
    else EXPECT_FALSE(cl.FlashFileMissing || Chain(cl.Slots).empty());
  }
  // The request for help is found by a separate function, since the parser reports "--help" as a
  // bad argument. The plain word "help" as the value of -f is no request.
  EXPECT_TRUE(AsksForHelp(std::vector<std::string>{"-w", "--help"}));
  EXPECT_TRUE(AsksForHelp(std::vector<std::string>{"-h"}));
  EXPECT_FALSE(AsksForHelp(std::vector<std::string>{"-w", "-f", "help"}));
  const std::string help = CommandLineHelp();
  // The blanks around each digit make the search find the exit status as an entry of its own, not
  // a digit inside some other word or number.
  for (const char* part : {"-p CHIP", "-f FILE", "Exit status", "CHIPBURN_QUIT_WHEN_DONE", "  0  ", "  1  ", "  2  ",
                           "  3  "})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

TEST(CommandLine, SplitPathIsJoinedWithBlanks) {
  TempDir dir;
  const std::string spaced = dir.Write("my project/x y.hex", "");
  const std::string dashed = dir.Write("my project/a -b.hex", "");
  // A path split by a shell at its blanks is joined again with one blank each.
  const TCommandLine joined = ParseCommandLine(std::vector<std::string>{"-f" + dir / "my", "project/x", "y.hex", "-r"}, "/");
  // Three arguments end up in one slot: the folder's "my", then "project/x", then "y.hex" become
  // "my project/x y.hex". The following "-r" ends the value and is still read as an option.
  EXPECT_EQ(joined.Slots[csFlashFile], spaced);
  EXPECT_FALSE(joined.FlashFileMissing);
  EXPECT_EQ(Chain(joined.Slots), std::vector<A>{A::Read});
  // A split part starting with "-" opens an option ("-b.hex": the blank check), so the name
  // is cut there; the cut name names no file, which clears the pending operations.
  const TCommandLine cut = ParseCommandLine(std::vector<std::string>{"-f" + dir / "my", "project/a", "-b.hex", "-w"}, "/");
  EXPECT_EQ(cut.Slots[csFlashFile], dir / "my project/a");
  EXPECT_TRUE(cut.FlashFileMissing);
  EXPECT_TRUE(Chain(cut.Slots).empty());
  // In one argument the same path is kept whole.
  const TCommandLine whole = ParseCommandLine(std::vector<std::string>{"-f" + dashed, "-r"}, "/");
  // The " -b" inside the argument opens no option here, because a new option is looked for at the
  // start of an argument and not within one.
  EXPECT_EQ(whole.Slots[csFlashFile], dashed);
  EXPECT_EQ(Chain(whole.Slots), std::vector<A>{A::Read});
}

TEST(CommandLine, MissingFlashFileClearsThePendingOperations) {
  TempDir dir;
  // Operations stand both before and after the missing file, so clearing them at the moment -f is
  // read would not be enough: -e and -r would fill their slots again.
  const TCommandLine cl = ParseCommandLine(std::vector<std::string>{"-w", "-fgone.hex", "-pATmega8", "-e", "-r", "-ton"}, dir.Path());
  EXPECT_TRUE(cl.FlashFileMissing);
  // The slot keeps the resolved path although no such file exists.
  EXPECT_EQ(cl.Slots[csFlashFile], dir / "gone.hex");
  EXPECT_EQ(cl.ChipIndex, 15) << "the chip is still selected";
  EXPECT_TRUE(cl.ShowTimes);
  EXPECT_TRUE(Chain(cl.Slots).empty());
  // Without -f the operations run on the current file.
  EXPECT_EQ(Chain(ParseCommandLine(std::vector<std::string>{"-r"}, dir.Path()).Slots), std::vector<A>{A::Read});
}

TEST(CommandLine, ClearPendingActionsKeepsChipFileAndTiming) {
  TempDir dir;
  const std::string hex = dir.Write("p.hex", "");
  TCommandLine cl = ParseCommandLine(std::vector<std::string>{"-e", "-b", "-w", "-v", "-r", "-f" + hex, "-pATmega8", "-ton"}, "");
  // A pending operation is held as its capital letter, even when the argument was "-w". The last
  // test fills the verify slot by hand in the same form.
  EXPECT_EQ(cl.Slots[csWrite], "W");
  ClearPendingActions(cl.Slots);
  // The three slots checked below are not operations, so clearing must pass them by.
  EXPECT_EQ(Chain(cl.Slots), std::vector<A>{});
  EXPECT_EQ(cl.Slots[csFlashFile], hex);
  EXPECT_EQ(cl.Slots[csDevice], "ATmega8");
  EXPECT_EQ(cl.Slots[csTiming], "on");
}

TEST(CommandLine, WriteThenAutomaticVerifyRunsVerifyOnce) {
  TPendingOptions slots = ParseCommandLine(std::vector<std::string>{"-w", "-v", "-r"}, "").Slots;
  // Taking the write empties that slot alone; the "V" from -v is still waiting when the next line
  // stores it again. One slot holds one request, so the two requests for a verify give a single
  // run.
  EXPECT_EQ(TakeNextAction(slots), A::Write);
  slots[csVerify] = "V";  // what the write driver does with "Verify Chip Writes" on
  EXPECT_EQ(TakeNextAction(slots), A::Verify);
  EXPECT_EQ(TakeNextAction(slots), A::Read);
  // With all slots taken the answer is None, which is what ends the loop in Chain.
  EXPECT_EQ(TakeNextAction(slots), A::None);
}

}  // namespace
