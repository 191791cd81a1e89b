// The library's source as the compiler sees it: every routine the code generator calls is
// there under its assembler-level name, written in inline assembler only, with labels of
// its own; the encoding of every line agrees with avr-as, avr-as accepts the whole of it for
// the enhanced core without JMP and CALL, and all but the "_hw" routines for the classic core
// (no MUL, MOVW, JMP or CALL).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Paths.h"
#include "RtlImage.h"
#include "RtlRunner.h"

using namespace e2e;

namespace {

// The names the code generator calls (docs/runtime-abi.md).
const char* const kContract[] = {
    "math_mpy8u", "math_mpy8s", "math_mpy16u", "math_mpy16s", "math_mpy32s", "math_div8u", "math_div8s",
    "math_div16u", "math_div16s", "math_div32u", "math_div32s", "math_double_float_fpadd1",
    "math_double_float_fpsub1", "math_double_float_fpmul1", "math_double_float_fpdiv1",
    "math_double_float_fpint", "math_double_float_long2fp", "math_double_float_dword2fp",
    "math_double_float_op_less",
    "math_double_float_op_big", "math_double_float_op_equ", "math_double_float_op_diff",
    "math_double_float_op_lequ", "math_double_float_op_gequ",
    // on the chips with MUL and MOVW
    "math_mpy8_hw", "math_mpy16_hw", "math_mpy32_hw"};

}  // namespace

TEST(RuntimeLibrarySource, EveryContractRoutineIsThereInAssemblerOnly) {
  const RtlRunner& lib = RtlRunner::Math();
  ASSERT_EQ(lib.Problem(), "");
  for (const char* name : kContract) {
    const UnitRoutine* r = lib.Unit().Find(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_TRUE(r->OnlyAsm) << name;
    EXPECT_FALSE(r->Lines.empty()) << name;
  }
  // Labels carry the unit's and their routine's names (without "double_float_"): they
  // share one name space with every label of the program.
  for (const UnitRoutine& r : lib.Unit().Routines) {
    std::string shortName = r.AsmName.substr(std::string("math_").size());
    if (shortName.rfind("double_float_", 0) == 0) shortName.erase(0, std::string("double_float_").size());
    const std::string prefix = platform::UpperCase("math_" + shortName + "_");
    for (const UnitAsmLine& l : r.Lines) {
      if (l.IsLabel) {
        EXPECT_EQ(l.Text.rfind(prefix, 0), 0u) << l.Text;
      }
    }
  }
}

TEST(RuntimeLibrarySource, LinesReadAsTheCompilerPassesThemOn) {
  UnitAsmLine l;
  ASSERT_TRUE(NormaliseAsmLine("    ldi   r16, 255   // all ones", l));
  EXPECT_FALSE(l.IsLabel);
  EXPECT_EQ(l.Text, "LDI\tR16,255");
  ASSERT_TRUE(NormaliseAsmLine("math_x_loop:", l));
  EXPECT_TRUE(l.IsLabel);
  EXPECT_EQ(l.Text, "MATH_X_LOOP");
  ASSERT_TRUE(NormaliseAsmLine("  ret", l));
  EXPECT_EQ(l.Text, "RET");
  EXPECT_FALSE(NormaliseAsmLine("   // only a comment", l));
}

TEST(RuntimeLibrarySource, EncodingAgreesWithAvrAsForBothCores) {
  if (!HaveAvrBinutils()) GTEST_SKIP() << "avr-as, avr-ld or avr-objcopy is missing";
  const RtlRunner& lib = RtlRunner::Math();
  ASSERT_EQ(lib.Problem(), "");
  // The whole library, for the enhanced core without JMP and CALL (the ATmega8's).
  std::vector<uint16_t> theirs;
  std::string error;
  ASSERT_TRUE(AssembleWithBinutils(lib.Image().AssemblerText, "avr4", theirs, error)) << error;
  const std::vector<uint16_t>& ours = lib.Image().Words;
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "word " << i;

  // What a classic chip may link: every routine but the "_hw" ones, which avr-as refuses
  // there (they are the ones with MUL and MOVW).
  UnitAsm classic = lib.Unit();
  std::erase_if(classic.Routines, [](const UnitRoutine& r) {
    return r.AsmName.size() > 3 && r.AsmName.compare(r.AsmName.size() - 3, 3, "_hw") == 0;
  });
  ASSERT_EQ(classic.Routines.size() + 3, lib.Unit().Routines.size());
  LibraryImage classicImage;
  ASSERT_TRUE(BuildLibraryImage(classic, classicImage, error)) << error;
  ASSERT_TRUE(AssembleWithBinutils(classicImage.AssemblerText, "avr2", theirs, error)) << error;
  EXPECT_EQ(classicImage.Words, theirs);
  EXPECT_FALSE(AssembleWithBinutils(lib.Image().AssemblerText, "avr2", theirs, error));
}

TEST(RuntimeLibrarySource, DelaysUnitReadsItsArgumentFromTheFrame) {
  UnitAsm unit;
  std::string error;
  ASSERT_TRUE(ReadUnitAsm(std::string(KESTREL_SOURCE_DIR) + "/Uses/delays.apas", unit, error)) << error;
  // DelayUs passes its argument on to DelayUsPasses, with the pass constants of the clock.
  for (const char* name : {"delays_delayms", "delays_delayuspasses"}) {
    const UnitRoutine* r = unit.Find(name);
    ASSERT_NE(r, nullptr) << name;
    ASSERT_GE(r->Lines.size(), 2u);
    EXPECT_EQ(r->Lines[0].Text, "LDD\tR24,Y+0");
    EXPECT_EQ(r->Lines[1].Text, "LDD\tR25,Y+1");
  }
}
