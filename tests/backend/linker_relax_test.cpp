// Linker: widening of relative calls and jumps at the exact thresholds, code moved by the
// widening, branches pushed out of reach by later widenings, devices without CALL and JMP,
// programs beyond 64K words, and the program-memory limit.
#include <filesystem>

#include <gtest/gtest.h>

#include "InstructionUtils.h"
#include "UlbRecords.h"
#include "linker_builder.h"
#include "unAVRUlb2Hex.h"

using namespace linker_builder;

namespace {

constexpr int kCode = 20;  // first word after the vector table in the workspace

enum class Site { CallForward, CallBackward, JumpForward, JumpBackward };

// A program with one branch site at distance `a` (target word address minus the site's) and
// the instruction number the site has after linking.
struct Distance {
  Site site;
  int a;
  int expected;
};

// Builds the program for a distance; answers the site's record after the link.
const TULBStructure* LinkDistance(Workspace& ws, Site site, int a) {
  Unit prog("prog.apas");
  Routine* far = nullptr;
  if (site == Site::CallForward) far = &prog.AddRoutine("Far");
  Routine& main = prog.AddRoutine("main");
  switch (site) {
    case Site::CallForward:  // main: RCALL, a-2 NOPs, RJMP; Far right behind main
      main.Call(*far, "prog.apas").Nops(a - 2);
      break;
    case Site::CallBackward:  // back: -a NOPs, RCALL back
      main.Label("back").Nops(-a).I(aiRCALL, "back");
      break;
    case Site::JumpForward:  // RJMP fwd, a-1 NOPs, fwd:
      main.I(aiRJMP, "fwd").Nops(a - 1).Label("fwd");
      break;
    case Site::JumpBackward:
      main.Label("back").Nops(-a).I(aiRJMP, "back");
      break;
  }
  EXPECT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkInstruction) {
      const std::string_view target = UlbInstruction(*r).Op1();
      if (target == "back" || target == "fwd" || target == "prog_far") return r.get();
    }
  return nullptr;
}

}  // namespace

TEST(LinkerRelax, ThresholdsOfCallsAndJumps) {
  const Distance cases[] = {
      {Site::CallForward, 1860, aiRCALL},  {Site::CallForward, 1861, aiCALL},
      {Site::CallBackward, -2046, aiRCALL}, {Site::CallBackward, -2047, aiCALL},
      {Site::JumpForward, 2046, aiRJMP},    {Site::JumpForward, 2047, aiJMP},
      {Site::JumpBackward, -2047, aiRJMP},  {Site::JumpBackward, -2048, aiJMP},
  };
  for (const Distance& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.site)) + " at " + std::to_string(c.a));
    Workspace ws;
    const TULBStructure* site = LinkDistance(ws, c.site, c.a);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(UlbInstruction(*site).Number(), c.expected);
  }
}

TEST(LinkerRelax, WideningMovesTheCodeBehindTheSite) {
  Workspace ws;
  LinkDistance(ws, Site::CallForward, 1861);
  // main: CALL (2 words) + 1859 NOPs + RJMP; Far and every record of it one word later.
  EXPECT_EQ(ws.LabelAddress("L_main_end"), kCode + 2 + 1859);
  EXPECT_EQ(ws.LabelAddress("prog_far"), kCode + 1861 + 1);
  EXPECT_EQ(UlbRoutineStart(*ws.Records(rkRoutineStart).back()).Address(), kCode + 1862);
  EXPECT_EQ(ws.linker.CodeSize(), kCode + 1862 + 1);
  // Every record stands at the address that the words before it give.
  int address = kCode;
  for (const auto& r : ws.linker.Output().Records()) {
    if (r->Kind() == rkDebugVariable) break;
    const UlbCodeRecord placed(*r);
    if (placed.Address() < kCode) continue;  // vectors
    EXPECT_EQ(placed.Address(), address) << ULBRecordToText(*r);
    if (r->Kind() == rkInstruction) address += InstructionWords(UlbInstruction(*r).Number());
  }
}

