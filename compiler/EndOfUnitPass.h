#pragma once
// The end-of-unit pass: what runs when the text of a unit or a program has ended. It drops
// the locals never used, has the back end optimize the unit's intermediate code, checks the
// unit's symbols (function results never assigned, constants never used), has the back end
// generate the code, and writes the unit's compiled-unit file (".ulb") beside the source:
// routine, uses, record-type and symbol records, the code, the head records, the call graph
// and the source's date stamp. A unit with errors leaves no unit file.
//
// It works on what the compile (TPascalCompiler) lends and hands it, and never sees the
// compile itself.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "unMessages.h"

struct TCompilerSettings;
class TFunction;
class TIntermObj;
class TQIRmachine;
class TULBFile;
class TUnitSymbols;
class TUnitWriter;

// Identities of a unit's record types in its compiled file are this base plus the type's
// place among the unit's record types: stable from one compile to the next, and apart from
// the numbers of other units (the base comes from the unit's name) and from the codes of
// the simple types.
int RecordTypeIdBase(const std::string& unitName);

class TEndOfUnitPass {
public:
  // QIR operand descriptors by assembler-level name, as the compile made them.
  using TOperands = std::map<std::string, std::unique_ptr<TIntermObj>>;

  // What the compile around hands over.
  struct THost {
    // Counts an error and reports it at `position`.
    std::function<void(int code, TSourcePos position, const std::string& a1, const std::string& a2)> Error;
    std::function<void(int code, TSourcePos position, const std::string& a1)> Hint;
    // The errors the compile counted so far.
    std::function<int()> ErrorCount;
    // The export fingerprint of the compiled file of a used unit ("" when there is none).
    std::function<std::string(const std::string& unitName)> UsedUnitFingerprint;
    // Called for every call instruction the code generator emits.
    std::function<void(const std::string& callerAsmName, const std::string& calleeAsmName)> OnCall;
  };

  // What one unit's pass works on.
  struct TInput {
    std::string SourcePath;
    std::string UnitName;
    int32_t SourceDate = 0;  // the source's date stamp (DOS date-time)
    bool ClockDependent = false;
    // Where the call graph starts (the routine the rules ended in).
    TFunction* CallGraphRoot = nullptr;
    // The names the uses records are written for, in the uses list's order.
    std::vector<std::string> UsedUnits;
  };

  // Where the pass stands, for the position of an internal fault.
  enum class TStage { Idle, Finish, Optimize, CodeGen };

  // The settings, the unit's symbols, its intermediate code and its operands are the
  // compile's, lent.
  TEndOfUnitPass(const TCompilerSettings& settings, TUnitSymbols& unit, TQIRmachine& qir, const TOperands& operands,
                 THost host);
  ~TEndOfUnitPass();
  TEndOfUnitPass(const TEndOfUnitPass&) = delete;
  TEndOfUnitPass& operator=(const TEndOfUnitPass&) = delete;

  // Runs the pass; answers the error count.
  int Run(const TInput& input);

  // The unit's compiled-unit file in memory (its writer's): the pass and the back end
  // write it.
  TULBFile& File();
  TStage Stage() const { return stage_; }
  void ResetStage() { stage_ = TStage::Idle; }

private:
  // Marks the locals never used as dropped for the later stages.
  void DropUnusedLocals();
  // Hands the unit's code to the back end's optimizer (an internal error without one).
  void OptimizeUnit(const std::string& fileName);
  void WriteUsesRecords(const std::vector<std::string>& usedUnits);
  // The symbol records of what the unit keeps; reports unused constants, eliminated
  // locals, and function results never assigned (errors).
  void WriteSymbols(const std::string& fileName);
  // Symbols for the frame temporaries that the optimizer created without a name.
  void WriteFrameTemporaries();
  // The back end's code generation into the unit file.
  void GenerateCode();
  void RecordFrameExtents();
  // Empties the unit file of a unit that failed; answers the error count.
  int FailUnit();
  TIntermObj* FindObject(const std::string& name) const;

  const TCompilerSettings& settings_;
  TUnitSymbols& unit_;
  TQIRmachine& qir_;
  const TOperands& operands_;
  THost host_;
  std::unique_ptr<TUnitWriter> writer_;
  TStage stage_ = TStage::Idle;
};
