// The library as the compiler makes it: Uses/math.apas compiled into "math.ulb" holds, for
// every routine, exactly the instructions and labels that the simavr checks of the other
// library tests ran (asm lines as records of kind 211, the routine's closing RET), calls
// between its routines as call edges, and no frame code; Uses/delays.apas compiles too.
// The instruction records need the code generator; until the compiler writes them those
// checks are skipped. The intermediate code (asm lines and their labels, after the
// optimizer) is checked in any case.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "AvrBackEnd.h"
#include "Paths.h"
#include "RtlImage.h"
#include "TempDir.h"
#include "InstructionUtils.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unIntermObj.h"
#include "UlbRecords.h"
#include "unULBFile.h"

using namespace e2e;

namespace {

struct CompileRun {
  int result = 1;
  std::string errors;
  // Per routine (assembler-level name, lower case): its asm lines and labels in QIR order.
  struct QirLine {
    bool IsLabel = false;
    std::string Text;
    int Flag = 0;  // an asm line's flag
  };
  std::map<std::string, std::vector<QirLine>> qir;
};

// Compiles one unit of `dir` with a fresh symbol table, as the build would for a unit of
// the library (the device's def unit uses it).
CompileRun CompileUnit(const std::string& dir, const std::string& file, double clock) {
  CompileRun run;
  TProcessor processor;
  processor.SearchPath.push_back(platform::IncludeTrailingSeparator(dir));
  processor.Clock = clock;
  TPascalCompiler c;
  TAvrBackEnd backEnd;
  c.SearchPaths = processor.SearchPath;
  c.Processor = &processor;
  c.BackEnd = &backEnd;
  c.OnError = [&run](std::unique_ptr<TErrorStructure> m) {
    run.errors += "E" + std::to_string(m->Code) + " " + std::to_string(PositionLine(m->Position)) + ": " + m->Text + "\n";
  };
  c.OnHint = [](std::unique_ptr<TErrorStructure>) {};
  c.SetDevice("atmega16");
  c.SetFileName(dir + "/" + file);
  c.Clock = clock;
  std::ifstream in(dir + "/" + file, std::ios::binary);
  c.SetSource(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), 1);
  run.result = c.Compile(true);
  const std::string unitName = platform::LowerCase(platform::ChangeFileExt(file, ""));
  std::vector<CompileRun::QirLine>* routine = nullptr;
  for (const auto& inst : c.Intermediate().Instructions()) {
    if (inst->Kind == qkRoutineBegin && inst->Src1) routine = &run.qir[platform::LowerCase(inst->Src1->Name)];
    else if (inst->Kind == qkRoutineEnd) routine = nullptr;
    else if (routine && inst->Kind == qkAsm) routine->push_back({false, inst->Text, inst->IntArg});
    // Labels the compiler makes itself (the routine's exit label: unit name, "_L_" and a
    // number) are not the library's.
    else if (routine && inst->Kind == qkLabel && inst->Text.rfind(unitName + "_L_", 0) != 0)
      routine->push_back({true, inst->Text, 0});
  }
  return run;
}

// Whether this compiler turns an asm block into instruction records yet.
bool CompilerHasInlineAssembler() {
  TempDir dir;
  std::ofstream(dir / "probe.apas") << "unit probe;\nprocedure p;\nbegin\n  asm\n    nop\n  end;\nend;\nend.\n";
  if (CompileUnit(dir.Path(), "probe.apas", 8).result != 0) return false;
  TULBFile ulb;
  if (ulb.LoadFromFile(dir / "probe.ulb") != 0) return false;
  return ulb.IndexOfKind(rkAsmInstruction) >= 0;
}

std::string Describe(const TULBStructure& rec) {
  const UlbInstruction r(rec);
  return std::to_string(r.Kind()) + " " + std::to_string(r.Number()) + " '" + std::string(r.Op1()) + "' '" +
         std::string(r.Op2()) + "'";
}

}  // namespace

TEST(RuntimeLibraryCompiled, MathUnitKeepsItsAsmLinesThroughTheOptimizer) {
  TempDir dir;
  std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Uses/math.apas", dir / "math.apas");
  const CompileRun run = CompileUnit(dir.Path(), "math.apas", 8);
  ASSERT_EQ(run.result, 0) << run.errors;
  UnitAsm unit;
  std::string error;
  ASSERT_TRUE(ReadUnitAsm(dir / "math.apas", unit, error)) << error;
  for (const UnitRoutine& routine : unit.Routines) {
    SCOPED_TRACE(routine.AsmName);
    auto it = run.qir.find(routine.AsmName);
    ASSERT_NE(it, run.qir.end()) << "no routine in the intermediate code";
    const std::vector<CompileRun::QirLine>& got = it->second;
    std::string listing;
    for (const auto& l : got) listing += (l.IsLabel ? "label " : "asm ") + l.Text + "\n";
    ASSERT_EQ(got.size(), routine.Lines.size()) << listing;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].IsLabel, routine.Lines[k].IsLabel) << k;
      EXPECT_EQ(got[k].Text, routine.Lines[k].Text) << k;
      // The user's asm lines carry flag 1 (records of kind 211).
      if (!got[k].IsLabel) {
        EXPECT_EQ(got[k].Flag, 1) << got[k].Text;
      }
    }
  }
}