TEST(LinkerRelax, JumpPushedOutOfReachByLaterWideningsIsWidenedToo) {
  Workspace ws;
  ws.linker.FlashEnd = 8192;
  Unit prog("prog.apas");
  Routine& main = prog.AddRoutine("main");
  // S1 jumps 2046 words forward and is kept short at first; three jumps behind it go 2100
  // words back and are widened, which puts fwd 2049 words from S1: beyond an RJMP's reach.
  main.Label("back").Nops(2100).I(aiRJMP, "fwd");
  for (int i = 0; i < 3; ++i) main.I(aiRJMP, "back");
  main.Nops(2042).Label("fwd");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  const TULBStructure* s1 = nullptr;
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkInstruction && UlbInstruction(*r).Op1() == "fwd") s1 = r.get();
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(UlbInstruction(*s1).Number(), aiJMP);
  EXPECT_EQ(ws.LabelAddress("fwd") - UlbInstruction(*s1).Address(), 2049 + 1);

  // The final assembler encodes every branch of the linked program.
  TAVRulb2hex hex;
  std::vector<std::string> errors;
  hex.OnMessage = [&](std::unique_ptr<TErrorStructure> m) { errors.push_back(m->Text); };
  EXPECT_EQ(hex.GenerateHex(ws.project.DbgFile, ws.project.HexFile), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(LinkerRelax, DevicesWithoutCallReportWhatIsOutOfReach) {
  {
    Workspace ws;
    ws.linker.NoCall = true;
    ws.linker.FlashEnd = 8192;  // on a flash of 4K words every word is in reach (below)
    Unit prog("prog.apas");
    Routine& far = prog.AddRoutine("Far");
    // Two calls beyond an RCALL's reach (2050 and 2049 words), one just within (2048).
    prog.AddRoutine("main").Call(far, "prog.apas").Call(far, "prog.apas").Call(far, "prog.apas").Nops(2046);
    EXPECT_EQ(ws.Link({&prog}), 2);
    EXPECT_EQ(ws.Messages(),
              "Linker error: Selected device does not support CALL instruction (prog_far is out of reach)\n"
              "Linker error: Selected device does not support CALL instruction (prog_far is out of reach)\n");
    EXPECT_FALSE(std::filesystem::exists(ws.project.DbgFile));
  }
  {
    // A jump of 2048 words still reaches; one of 2049 does not.
    Workspace ws;
    ws.linker.NoCall = true;
    ws.linker.FlashEnd = 8192;
    Unit prog("prog.apas");
    prog.AddRoutine("main").I(aiRJMP, "fwd").Nops(2047).Label("fwd").I(aiRJMP, "far").Nops(2048).Label("far");
    EXPECT_EQ(ws.Link({&prog}), 1);
    EXPECT_EQ(ws.Messages(), "Linker error: Selected device does not support JMP instruction (far is out of reach)\n");
  }
  {
    // A CALL written in inline assembler cannot run on such a device.
    Workspace ws;
    ws.linker.NoCall = true;
    Unit prog("prog.apas");
    prog.AddRoutine("main").Asm(aiCALL, "prog_main");
    EXPECT_EQ(ws.Link({&prog}), 1);
    EXPECT_EQ(ws.Messages(), "Linker error: Selected device does not support CALL instruction prog_main\n");
  }
}

// On a flash of 4K words the program counter wraps around: RCALL and RJMP reach every word
// the short way round, so nothing is refused or widened.
TEST(LinkerRelax, BranchesWrapAroundA4KWordFlash) {
  Workspace ws;
  ws.linker.NoCall = true;
  ws.linker.FlashEnd = 4096;
  Unit prog("prog.apas");
  Routine& far = prog.AddRoutine("Far");
  prog.AddRoutine("main").Label("top").I(aiRJMP, "fwd").Nops(3000).Label("fwd").Call(far, "prog.apas").I(aiRJMP, "top");
  EXPECT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkInstruction) EXPECT_NE(UlbInstruction(*r).Number(), aiJMP);
}

TEST(LinkerRelax, AddressesBeyond64KWords) {
  Workspace ws;
  ws.linker.FlashEnd = 0x20000;
  Unit prog("prog.apas");
  Routine& far = prog.AddRoutine("Far");
  far.Label("top").Nops(10).I(aiRJMP, "top");
  prog.AddRoutine("main").Call(far, "prog.apas").Nops(70000);
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  const auto starts = ws.Records(rkRoutineStart);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(UlbRoutineStart(*starts[1]).Address(), kCode + 2 + 70000 + 1);
  EXPECT_EQ(ws.LabelAddress("top"), kCode + 70003);
  bool sawCall = false;
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkInstruction && UlbInstruction(*r).Op1() == "prog_far") sawCall = UlbInstruction(*r).Number() == aiCALL;
  EXPECT_TRUE(sawCall);
  EXPECT_EQ(ws.linker.CodeSize(), kCode + 70003 + 12);
  const auto summary = ws.Records(rkMemorySummary);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(UlbMemorySummary(*summary[0]).CodeSize(), kCode + 70003 + 12);
}

TEST(LinkerRelax, PlacementStopsAtTheEndOfFlash) {
  Workspace ws;
  ws.linker.FlashEnd = 100;
  Unit prog("prog.apas");
  prog.AddRoutine("main").Nops(200);
  EXPECT_EQ(ws.Link({&prog}), 1);
  EXPECT_EQ(ws.Messages(), "Linker error: Not enough ROM \n");
  EXPECT_EQ(ws.files.front(), "prog");
}
