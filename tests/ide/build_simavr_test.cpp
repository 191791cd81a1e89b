// The linked program on an independent simulator: a program linked for the ATmega16 and
// encoded by the final assembler runs in simavr, which raises an external interrupt while
// the main loop waits. The interrupt routine and the routine it calls change registers in
// every way the context save must cover (any-case names, implicit writes of MUL, register
// pairs, a stepped pointer, SREG); after the return every register and SREG hold what they
// held before.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "../backend/linker_builder.h"
#include "unAVRUlb2Hex.h"

#ifdef KESTREL_HAVE_SIMAVR
#include "sim_avr.h"
#include "sim_core.h"
#include "sim_hex.h"
#include "sim_interrupts.h"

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

  avr_t* avr = avr_make_mcu_by_name("atmega16");
  ASSERT_NE(avr, nullptr);
  avr_init(avr);
  avr->log = 0;
  ihex_chunk_p chunks = nullptr;
  const int count = read_ihex_chunks(ws.project.HexFile.c_str(), &chunks);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    ASSERT_LE(chunks[i].baseaddr + chunks[i].size, avr->flashend + 1);
    std::memcpy(avr->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
  }
  free_ihex_chunks(chunks);
  avr_reset(avr);

  auto runUntil = [&](auto done) {
    for (int steps = 0; steps < 2000; ++steps) {
      if (done()) return true;
      avr->state = avr->state == cpu_Sleeping ? cpu_Running : avr->state;
      avr_run(avr);
    }
    return false;
  };
  const uint16_t countAddress = 0x80;  // the first global
  ASSERT_TRUE(runUntil([&] { return avr->pc == uint32_t(loop) * 2; }));
  uint8_t before[32];
  std::memcpy(before, avr->data, 32);
  uint8_t sregBefore = 0;
  READ_SREG_INTO(avr, sregBefore);
  EXPECT_EQ(sregBefore & 0x81, 0x81);  // I and C set

  avr_int_vector_t* int0 = nullptr;
  for (int i = 0; i < avr->interrupts.vector_count; ++i)
    if (avr->interrupts.vector[i] && avr->interrupts.vector[i]->vector == 1) int0 = avr->interrupts.vector[i];
  ASSERT_NE(int0, nullptr);
  ASSERT_NE(avr_raise_interrupt(avr, int0), 0);
  ASSERT_TRUE(runUntil([&] { return avr->data[countAddress] == 1 && avr->pc == uint32_t(loop) * 2; }));

  for (int r = 0; r < 32; ++r) EXPECT_EQ(avr->data[r], before[r]) << "R" << r;
  uint8_t sregAfter = 0;
  READ_SREG_INTO(avr, sregAfter);
  EXPECT_EQ(sregAfter, sregBefore);
  EXPECT_EQ(avr->data[0x0100], 0);  // the helper read through X, and X was restored
  avr_terminate(avr);
  std::free(avr);
#endif
}
