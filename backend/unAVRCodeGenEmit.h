#pragma once
// Where the code generator's records go: the instruction, label and source-line records it
// appends to the unit's container, each with the source position being translated, and the
// local labels it makes. It knows nothing of operands or of QIR operations; the generator
// (unAVRCodeGen.h) builds on it.
#include <string>
#include <vector>

#include "BackEnd.h"
#include "unIntermObj.h"
#include "unQIR.h"
#include "unULBFile.h"

class TAVRCodeEmitter {
public:
  // --- set by the compiler -----------------------------------------------------------
  // The unit's record container: the generator appends, the compiler inserts its header
  // and symbol records and saves it.
  TULBFile Output;
  // The source files of the unit; an instruction's FileIndex indexes this list.
  std::vector<std::string> SourceFiles;
  TCallEmittedEvent OnCall;

  // --- the position being translated ----------------------------------------------------
  TIntermObj* CurrentRoutine = nullptr;
  std::string CurrentRoutineName;  // the routine's DisplayName
  int CurrentFileIndex = 0;
  int CurrentLine = 0;
  int LastFileIndex = 0;
  int LastLine = 0;
  bool WriteSourceLines = true;
  int LabelCounter = 0;  // never reset: local labels stay unique within a unit

  // Append one instruction record (kind 210) at the current position; 0, or 1 when the
  // record could not be created. RCALL (33) and CALL (36) report the call through OnCall.
  int Emit0(int number);
  int Emit1(int number, const std::string& operand);
  int Emit2(int number, const std::string& destination, const std::string& source);
  // Appends a label record holding the name followed by ":".
  void EmitLabelRecord(const std::string& name);
  // "L_", the current routine's assembler-level name, "_" and LabelCounter (which then
  // grows). The routine's assembler-level name carries its unit's name, so the labels of
  // two units never collide at link time.
  std::string NewLocalLabel();
  // RCALL of a run-time routine.
  void CallRoutine(const std::string& name);
  // A source-line record for an instruction on a line other than the last one marked.
  void MarkSourceLine(const TinstQIR& inst);

  // The text of an instruction record as it would be assembled (for diagnostics).
  static std::string RecordText(const TULBStructure& rec);
};