TEST(RuntimeLibraryCompiled, MathUnitCompilesToTheCheckedInstructions) {
  if (!CompilerHasInlineAssembler()) GTEST_SKIP() << "the compiler does not compile asm blocks yet";
  TempDir dir;
  std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Uses/math.apas", dir / "math.apas");
  const CompileRun run = CompileUnit(dir.Path(), "math.apas", 8);
  ASSERT_EQ(run.result, 0) << run.errors;
  TULBFile ulb;
  ASSERT_EQ(ulb.LoadFromFile(dir / "math.ulb"), 0);

  UnitAsm unit;
  std::string error;
  ASSERT_TRUE(ReadUnitAsm(dir / "math.apas", unit, error)) << error;
  for (const UnitRoutine& routine : unit.Routines) {
    SCOPED_TRACE(routine.AsmName);
    // The routine's code: its label record right after its start record, then up to 299.
    long at = -1;
    for (std::size_t i = 0; i + 1 < ulb.Count(); ++i)
      if (ulb[i].Kind() == rkRoutineStart && platform::SameText(std::string(UlbLabel(ulb[i + 1]).Text()), routine.AsmName + ":"))
        at = long(i) + 2;
    ASSERT_GE(at, 0) << "no code for the routine";
    std::vector<const TULBStructure*> code;
    for (std::size_t i = std::size_t(at); i < ulb.Count() && ulb[i].Kind() != rkRoutineEnd; ++i) {
      const int kind = ulb[i].Kind();
      if (kind == rkInstruction || kind == rkAsmInstruction || kind == rkLabel) code.push_back(&ulb[i]);
    }
    // Expected: every asm line, then the routine's exit label (where an exit statement
    // would jump) and the RET of the routine's end.
    ASSERT_GE(code.size(), 2u);
    const TULBStructure& exitLabel = *code[code.size() - 2];
    EXPECT_EQ(exitLabel.Kind(), rkLabel) << Describe(exitLabel);
    EXPECT_EQ(platform::LowerCase(std::string(UlbLabel(exitLabel).Text())).rfind("math_l_", 0), 0u) << Describe(exitLabel);
    code.erase(code.end() - 2);
    ASSERT_EQ(code.size(), routine.Lines.size() + 1);
    for (std::size_t k = 0; k < routine.Lines.size(); ++k) {
      const UnitAsmLine& line = routine.Lines[k];
      const TULBStructure& r = *code[k];
      if (line.IsLabel) {
        EXPECT_EQ(r.Kind(), rkLabel) << Describe(r);
        EXPECT_TRUE(platform::SameText(std::string(UlbLabel(r).Text()), line.Text + ":"))
            << Describe(r) << " want " << line.Text;
        continue;
      }
      std::string mnemonic, op1, op2;
      SplitAsmLine2(line.Text, mnemonic, op1, op2);
      EXPECT_EQ(r.Kind(), rkAsmInstruction) << Describe(r);
      const UlbInstruction in(r);
      EXPECT_EQ(in.Number(), MnemonicToOpcode(mnemonic)) << Describe(r) << " want " << line.Text;
      EXPECT_TRUE(platform::SameText(std::string(in.Op1()), op1)) << Describe(r) << " want " << line.Text;
      EXPECT_TRUE(platform::SameText(std::string(in.Op2()), op2)) << Describe(r) << " want " << line.Text;
    }
    EXPECT_EQ(UlbInstruction(*code.back()).Number(), MnemonicToOpcode("RET")) << Describe(*code.back());
  }

  // The calls between the unit's routines are call edges, so the linker places the callee.
  std::set<std::pair<std::string, std::string>> edges;
  for (std::size_t i = 0; i < ulb.Count(); ++i)
    if (ulb[i].Kind() == rkCallEdge)
      edges.emplace(platform::LowerCase(std::string(UlbCallEdge(ulb[i]).Caller())),
                    platform::LowerCase(std::string(UlbCallEdge(ulb[i]).Callee())));
  auto hasEdge = [&](const std::string& from, const std::string& to) {
    for (const auto& [a, b] : edges)
      if ((a == from || a == "math_" + from) && (b == to || b == "math_" + to)) return true;
    return false;
  };
  EXPECT_TRUE(hasEdge("mpy8s", "mpy8u"));
  EXPECT_TRUE(hasEdge("div32s", "div32u"));
  EXPECT_TRUE(hasEdge("double_float_fpsub1", "double_float_fpadd1"));
  EXPECT_TRUE(hasEdge("double_float_fpmul1", "fp_pack"));
  EXPECT_TRUE(hasEdge("double_float_op_less", "fp_compare"));
}

TEST(RuntimeLibraryCompiled, DelaysUnitCompilesAtEveryClock) {
  TempDir dir;
  std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Uses/delays.apas", dir / "delays.apas");
  for (double clock : {8.0, 7.3728, 1.0, 20.0}) {
    const CompileRun run = CompileUnit(dir.Path(), "delays.apas", clock);
    EXPECT_EQ(run.result, 0) << clock << " MHz:\n" << run.errors;
  }
}
