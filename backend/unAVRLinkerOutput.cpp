// The linker's output (unAVRLinkerOutput.h).
#include "unAVRLinkerOutput.h"

#include "DebugTypeRecords.h"
#include "InstructionUtils.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "unTextOutput.h"

using namespace linker_detail;

namespace {

// The caller table repeats a routine's whole subtree under every caller, so its length can grow
// far faster than the number of routines; these two limits bound the output and the recursion.
constexpr std::size_t kMaxCallerTableLines = 200000;
constexpr int kMaxCallerTableDepth = 64;

}  // namespace

void TAVRLinkerOutput::AddDebugVariable(const TLinkerIntermediateObj& v, const TLinkerIntermediateObj* routine) {
  // An unknown pointee size (-1) becomes an empty text, which leaves room for the by-reference
  // mark below.
  const std::string pointee = v.IsPointer && v.PointeeSize >= 0 ? std::to_string(v.PointeeSize) : std::string();
  UlbDebugVariableFields f{.typeCode = v.TypeCode,
                           .size = v.Size,
                           .address = v.Address,
                           .displayName = v.DisplayName,
                           .fileName = v.FileName,
                           .asmName = v.Name,
                           .pointee = pointee};
  // Only parameters and locals get a scope, a frame offset and an owner; a global keeps the
  // defaults of these fields.
  if (routine) {
    f.scopeStart = routine->StartAddress;
    f.scopeEnd = routine->EndAddress;
    f.frameOffset = v.FrameOffset;
    f.owner = v.Owner;
    if (pointee.empty() && v.ByReference) f.pointee = UlbDebugVariable<const TULBStructure>::kByReference;
    f.localName = v.DisplayName;
  }
  output_->Add(MakeUlbDebugVariable(f));
}

void TAVRLinkerOutput::WriteDebugVariables() {
  std::vector<TDebugTypeSource> structured;
  // The variable's record must be added first, because the type entries below take their address
  // from the last output record.
  auto add = [&](const TLinkerIntermediateObj& v, const TLinkerIntermediateObj* routine) {
    AddDebugVariable(v, routine);
    // Arrays and records also carry their type, so the debugger can show their elements.
    if ((v.TypeCode == otArray || v.TypeCode == otRecord) && v.SourceLib && !v.ByReference)
      structured.push_back({v.SourceLib, v.SourceIndex, v.Name, UlbDebugVariable(*output_->Last()).Address()});
    // A parameter passed by reference: its record tells the size of the value it refers to.
    if (v.ByReference && v.SourceLib && v.SourceIndex < v.SourceLib->Count()) {
      // The type code comes from the library's own record, not from the linked object; arrays,
      // records and structured types passed by reference get no type entry here.
      const int code = UlbSymbol((*v.SourceLib)[v.SourceIndex]).TypeCode();
      if (code != rtArray && code != rtRecord && code != rtStructured)
        structured.push_back({v.SourceLib, v.SourceIndex, v.Name, UlbDebugVariable(*output_->Last()).Address()});
    }
  };
  for (const std::string& name : context_.UsedGlobals)
    if (const TLinkerIntermediateObj* g = context_.FindGlobal(name)) add(*g, nullptr);
  for (const TLinkerIntermediateObj* r : context_.CallOrder) {
    for (const TLinkerIntermediateObj* p : r->ParamList) add(*p, r);
    // The list also holds local constants, which the storage class test leaves out.
    for (const TLinkerIntermediateObj* l : r->LocalList)
      if (l->StorageClass == scRamVariable) add(*l, r);
  }
  // The type records follow after all variables, so that Last() above still meets the variable
  // just added.
  AppendDebugTypeRecords(*output_, structured);
}

// ---------------------------------------------------------------------------------------
// Caller table, vectors, summary, the file

void TAVRLinkerOutput::WriteCallerTable(const std::string& path) {
  std::vector<std::string> lines;
  // Walks the calls depth first, with one tab per level. If main calls A and B and both call C,
  // the lines are main, A, C, B, C, with C at two tabs each time. A name without a routine still
  // gets its line, but nothing below it.
  std::function<void(const std::string&, int)> add = [&](const std::string& name, int depth) {
    if (lines.size() >= kMaxCallerTableLines) return;
    lines.push_back(std::string(static_cast<std::size_t>(depth), '\t') + name);
    const TLinkerIntermediateObj* r = context_.FindRoutine(name);
    if (!r || depth >= kMaxCallerTableDepth) return;
    for (const std::string& callee : r->Callees) add(callee, depth + 1);
  };
  add("main", 0);
  // One heading line stands for all interrupt routines, hence the break after the first match.
  for (const TLinkerIntermediateObj* r : context_.CallOrder)
    if (platform::SameText(r->DisplayName, "interrupt")) {
      lines.insert(lines.begin(), "interrupt");
      break;
    }
  std::string reason;
  if (!SaveWholeTextFile(path, JoinCrLf(lines), &reason))
    context_.Report("", "Could not write file: ", path + ": " + reason);
}

void TAVRLinkerOutput::WriteVectorTable() {
  const int number = (context_.CoreVersion == 4 || context_.CoreVersion == 5) ? aiJMP : aiRJMP;
  auto vector = [&](int address, const std::string& target) {
    auto r = MakeUlbInstruction(number, target, {}, 0, 1);
    UlbInstruction(*r).SetAddress(address);
    return r;
  };
  const std::vector<std::string>& vectorTargets_ = context_.VectorTargets;
  // Each insert at the front pushes the earlier ones back, so going from the highest address down
  // leaves the vectors ascending. With four entries, a runs 3, 2, 1; slot 0 is kept for the reset
  // vector. Record indices taken before this call no longer hold afterwards.
  for (std::size_t a = vectorTargets_.size(); a-- > 1;)
    if (!vectorTargets_[a].empty()) output_->Insert(0, vector(static_cast<int>(a), vectorTargets_[a]));
  // Inserted last to become the first record; a main unit "Units/Lcd.apas" gives the target
  // "Lcd_main".
  output_->Insert(0, vector(0, UnitBaseName(context_.MainUnit) + "_main"));
}

void TAVRLinkerOutput::AddMemorySummary() {
  const TAVRLinkerOutput::Context& c = context_;
  // A RamTop of 0 means that no data memory was allocated, so the end of the globals is written as
  // 0.
  output_->Add(MakeUlbMemorySummary(c.RamTop != 0 ? c.GlobalsEnd : 0, c.RamTop, c.CodeSize, c.FlashEnd));
  output_->Add(MakeUlbStackInfo(c.RamEnd, c.SphUsed));
  // Each file is stored with its position in the list, so the list's order must not change before
  // this step.
  for (std::size_t i = 0; i < c.SourceFiles.size(); ++i)
    output_->Add(MakeUlbSourceFile(c.SourceFiles[i], static_cast<int32_t>(i)));
}

void TAVRLinkerOutput::SaveOutput(const std::string& path) {
  if (output_->SaveToFile(path) != 0) context_.Report("", "Could not write file: ", path);
}
