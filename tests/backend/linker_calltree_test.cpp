// Linker: loading, the call tree, placement order, the caller table and the messages of the
// loading and call-tree steps.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "SmallStack.h"
#include "UlbRecords.h"
#include "linker_builder.h"

using namespace linker_builder;

namespace {

std::vector<std::string> CallOrderNames(const TAVRLinker& l) {
  std::vector<std::string> names;
  for (const auto* r : l.CallOrder()) names.push_back(r->DisplayName);
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Routine-start records of the output in order, with their word addresses.
std::vector<std::pair<std::string, int>> Placed(const Workspace& ws) {
  std::vector<std::pair<std::string, int>> placed;
  for (const auto* r : ws.Records(rkRoutineStart)) {
    const UlbRoutineStart start(*r);
    placed.emplace_back(start.Name(), start.Address());
  }
  return placed;
}

}  // namespace

TEST(LinkerCallTree, CalleesFollowAllCallersAndPlacementRunsFromTheEnd) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& a = prog.AddRoutine("A");
  a.Nops(3);
  Routine& b = prog.AddRoutine("B");
  b.Call(a, "prog.apas");
  Routine& main = prog.AddRoutine("main");
  main.Call(a, "prog.apas").Call(b, "prog.apas");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();

  EXPECT_EQ(CallOrderNames(ws.linker), (std::vector<std::string>{"main", "B", "A"}));
  EXPECT_EQ(ws.linker.FindRoutine("A")->CallDepth, 2);
  // main first at the end of the vector table, then the others from the end of the order.
  // main: 2 RCALL + RJMP = 3 words; A: 3 NOP + RET = 4 words; B: RCALL + RET = 2 words.
  EXPECT_EQ(Placed(ws), (std::vector<std::pair<std::string, int>>{{"main", 20}, {"A", 23}, {"B", 27}}));
  EXPECT_EQ(ws.linker.CodeSize(), 29);
}

TEST(LinkerCallTree, CallerTableListsEverySubtreeUnderEachCaller) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& a = prog.AddRoutine("A");
  Routine& b = prog.AddRoutine("B");
  b.Call(a, "prog.apas");
  Routine& main = prog.AddRoutine("main");
  main.Call(a, "prog.apas").Call(b, "prog.apas");
  Routine& isr = prog.AddRoutine("interrupt", 2);
  isr.Nops(1);
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(ReadFile(ws.dir + "prog_callertable.txt"), "interrupt\r\nmain\r\n\tA\r\n\tB\r\n\t\tA\r\n");
}

TEST(LinkerCallTree, CallerTableWithoutInterruptStartsWithMain) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& c = prog.AddRoutine("C");
  Routine& b = prog.AddRoutine("B");
  b.Call(c, "prog.apas");
  Routine& a = prog.AddRoutine("A");
  a.Call(b, "prog.apas");
  prog.AddRoutine("main").Call(a, "prog.apas");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(ReadFile(ws.dir + "prog_callertable.txt"), "main\r\n\tA\r\n\t\tB\r\n\t\t\tC\r\n");
}

// A chain main -> R1 -> ... -> Rn.
static void Chain(Unit& prog, int n) {
  std::vector<Routine*> chain;
  for (int i = n; i >= 1; --i) {
    Routine& r = prog.AddRoutine("R" + std::to_string(i));
    if (!chain.empty()) r.Call(*chain.back(), "prog.apas");
    chain.push_back(&r);
  }
  prog.AddRoutine("main").Call(*chain.back(), "prog.apas");
}

TEST(LinkerCallTree, CallStackDepthLimit) {
  struct Case {
    int levels;
    bool interrupt;
    bool overflow;
  } cases[] = {{31, false, false}, {32, false, true}, {30, true, false}, {31, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + (c.interrupt ? " with interrupt" : ""));
    Workspace ws;
    Unit prog("prog.apas");
    Chain(prog, c.levels);
    if (c.interrupt) prog.AddRoutine("Tick", 4);
    ws.Link({&prog});
    EXPECT_EQ(ws.Messages(), c.overflow ? "Linker error: Call stack overflow \n" : "");
  }
}

