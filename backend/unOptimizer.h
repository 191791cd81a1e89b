#pragma once
// The QIR optimizer. Each QIR machine owns one; the end-of-unit pass runs it through
// TQIRmachine::RunOptimizer over the unit's whole instruction list, which it rewrites in
// place routine by routine: unreachable blocks and jumps to the next label go, constants
// and copies are propagated and folded, redundant expressions and dead assignments are
// removed, conditions are folded, values live across register-destroying instructions are
// saved, operands are loaded into temporaries, and every temporary finally gets a register
// ("R0".."R14", "R16".."R24", the X pair "R26") or a frame slot ("?FLOC_"/"FLOC_" names).
//
// The passes are public so that tests and tools can run them one at a time on a machine
// handed to Attach; Optimize runs them all in their fixed order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "unIntermObj.h"
#include "unQIR.h"

// A straight run of instructions: control enters only at First and leaves only at Last.
class TBasicBlock {
 public:
  int First = 0;
  int Last = -1;
};

// One routine of the instruction list, from its routine-begin to its routine-end
// instruction (both indices into the machine's list).
class TOptimRoutine {
 public:
  TQIRmachine* Code = nullptr;
  int BeginIndex = 0;
  int EndIndex = 0;
  std::vector<std::unique_ptr<TBasicBlock>> Blocks;
};

// Where a tracked value (a temporary or a result) is defined and used.
class TDefUsesObjs {
 public:
  int DefIndex = -1;
  std::vector<TinstQIR*> UseInstructions;  // each using instruction once, ascending
  std::vector<int> UseIndices;
  // The instruction at which the record was made (records are made in instruction order).
  int CreatedAt = -1;
  // A use met before any definition (a value carried round a loop): the record's range
  // then starts at the routine's first instruction and the value is never split.
  bool UsedBeforeDefinition = false;
  // The last use, stretched to the last backward jump that returns into the range.
  int LiveEnd = -1;
  bool Dropped = false;
  // The defining instruction writes its result before it has read all its operands, so
  // the value overlaps one read the last time right there (set by BuildInterference).
  bool OverlapsLastRead = false;

  int LastUse() const { return UseIndices.empty() ? -1 : UseIndices.back(); }
  bool HasUses() const { return !UseIndices.empty(); }
};

class TInsertItem {
 public:
  std::unique_ptr<TinstQIR> Instruction;
  int Position = 0;
};

// Instructions waiting to be inserted. Every position refers to the list as it was before
// any of them is inserted; ApplyTo inserts them all in one sweep.
class TSortedInsertList {
 public:
  // After the items already queued at this position.
  void Add(std::unique_ptr<TinstQIR> inst, int position);
  // Before the items already queued at this position.
  void AddFirst(std::unique_ptr<TinstQIR> inst, int position);
  int Count() const { return int(items_.size()); }
  // Inserts every queued instruction (each before the instruction that stood at its
  // position) and empties the list.
  void ApplyTo(TQIRmachine& list);

 private:
  struct Queued {
    TInsertItem item;
    int group;     // 0 for AddFirst, 1 for Add
    int64_t order;  // AddFirst: later calls first; Add: earlier calls first
  };
  std::vector<Queued> items_;
  int64_t sequence_ = 0;
};

// What one inline-assembler line does to the registers.
struct AsmLineEffect {
  bool Calls = false;         // RCALL, CALL, ICALL, EICALL: every register may change
  uint32_t Writes = 0;        // bit n: Rn is written
  std::string JumpTarget;     // RJMP, JMP and branches: the label
};
AsmLineEffect InlineAsmEffect(const std::string& text);

class Toptimizer {
 public:
  Toptimizer();
  virtual ~Toptimizer();
  Toptimizer(const Toptimizer&) = delete;
  Toptimizer& operator=(const Toptimizer&) = delete;

  // Optimises the machine's instruction list in place. A failure leaves as an exception,
  // which the compiler reports; the list goes back whole.
  void Optimize(TQIRmachine& machine);
  // Forgets the routine list and restarts the numbering of temporaries.
  void Reset();

  // --- settings ---
  uint8_t OptimizerOption = 0;  // copied from the machine before each run
  // The "Prepare Operands" compiler option: load the operands of operations into
  // temporaries before allocation. On by default.
  bool PrepareOperandsSetting = true;
  // Off: the code stays as the parser emitted it (no propagation, folding, removal of
  // redundant, dead or unreachable code, no fused conditions); operands are still prepared
  // and every value still gets its register or frame slot, which the code generator needs.
  // For comparing a program's results with and without the optimizations.
  bool OptimizePasses = true;
  // The registers (bit k: Rk) that register variables hold. The program keeps values in
  // them across the whole run, so no temporary of any routine is placed there.
  uint32_t ReservedRegisters = 0;

  // --- state ---
  TQIRmachine* Machine = nullptr;
  std::vector<std::unique_ptr<TOptimRoutine>> RoutineList;
  TIntermObj* CurrentRoutine = nullptr;
  int TempCounter = 0;
  // Interned integer constants by value; emptied whenever the blocks are rebuilt.
  std::unordered_map<int64_t, TIntermObj*> ConstantTable;
  // Every descriptor the optimizer makes. They outlive Optimize (the rewritten
  // instructions refer to them) and are kept as long as the optimizer, so that a list
  // optimised twice never refers to a freed descriptor.
  TIntermObjList OwnedObjects;
  // The def-use table: the tracked values and their records (a value may have several
  // records; lookups find the first that is not dropped).
  std::vector<TIntermObj*> Keys;
  std::vector<std::unique_ptr<TDefUsesObjs>> Values;
  std::unordered_set<TIntermObj*> MultiDefined;
  std::vector<int> DeleteList;
  // Instructions that destroy registers: calls, clobbering operations and assembler
  // lines that call; ascending.
  std::vector<int> ClobberPositions;
  // Assembler lines that write registers, with the registers they write; ascending.
  std::vector<std::pair<int, uint32_t>> AsmClobbers;

