// Linker: interrupt vectors and the register context save of interrupt routines.
#include <gtest/gtest.h>

#include "InstructionUtils.h"
#include "UlbRecords.h"
#include "linker_builder.h"
#include "unAVRUlb2Hex.h"

using namespace linker_builder;

namespace {

// "MNEMONIC op1 op2" of the records of one routine's body, from its label on.
std::vector<std::string> Body(const Workspace& ws, const std::string& routine) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const auto& r : ws.linker.Output().Records()) {
    if (r->Kind() == rkRoutineStart) inside = UlbRoutineStart(*r).Name() == routine;
    if (!inside) continue;
    if (r->Kind() == rkRoutineEnd) break;
    if (r->Kind() != rkInstruction && r->Kind() != rkAsmInstruction) continue;
    const UlbInstruction in(*r);
    std::string line(MnemonicOf(in.Number()));
    for (const std::string_view op : {in.Op1(), in.Op2()})
      if (!op.empty()) line += " " + std::string(op);
    lines.push_back(line);
  }
  return lines;
}

// The registers pushed after the CLI that opens an interrupt routine, in push order.
std::vector<std::string> Pushed(const Workspace& ws, const std::string& routine) {
  std::vector<std::string> pushed;
  const auto body = Body(ws, routine);
  for (std::size_t i = 1; i < body.size() && body[i].rfind("PUSH ", 0) == 0; ++i) pushed.push_back(body[i].substr(5));
  return pushed;
}

}  // namespace

TEST(LinkerInterrupt, VectorAndContextSaveOfAnInterruptRoutine) {
  Workspace ws;
  ws.linker.CoreVersion = 5;
  ws.linker.IntVectorsSize = 42;
  Unit prog("prog.apas");
  prog.AddRoutine("Tick", 4).I(aiLDI, "R16", "5").I(aiMOV, "R17", "R16");
  prog.AddRoutine("main");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();

  EXPECT_EQ(Body(ws, "Tick"),
            (std::vector<std::string>{"CLI", "PUSH R17", "PUSH R16", "IN R16 SREG", "PUSH R16", "LDI R16 5",
                                      "MOV R17 R16", "POP R16", "OUT SREG R16", "POP R16", "POP R17", "SEI", "RETI"}));
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkAsmInstruction) {
      EXPECT_EQ(r->Ints[2], 35);
    }

  // Reset and interrupt vectors lead the file, JMP on this core.
  const auto& out = ws.linker.Output();
  ASSERT_GE(out.Count(), 2u);
  EXPECT_EQ(out[0].Ints[1], aiJMP);
  EXPECT_EQ(out[0].Ints[6], 0);
  EXPECT_EQ(out[0].Ints[5], 1);
  EXPECT_EQ(out[0].Strs[0], "prog_main");
  EXPECT_EQ(out[1].Ints[1], aiJMP);
  EXPECT_EQ(out[1].Ints[6], 4);
  EXPECT_EQ(out[1].Strs[0], "prog_Tick");
  EXPECT_EQ(out[2].Kind(), rkRoutineStart);

  // The routine's records stand at consecutive addresses after the inserted words, and its
  // end record and the next routine follow them.
  int address = 42;
  for (std::size_t i = 2; i < out.Count() && out[i].Kind() < rkRefConstant; ++i) {
    EXPECT_EQ(out[i].Ints[6], address) << ULBRecordToText(out[i]);
    if (out[i].Kind() == rkInstruction || out[i].Kind() == rkAsmInstruction) address += InstructionWords(out[i].Ints[1]);
  }
}