// A cycle of calls ends the link; the message names the routines of the cycle, from the one
// declared first, and points at its declaration, whichever routine the walk met first.
TEST(LinkerCallTree, CyclesEndTheLinkWithRecursionAndOverflow) {
  struct Case {
    const char* name;
    bool direct;          // A calls itself
    bool behindAnother;   // main reaches the cycle through C, which the cycle also calls
    const char* message;
  } cases[] = {
      {"two routines", false, false, "Linker error: Recursion or cross-calling of  A (A -> B -> A)"},
      {"itself", true, false, "Linker error: Recursion or cross-calling of  A (A -> A)"},
      {"behind another", false, true, "Linker error: Recursion or cross-calling of  A (A -> B -> C -> A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    Unit prog("prog.apas");
    Routine& a = prog.AddRoutine("A");
    a.Position = PositionToRecord(MakePosition(4, 10));
    Routine& b = prog.AddRoutine("B");
    b.Position = PositionToRecord(MakePosition(9, 10));
    Routine& cr = prog.AddRoutine("C");
    cr.Position = PositionToRecord(MakePosition(14, 10));
    if (c.direct) {
      a.Edge("A", "prog.apas");
    } else if (c.behindAnother) {
      a.Edge("B", "prog.apas");
      b.Edge("C", "prog.apas");
      cr.Edge("A", "prog.apas");
    } else {
      a.Edge("B", "prog.apas");
      b.Edge("A", "prog.apas");
    }
    prog.AddRoutine("main").Call(c.behindAnother ? cr : a, "prog.apas");
    EXPECT_EQ(ws.Link({&prog}), 2);
    ASSERT_EQ(ws.messages.size(), 2u) << ws.Messages();
    EXPECT_EQ(ws.messages[0], c.message);
    EXPECT_EQ(ws.messages[1], "Linker error: Call stack overflow ");
    EXPECT_EQ(ws.files[0], "prog.apas");
    EXPECT_EQ(ws.positions[0], MakePosition(4, 10));
    EXPECT_FALSE(std::filesystem::exists(ws.dir + "prog.dbg"));
  }
}

TEST(LinkerCallTree, CallsThroughPointersChainWithoutARecursionPerRoutine) {
  // Every routine calls through a pointer, so each may reach every other: the deepest chain
  // runs through all of them, a return address each (two bytes on this chip) and one for
  // main's call. The RAM holds no stack at all, so that the message tells the bytes. Walked
  // on a thread whose stack a recursion per routine would overflow, and in time linear in
  // the routines.
  struct Case {
    int routines;
    bool mainCallsThroughAPointer;
  };
  for (const Case& c : {Case{3, false}, Case{3, true}, Case{4000, true}}) {
    SCOPED_TRACE(c.routines);
    Workspace ws;
    ws.linker.FlashEnd = 65536;
    ws.linker.RamEnd = ws.linker.FirstGlobal;
    Unit prog("prog.apas");
    std::vector<Routine*> targets;
    for (int i = 0; i < c.routines; ++i) targets.push_back(&prog.AddRoutine("R" + std::to_string(i)).I(aiICALL));
    Routine& main = prog.AddRoutine("main");
    for (Routine* r : targets) main.Call(*r, "prog.apas");
    if (c.mainCallsThroughAPointer) main.I(aiICALL);
    testsupport::RunOnStackOf(128 * 1024, [&] { ws.Link({&prog}); });
    EXPECT_NE(ws.Messages().find("and the hardware stack (" + std::to_string(2 * (c.routines + 1)) + " bytes)"),
              std::string::npos)
        << ws.Messages();
  }
}

TEST(LinkerCallTree, MissingRoutinesAndMain) {
  {
    Workspace ws;
    Unit prog("prog.apas");
    prog.AddRoutine("main").Edge("Nowhere", "prog.apas");
    EXPECT_EQ(ws.Link({&prog}), 1);
    EXPECT_EQ(ws.Messages(), "Linker error: Routine Nowhere not defined\n");
  }
  {
    Workspace ws;
    Unit prog("prog.apas");
    prog.AddRoutine("start");
    EXPECT_EQ(ws.Link({&prog}), 1);
    EXPECT_EQ(ws.Messages(), "Linker error: Function main not defined \n");
  }
}

TEST(LinkerCallTree, UsedUnitsAreLoadedFromTheSearchPathAndMissingOnesPassedOver) {
  Workspace ws;
  Unit lcd("lcd.apas");
  Routine& init = lcd.AddRoutine("LcdInit");
  init.Nops(2);
  lcd.Save(ws.app + "Uses");
  Unit prog("prog.apas");
  prog.Uses("lcd").Uses("gone");
  prog.AddRoutine("main").Call(init, "lcd.apas");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(ws.linker.SourceFiles(), (std::vector<std::string>{"TESTDEV.apas", "prog.apas", "lcd.apas"}));
  EXPECT_EQ(Placed(ws), (std::vector<std::pair<std::string, int>>{{"main", 20}, {"LcdInit", 22}}));
  // Source-file indices of placed records are indices into the linked table.
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkRoutineStart && UlbRoutineStart(*r).Name() == "LcdInit") {
      EXPECT_EQ(UlbRoutineStart(*r).FileIndex(), 2);
    }

  // A routine of a unit that is nowhere on the search path is not defined.
  Workspace ws2;
  Unit prog2("prog.apas");
  prog2.Uses("lcd");
  prog2.AddRoutine("main").Edge("LcdInit", "lcd.apas");
  EXPECT_EQ(ws2.Link({&prog2}), 1);
  EXPECT_EQ(ws2.Messages(), "Linker error: Routine LcdInit not defined\n");
}

