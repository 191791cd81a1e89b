// The linked program on an independent simulator: a program linked for the ATmega16 and
// encoded by the final assembler runs in simavr, which raises an external interrupt while
// the main loop waits. The interrupt routine and the routine it calls change registers in
// every way the context save must cover (any-case names, implicit writes of MUL, register
// pairs, a stepped pointer, SREG); after the return every register and SREG hold what they
// held before.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "linker_builder.h"
#include "unAVRUlb2Hex.h"

#ifdef KESTREL_HAVE_SIMAVR
#include "AvrCore.h"

// libsimavr keeps some of its peripherals' allocations past avr_terminate.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsimavr\n"; }
#endif

using namespace linker_builder;

TEST(BuildOnSimavr, InterruptRoutineLeavesEveryRegisterAsItFoundIt) {
#ifndef KESTREL_HAVE_SIMAVR
  GTEST_SKIP() << "libsimavr is not installed";
#else
  Workspace ws;
  ws.linker.CoreVersion = 5;
  ws.linker.IntVectorsSize = 42;
  ws.linker.FlashEnd = 8192;
  Unit prog("prog.apas");
  prog.Global("count", rtByte);
  Routine& helper = prog.AddRoutine("Helper");
  helper.I(aiLDI, "r20", "$99").I(aiLD, "R21", "x+").I(aiMOVW, "R30", "R24");
  prog.AddRoutine("Tick", 2)  // INT0
      .I(aiLDI, "R16", "3")
      .I(aiLDI, "R17", "4")
      .I(aiMUL, "R16", "R17")
      .I(aiADIW, "R24", "1")
      .I(aiCLC)
      .I(aiLDS, "R18", "count")
      .I(aiINC, "R18")
      .I(aiSTS, "count", "R18")
      .Call(helper, "prog.apas");
  prog.AddRoutine("main")
      .UsesGlobal("count")
      .I(aiLDI, "R16", "$5F")
      .I(aiOUT, "$3D", "R16")  // SPL
      .I(aiLDI, "R16", "$04")
      .I(aiOUT, "$3E", "R16")  // SPH
      .I(aiLDI, "R16", "$40")
      .I(aiOUT, "$3B", "R16")  // GICR: INT0 enabled
      .I(aiLDI, "R16", "$55")
      .I(aiLDI, "R17", "$AA")
      .I(aiMOV, "R0", "R17")
      .I(aiMOV, "R1", "R16")
      .I(aiLDI, "R18", "$18")
      .I(aiLDI, "R20", "$20")
      .I(aiLDI, "R21", "$21")
      .I(aiLDI, "R24", "$11")
      .I(aiLDI, "R25", "$22")
      .I(aiLDI, "R26", "$00")
      .I(aiLDI, "R27", "$01")
      .I(aiLDI, "R30", "$33")
      .I(aiLDI, "R31", "$44")
      .I(aiSEC)
      .Asm(aiSEI);
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  TAVRulb2hex hex;
  std::string hexErrors;
  hex.OnMessage = [&](std::unique_ptr<TErrorStructure> m) { hexErrors += m->Text + "\n"; };
  ASSERT_EQ(hex.GenerateHex(ws.project.DbgFile, ws.project.HexFile), 0) << hexErrors;
  const int loop = ws.LabelAddress("L_main_end");
  ASSERT_GT(loop, 0);

  const auto core = testsupport::AvrCore::Make("atmega16");
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(core->LoadHex(ws.project.HexFile));
  using Stop = testsupport::AvrCore::Stop;
  const uint16_t countAddress = 0x80;  // the first global
  ASSERT_EQ(core->RunUntilPc(uint32_t(loop), 2000), Stop::Reached);
  uint8_t before[32];
  for (int r = 0; r < 32; ++r) before[r] = core->Reg(r);
  const uint8_t sregBefore = core->Sreg();
  EXPECT_EQ(sregBefore & 0x81, 0x81);  // I and C set

  ASSERT_TRUE(core->RaiseInterrupt(1));  // INT0
  ASSERT_EQ(core->RunUntil([&] { return core->Data(countAddress) == 1 && core->Pc() == uint32_t(loop); }, 2000),
            Stop::Reached);

  for (int r = 0; r < 32; ++r) EXPECT_EQ(core->Reg(r), before[r]) << "R" << r;
  EXPECT_EQ(core->Sreg(), sregBefore);
  EXPECT_EQ(core->Data(0x0100), 0);  // the helper read through X, and X was restored
#endif
}
