// Where the code generator's records go (unAVRCodeGenEmit.h).
#include "unAVRCodeGenEmit.h"

#include "InstructionUtils.h"
#include "UlbRecords.h"
#include "unAVRCodeGenOperands.h"

using avr_operand::Decimal;

// Emit0 and Emit1 pass empty operands down to Emit2, so every instruction record is appended there
// with the current line and file index.
int TAVRCodeEmitter::Emit0(int number) { return Emit2(number, std::string(), std::string()); }

int TAVRCodeEmitter::Emit1(int number, const std::string& operand) {
  const int r = Emit2(number, operand, std::string());
  // Only this path reports calls: an RCALL or CALL passed straight to Emit2 would not reach
  // OnCall. Outside a routine the caller's name is empty.
  if ((number == aiRCALL || number == aiCALL) && OnCall) {
    OnCall(CurrentRoutine ? CurrentRoutine->Name : std::string(), operand);
  }
  return r;
}

int TAVRCodeEmitter::Emit2(int number, const std::string& destination, const std::string& source) {
  Output.Add(MakeUlbInstruction(number, destination, source, CurrentLine, CurrentFileIndex));
  return 0;
}

void TAVRCodeEmitter::EmitLabelRecord(const std::string& name) {
  Output.Add(MakeUlbLabel(name, CurrentLine, CurrentFileIndex));
}

// Only makes the name; the caller places it with EmitLabelRecord. With routine "foo" and counter 7
// it gives "L_foo_7" and leaves 8.
std::string TAVRCodeEmitter::NewLocalLabel() {
  const std::string& owner = CurrentRoutine ? CurrentRoutine->Name : CurrentRoutineName;
  return "L_" + owner + "_" + Decimal(LabelCounter++);
}

void TAVRCodeEmitter::CallRoutine(const std::string& name) { Emit1(aiRCALL, name); }

std::string TAVRCodeEmitter::RecordText(const TULBStructure& rec) {
  if (rec.Kind() == rkLabel) return std::string(UlbLabel(rec).Text());
  // Any record that is not a label is read as an instruction, so source-line records must not be
  // passed in.
  const UlbInstruction in(rec);
  return FormatAsmInstruction(in.Number(), in.Op1(), in.Op2());
}

void TAVRCodeEmitter::MarkSourceLine(const TinstQIR& inst) {
  if (inst.Line <= 0) return;
  if (inst.FileIndex == LastFileIndex && inst.Line == LastLine) return;
  // Remembered even when writing is off, so switching it on midway through a line adds no record
  // for that line.
  LastFileIndex = inst.FileIndex;
  LastLine = inst.Line;
  if (!WriteSourceLines) return;
  const bool known = inst.FileIndex >= 0 && size_t(inst.FileIndex) < SourceFiles.size();
  Output.Add(MakeUlbSourceLine(known ? SourceFiles[size_t(inst.FileIndex)] : std::string(), inst.Line, inst.FileIndex));
}