TEST(LinkerInterrupt, SavedRegistersByOperand) {
  struct Case {
    const char* name;
    int number;
    const char* a;
    const char* b;
    std::vector<std::string> pushed;  // push order: the sorted list from its end to its start
  } cases[] = {
      {"no register", aiNOP, "", "", {"R0"}},
      {"register plus offset", aiMOV, "R24+2", "R16", {"R26", "R16"}},
      {"lower case", aiINC, "r16", "", {"R16"}},
      {"multiply writes R1:R0", aiMUL, "R20", "R21", {"R21", "R20", "R1", "R0"}},
      {"word move writes pairs", aiMOVW, "R24", "R30", {"R31", "R30", "R25", "R24"}},
      {"immediate word add", aiADIW, "r24", "1", {"R25", "R24"}},
      {"post-increment steps X", aiLD, "R16", "X+", {"R27", "R26", "R16"}},
      {"pre-decrement steps Y", aiST, "-y", "R5", {"R5", "R29", "R28"}},
      {"displacement leaves Y", aiLDD, "R16", "Y+5", {"R16"}},
      {"LPM without operands loads R0", aiLPM, "", "", {"R0"}},
      {"ELPM Z+ steps Z", aiELPM, "R16", "z+", {"R31", "R30", "R16"}},
      // Registers are read as the encoders read them: R$1F is R31.
      {"hexadecimal register number", aiLDI, "R$1F", "5", {"R31"}},
      {"store from a register named in hexadecimal", aiST, "X+", "r0x10", {"R27", "R26", "R16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    Unit prog("prog.apas");
    prog.AddRoutine("Tick", 3).I(c.number, c.a, c.b);
    prog.AddRoutine("main");
    ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
    EXPECT_EQ(Pushed(ws, "Tick"), c.pushed);
  }
  // An indirect call reaches unknown code: every register is saved.
  Workspace ws;
  Unit prog("prog.apas");
  prog.AddRoutine("Tick", 3).I(aiICALL);
  prog.AddRoutine("main");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(Pushed(ws, "Tick").size(), 32u);
}

TEST(LinkerInterrupt, RegistersOfCalledRoutinesAndRunTimeRoutinesAreSaved) {
  Workspace ws;
  Unit math("math.apas");
  Routine& mpy = math.AddRoutine("math_mpy8u");
  mpy.AsmName = "math_mpy8u";
  mpy.I(aiMUL, "R16", "R17");
  math.Save(ws.app + "Uses");

  Unit prog("prog.apas");
  Routine& helper = prog.AddRoutine("Helper");
  helper.I(aiLDI, "R20", "1").Call(mpy, "math.apas");
  prog.AddRoutine("Tick", 2).I(aiLDI, "R18", "1").Call(helper, "prog.apas");
  prog.AddRoutine("main");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(Pushed(ws, "Tick"), (std::vector<std::string>{"R20", "R18", "R17", "R16", "R1", "R0"}));
  // Both callees are placed although only the interrupt routine calls them.
  EXPECT_GE(ws.LabelAddress("prog_helper"), 20);
  EXPECT_GE(ws.LabelAddress("math_mpy8u"), 20);
}

TEST(LinkerInterrupt, EveryReachableReturnRestoresTheContext) {
  Workspace ws;
  Unit prog("prog.apas");
  // An early return in the middle, and an inline RETI right before the routine's own one,
  // which can never run.
  prog.AddRoutine("Tick", 3)
      .I(aiCPI, "R16", "0")
      .I(aiBRNE, "L_go")
      .I(aiRETI)
      .Label("L_go")
      .I(aiINC, "R16")
      .Asm(aiRETI);
  prog.AddRoutine("main");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(Body(ws, "Tick"),
            (std::vector<std::string>{"CLI", "PUSH R16", "IN R16 SREG", "PUSH R16", "CPI R16 0", "BRNE L_go",
                                      "POP R16", "OUT SREG R16", "POP R16", "SEI", "RETI", "INC R16", "POP R16",
                                      "OUT SREG R16", "POP R16", "SEI", "RETI", "RETI"}));
  EXPECT_EQ(ws.LabelAddress("L_go"), 20 + 11);
}

TEST(LinkerInterrupt, BadAndSharedVectors) {
  {
    Workspace ws;
    ws.linker.CoreVersion = 5;
    Unit prog("prog.apas");
    prog.AddRoutine("Odd", 3);
    prog.AddRoutine("main");
    EXPECT_EQ(ws.Link({&prog}), 1);
    EXPECT_EQ(ws.Messages(), "Linker error: Bad interrupt vector address (000003) Odd\n");
  }
  {
    Workspace ws;
    Unit prog("prog.apas");
    prog.AddRoutine("First", 4);
    prog.AddRoutine("Second", 4);
    prog.AddRoutine("main");
    EXPECT_EQ(ws.Link({&prog}), 1);
    EXPECT_EQ(ws.messages.size(), 1u);
    EXPECT_NE(ws.Messages().find("Interrupt vector (000004) already used by prog_"), std::string::npos) << ws.Messages();
  }
  {
    // Odd vectors are fine where every vector is one RJMP word.
    Workspace ws;
    Unit prog("prog.apas");
    prog.AddRoutine("Odd", 3);
    prog.AddRoutine("main");
    EXPECT_EQ(ws.Link({&prog}), 0) << ws.Messages();
    EXPECT_EQ(ws.linker.Output()[1].Ints[1], aiRJMP);
    EXPECT_EQ(ws.linker.Output()[1].Ints[6], 3);
  }
}

TEST(LinkerInterrupt, VectorTableSizedByTheDevice) {
  Workspace ws;
  ws.linker.CoreVersion = 5;
  ws.linker.IntVectorsSize = 124;
  Unit prog("prog.apas");
  prog.AddRoutine("Late", 118);
  prog.AddRoutine("main");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(ws.linker.Output()[1].Ints[6], 118);
  EXPECT_EQ(ws.linker.Output()[1].Strs[0], "prog_Late");
  EXPECT_EQ(ws.Records(rkRoutineStart).front()->Ints[6], 124);
}

TEST(LinkerInterrupt, StatusRegisterIsNamedSoThatTheFinalAssemblerFindsIt) {
  struct Case {
    const char* name;
    bool declared;
    const char* asmName;
    const char* operand;
  } cases[] = {{"device names it SREG", true, "SREG", "SREG"},
               {"device gives it another assembler-level name", true, "_sreg", "_sreg"},
               {"device does not declare it", false, "", "$3F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    Unit device("TESTDEV.apas");
    if (c.declared) device.Variable("SREG", rtByte, 2, nullptr, 0x5F, c.asmName);
    device.Save(ws.app + "Defs");
    Unit prog("prog.apas");
    prog.AddRoutine("Tick", 3).I(aiINC, "R16");
    prog.AddRoutine("main");
    ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
    EXPECT_EQ(Body(ws, "Tick")[2], std::string("IN R16 ") + c.operand);
    // The final assembler encodes IN and OUT of the status register: its I/O address $3F.
    TAVRulb2hex hex;
    std::string errors;
    hex.OnMessage = [&](std::unique_ptr<TErrorStructure> m) { errors += m->Text; };
    ASSERT_EQ(hex.GenerateHex(ws.project.DbgFile, ws.project.HexFile), 0) << errors;
    TULBFile encoded;
    ASSERT_EQ(encoded.LoadFromFile(ws.project.DbgFile), 0);
    for (const auto& r : encoded.Records()) {
      if (r->Ints[1] == aiIN) {
        EXPECT_EQ(r->Strs[5], "B70F");  // IN R16, $3F
      }
      if (r->Ints[1] == aiOUT) {
        EXPECT_EQ(r->Strs[5], "BF0F");  // OUT $3F, R16
      }
    }
  }
}

// An interrupt routine that changes RAMPZ (ELPM with post-increment, OUT to RAMPZ) saves it
// after SREG and restores it before SREG: the interrupted code may stand between setting
// RAMPZ and its ELPM. One that only reads with ELPM leaves it alone.
TEST(LinkerInterrupt, RampzSavedWhereTheRoutineChangesIt) {
  struct Case {
    int number;
    const char* a;
    const char* b;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {aiELPM, "R0", "Z+",
       {"CLI", "PUSH R31", "PUSH R30", "PUSH R0", "IN R0 SREG", "PUSH R0", "IN R0 $3B", "PUSH R0", "ELPM R0 Z+",
        "POP R0", "OUT $3B R0", "POP R0", "OUT SREG R0", "POP R0", "POP R30", "POP R31", "SEI", "RETI"}},
      {aiOUT, "$3B", "R16",
       {"CLI", "PUSH R16", "IN R16 SREG", "PUSH R16", "IN R16 $3B", "PUSH R16", "OUT $3B R16", "POP R16",
        "OUT $3B R16", "POP R16", "OUT SREG R16", "POP R16", "SEI", "RETI"}},
      {aiELPM, "R5", "Z",
       {"CLI", "PUSH R5", "IN R5 SREG", "PUSH R5", "ELPM R5 Z", "POP R5", "OUT SREG R5", "POP R5", "SEI", "RETI"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(MnemonicOf(c.number)) + " " + c.a + " " + c.b);
    Workspace ws;
    ws.linker.CoreVersion = 5;
    ws.linker.IntVectorsSize = 42;
    Unit prog("prog.apas");
    prog.AddRoutine("Tick", 4).I(c.number, c.a, c.b);
    prog.AddRoutine("main");
    ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
    EXPECT_EQ(Body(ws, "Tick"), c.want);
  }
}