  // --- passes (routine: index into RoutineList) ---
  // Sets Machine, splits the routines and builds their blocks, so that single passes can
  // run on the list.
  void Attach(TQIRmachine& machine);
  void SplitRoutines();
  void BuildBlocks(int routine);
  void RemoveUnreachableBlocks(int routine);
  void RemoveJumpsToNextLabel(int routine);
  void RebuildBlocks();
  void OptimizeRoutine(int routine);

  void ConstantPropagation(int routine);
  void FoldConstants(TinstQIR& inst);
  void SimplifyAlgebra(TinstQIR& inst);
  void CopyPropagation(int routine);
  void RedundantExpressions(int routine);
  TIntermObj* InternConstant(int64_t value);
  TIntermObj* NewTemporary();
  std::unique_ptr<TinstQIR> MakeLoad(TIntermObj* d);

  void DeadCodeElimination(int routine);
  void ThreadBooleanJumps(int routine);
  void BuildDefUse(int routine);
  void FoldConstantConditions(int routine);
  // Deletes the instructions of DeleteList (each once) and empties it.
  void ApplyDeleteList();
  void SplitLiveRanges(int routine);
  void PrepareOperands(int routine);
  void BuildInterference(int routine);
  void AllocateLowRegisters(int routine);
  void AllocateHighRegisters(int routine);
  // Wraps the uses and the definition of every value that found no register in PUSH
  // and POP of a scratch register range, then inserts everything the allocators queued.
  void SpillOverflow();

  // The first record of a tracked value, nullptr when it is not tracked.
  TDefUsesObjs* FindRecord(const TIntermObj* value) const;

 private:
  // PrepareOperands' work on one routine (unOptimizerOperands.cpp).
  class OperandPreparer;

  TOptimRoutine* Routine(int index);
  // Calls `blockStart` at the start of every block of the routine and `each` for every
  // instruction of it, in order.
  void WalkBlocks(int routine, const std::function<void()>& blockStart,
                  const std::function<void(TinstQIR&)>& each);
  void RemoveInstructions(std::vector<int> indices);
  TIntermObj* Own(std::unique_ptr<TIntermObj> obj);
  TIntermObj* ConstantAs(TIntermObj* constant, const TIntermObj* typeHolder);
  TIntermObj* IndirectWithPointer(TIntermObj* indirect, TIntermObj* pointer);
  // The Boolean the generated code computes: 0, or every bit set.
  TIntermObj* BooleanConstant(bool value);
  // A folded comparison's move: in the width of its destination.
  static void MoveInDestinationWidth(TinstQIR& inst);
  TIntermObj* RealConstant(double value);
  void SubstituteAndFold(TinstQIR& inst, const std::unordered_map<TIntermObj*, TIntermObj*>& table);
  TDefUsesObjs* NewRecord(TIntermObj* value, int defIndex, int createdAt);
  // Drops the first record of a value (its next record, if any, becomes the first).
  void DropRecord(const TIntermObj* value);
  void ComputeLiveEnds(int routine);
  bool ClobberBetween(int from, int to) const;
  bool AsmClobbersRegisters(const TIntermObj* value, int firstRegister, int size) const;
  void Allocate(int routine, bool high);
  // Gives every coloured value of the class (`high`: the upper registers) among `heads`
  // its register, the colours starting at the given byte offsets; a value that does not
  // fit goes to the overflow list. Returns the registers used, bit n for the class's
  // register n.
  uint32_t PlaceInRegisters(const std::vector<TIntermObj*>& heads, const std::vector<int>& offsets, bool high);
  // Gives the class's frame values their slots after the `frameBase` bytes of locals, and
  // queues the moves of locals that arrive in R0; returns the bytes of slots.
  int PlaceInFrame(const std::vector<TIntermObj*>& heads, bool high, int frameBase, const std::string& routineName);
  void SpillAround(int position, TIntermObj* value, bool isUse, bool isDefinition);

  int currentIndex_ = -1;
  // Every record of each tracked value, in table order.
  std::unordered_map<const TIntermObj*, std::vector<size_t>> records_;
  // Converted copies of constants, so that one conversion makes one descriptor.
  struct ConstantCopyKey {
    const TIntermObj* constant;
    int typeCode;
    int size;
    uint8_t typeClass;
    uint8_t signedness;
    bool operator==(const ConstantCopyKey& o) const {
      return constant == o.constant && typeCode == o.typeCode && size == o.size &&
             typeClass == o.typeClass && signedness == o.signedness;
    }
  };
  struct ConstantCopyHash {
    size_t operator()(const ConstantCopyKey& k) const;
  };
  std::unordered_map<ConstantCopyKey, TIntermObj*, ConstantCopyHash> constantCopies_;
  // Allocation state of the routine being allocated.
  std::unordered_map<const TIntermObj*, int> frameMoves_;
  std::vector<TIntermObj*> lowOverflow_;
  std::vector<TIntermObj*> highOverflow_;
  TSortedInsertList pending_;
};