TEST(LinkerCallTree, RedefinitionsAreReported) {
  Workspace ws;
  Unit other("other.apas");
  other.Global("count", rtByte);
  other.Global("?tmp", rtByte);
  other.AddRoutine("Helper");
  other.Save(ws.app + "Uses");
  Unit prog("prog.apas");
  prog.Uses("other");
  prog.Global("count", rtByte);
  prog.Global("?tmp", rtByte);
  prog.AddRoutine("Helper");
  prog.AddRoutine("main");
  ws.Link({&prog});
  EXPECT_EQ(ws.Messages(), "Linker error: Redefined:  count\nLinker error: Redefined:  Helper\n");
}

TEST(LinkerCallTree, MissingAndCorruptLibraries) {
  Workspace ws;
  ws.linker.Clear();
  ws.linker.Link({ws.dir + "absent.ulb"});
  EXPECT_EQ(ws.messages.front(), "Linker error: Could not find file:  " + ws.dir + "absent.ulb");

  Workspace ws2;
  const std::string bad = ws2.dir + "bad.ulb";
  std::ofstream(bad, std::ios::binary) << "NOT A LIBRARY";
  ws2.linker.Clear();
  ws2.linker.Link({bad});
  EXPECT_EQ(ws2.messages.front(), "Linker error: Corrupted ulb file:  " + bad);
  EXPECT_FALSE(std::filesystem::exists(ws2.dir + "prog.dbg"));
}

TEST(LinkerCallTree, OnlyTheFirst99MessagesAreSent) {
  Workspace ws;
  Unit prog("prog.apas");
  for (int i = 0; i < 120; ++i) {
    prog.Global("g" + std::to_string(i), rtByte);
    prog.Global("g" + std::to_string(i), rtByte);
  }
  prog.AddRoutine("main");
  EXPECT_EQ(ws.Link({&prog}), 120);
  EXPECT_EQ(ws.messages.size(), 99u);
}

TEST(LinkerCallTree, CancelInTheProgressWindowEndsTheLinkOnce) {
  Workspace ws;
  Unit prog("prog.apas");
  prog.AddRoutine("main").Nops(10);
  int calls = 0;
  ws.linker.OnProgress = [&](const std::string& text, int, bool& abort, int) {
    EXPECT_EQ(text, "Linking routine main");
    abort = ++calls == 3;
  };
  EXPECT_EQ(ws.Link({&prog}), 1);
  EXPECT_EQ(ws.Messages(), "Linker error: user abort \n");
  EXPECT_FALSE(std::filesystem::exists(ws.dir + "prog.dbg"));
}

TEST(LinkerCallTree, RoutineReachedOnlyFromAnInterruptRoutineIsPlaced) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& helper = prog.AddRoutine("Helper");
  helper.Nops(1);
  Routine& deeper = prog.AddRoutine("Deeper");
  helper.Call(deeper, "prog.apas");
  prog.AddRoutine("Tick", 4).Call(helper, "prog.apas");
  prog.AddRoutine("main");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(CallOrderNames(ws.linker), (std::vector<std::string>{"Tick", "main", "Helper", "Deeper"}));
  EXPECT_GE(ws.LabelAddress("prog_helper"), 20);
  EXPECT_GE(ws.LabelAddress("prog_deeper"), 20);
}

TEST(LinkerCallTree, AbsoluteRoutineAtTheVectorTableEndIsPlaced) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& boot = prog.AddRoutine("Boot", 20);
  boot.Nops(2);
  prog.AddRoutine("main").Call(boot, "prog.apas");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(Placed(ws), (std::vector<std::pair<std::string, int>>{{"Boot", 20}, {"main", 23}}));
}
