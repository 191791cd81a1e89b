#pragma once
// The AVR code generator: turns the optimized QIR of one compiled unit into AVR instruction
// records (kinds 200, 210, 211, 212, 299 with source-line 900 and referenced-symbol records)
// appended to the unit's compiled-unit container.
//
// The output is assembler text, not machine code: every instruction record names its
// instruction by the shared number (1..136) and carries its operands as the texts the final
// assembler resolves ("R16", "R16+1", "Y+4", "X+", "-Z", labels, "@name", "@@name",
// "#Push_name", "#Pop_name", "#IsrFrameLow_name", "#IsrFrameHigh_name").
//
// Register conventions of the generated code:
//   R28:R29 (Y)  frame pointer; locals and parameters are "Y+" offset
//   R26:R27 (X)  pointer of indirect loads and stores
//   R30:R31 (Z)  argument pointer of a call ("-Z") and program-memory pointer (LPM)
//   R16..R23     operands and results of the run-time routines (docs/runtime-abi.md)
//   R12..R15     remainder of the division routines
// The generator does not allocate registers: the optimizer names every operand. Where a
// sequence needs a register of its own (a constant into a low register, a store of memory
// into memory, a block copy), the generator saves that register with PUSH and restores it
// with POP, so no value the optimizer keeps in a register is disturbed.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unAVRCodeGenEmit.h"
#include "unAVRCodeGenOperands.h"
#include "unIntermObj.h"
#include "unMessages.h"

// The operands of the two LDI instructions with which an interrupt routine that needs a
// frame points Y at the frame area the linker reserves for it: "#IsrFrameLow_" or
// "#IsrFrameHigh_" followed by the routine's assembler-level name. The linker puts in the
// address; an interrupt routine never builds its frame below the Y it interrupted, where the
// interrupted code may be storing the arguments of a call (or may have changed only one
// byte of Y).
inline constexpr const char* kIsrFrameLow = "#IsrFrameLow_";
inline constexpr const char* kIsrFrameHigh = "#IsrFrameHigh_";
#include "BackEnd.h"
#include "unQIR.h"
#include "unULBFile.h"

// A QIR form the generator cannot translate (a missing operand, a store between two
// indirect operands). It ends the generation; the compiler reports it as an internal error.
class ECodeGenError : public KInternalError {
 public:
  using KInternalError::KInternalError;
};

class TAVRVirtualMachine : public TAVRCodeEmitter {
 public:
  TAVRVirtualMachine();
  virtual ~TAVRVirtualMachine();
  TAVRVirtualMachine(const TAVRVirtualMachine&) = delete;
  TAVRVirtualMachine& operator=(const TAVRVirtualMachine&) = delete;

  // --- set by the compiler (besides the emitter's Output, SourceFiles and OnCall) --------
  // Size of the interrupt vector table in words; a routine whose org address lies above 0
  // and below it is an interrupt routine. 0 until the compiler sets it.
  int IntVectorsSize = 0;
  // How the code reads program memory (BackEnd.h).
  using ProgramReach = TProgramReach;
  ProgramReach ProgramMemoryReach = ProgramReach::Near;
  // Whether the chip has MUL and MOVW (the enhanced cores): products then call the run-time
  // routines that use them.
  bool HardwareMultiplier = false;

  // Translates the whole instruction list of the machine. Throws ECodeGenError (or any
  // exception of a handler) for a form it cannot translate; the records written before
  // stay in Output.
  void GenerateCode(TQIRmachine& machine);

  // The instruction after the one being translated (null at the end).
  TinstQIR* NextInstruction = nullptr;

  // --- operations the handlers share ----------------------------------------------------
  // A new constant descriptor owned by the generator, typed by its value.
  TIntermObj* NewConstant(int64_t value);
  // A new real constant descriptor owned by the generator (IEEE single bytes).
  TIntermObj* NewRealConstant(double value);

  // LDD (aiLDD) reg := byte k of a frame operand, or STD of reg into it, at any offset.
  void FrameAccess(int number, const TIntermObj* op, int k, const std::string& reg);
  // Y := Y + bytes with SUBI and SBCI (any size; changes the flags).
  void AddToY(int64_t bytes);
  // The bytes of a routine's locals and of its parameters in its frame.
  static std::pair<int64_t, int64_t> FrameBytes(const TIntermObj* routine);
  // True for a routine placed at an interrupt vector (org address above 0 and below the
  // vector table size). The one test used for the epilogue and for early returns.
  bool IsInterruptRoutine(const TIntermObj* routine) const;

  // Moves `size` bytes (0..4) of an operand into R0..R3.
  void MoveToScratch(const TIntermObj* operand, int size);
  // The move operator on operands of the caller's choosing.
  void GenerateMove(TIntermObj* dest, TIntermObj* src);

 protected:
  // One instruction being translated: a copy of the QIR instruction whose sources may have
  // been replaced by the operand views; the QIR instruction itself is never changed.
  using Inst = TinstQIR;

  // Registers a sequence borrows: saved with PUSH when first taken, restored with POP (in
  // reverse order) by Release. PUSH and POP leave the status flags alone, so a borrowed
  // register can be released between a compare and its branch.
  class ScratchPool {
   public:
    ScratchPool(TAVRVirtualMachine& vm, uint32_t exclude) : vm_(vm), exclude_(exclude) {}
    ~ScratchPool() = default;
    // A free register, saved on first use; `high` asks for R16..R31 (for LDI and friends).
    int Take(bool high);
    // One high register kept for transfers that pass a byte straight through (read, then
    // write at once); it never holds a value across other instructions.
    int Shared() {
      if (shared_ < 0) shared_ = Take(true);
      return shared_;
    }
    // Restores every register taken (POP, in reverse order).
    void Release();
    uint32_t Excluded() const { return exclude_; }

   private:
    TAVRVirtualMachine& vm_;
    uint32_t exclude_;
    std::vector<int> taken_;
    int shared_ = -1;
  };

  // --- frame (unAVRCodeGen.cpp) ---
  void TranslateInstruction(TinstQIR& source);
  Inst ApplyOperandViews(const TinstQIR& inst);
  void Prologue(TIntermObj* routine);
  void Epilogue(TIntermObj* routine);
  void EarlyReturn();
  void GenerateInlineAsm(const std::string& text, int flag);
  void DispatchOperation(Inst& inst);
  void DispatchConditionalJump(Inst& inst);
  void GenerateCall(Inst& inst);
  // Whether the routine that begins at `index` of the machine calls a routine (a call
  // instruction, or a call in an assembler line) before it ends.
  bool RoutineCalls(int index) const;
  // Bookkeeping per routine.
  std::string exitLabel_;
  const TQIRmachine* machine_ = nullptr;
  int index_ = -1;  // the machine index of the instruction being translated

  // Reads byte k of an operand into register `reg` (text); nothing when it is already
  // there. `postIncrement` picks "X+" over "X" for an indirect operand.
  void ReadByte(ScratchPool& pool, const std::string& reg, const TIntermObj* src, int k,
                bool postIncrement);
  // Writes register `reg` into byte k of an operand.
  void WriteByte(const TIntermObj* dest, int k, const std::string& reg, bool postIncrement);
  // dest byte kd := src byte ks, through a borrowed register when neither is a register.
  void TransferByte(ScratchPool& pool, const TIntermObj* dest, int kd, const TIntermObj* src,
                    int ks, bool postIncrement);
  // dest bytes from..to-1 := the extension of a value whose top byte is byte from-1.
  void WidenBytes(ScratchPool& pool, const TIntermObj* dest, const TIntermObj* src, int from,
                  int to);
  // The move of `width` bytes (1, 2 or 4) with the widening of a narrower source.
  void MoveWidth(const TIntermObj* dest, const TIntermObj* src, int width);
  // dest := the first two bytes of src (a narrower src extended), read low byte first and
  // written high byte first.
  void StoreWordHighFirst(ScratchPool& pool, const TIntermObj* dest, const TIntermObj* src);
  // Loads X from an indirect operand's pointer when the optimizer has not put it there;
  // answers whether X was saved (and must be restored by RestoreX).
  bool PrepareX(const TIntermObj* indirect, uint32_t destMask);
  void RestoreX(bool saved);
  // Loads the address an address constant stands for into registers dest bytes 0..width-1.
  void LoadAddressConstant(ScratchPool& pool, const TIntermObj* dest, const TIntermObj* src,
                           int width);
  // regs := the program-memory byte address of the object named `name`, as wide as regs
  // (all of R16..R31 where a byte comes from an LDI).
  void LoadProgramAddress(const std::vector<std::string>& regs, const std::string& name);

  // --- handlers of moves and byte operations (unAVRCodeGenMove.cpp) ---
  void HandleMove(Inst& inst);
  void HandleBlockMove(Inst& inst);
  void HandleDeref(Inst& inst);
  void ProgramMemoryLoad(const TIntermObj* dest, const TIntermObj* pointer);
  // Z (and RAMPZ on far chips) := the program-memory byte address of an address constant
  // or of the pointer `op` holds. Uses R0 on far chips.
  void PointZAtProgramMemory(ScratchPool& pool, const TIntermObj* op);
  // R0 := the program byte at Z; with `step` the pointer then moves to the next byte,
  // either at once or through StepProgramPointer, which must follow once R0 is used.
  void ReadProgramByte(bool step);
  void StepProgramPointer();
  void HandleAddressOf(Inst& inst);
  void HandleGetByte(Inst& inst);
  void HandlePush(Inst& inst);
  void HandlePop(Inst& inst);
  void HandleSwap(Inst& inst);
  // dest := value bytes of a run-time routine's result registers (first register, width,
  // signedness), or R0.. when the optimizer reloads the destination from R0 right after.
  void DeliverRegisters(const TIntermObj* dest, int firstRegister, int width, bool isSigned);
  // dest := operand, by the same rule.
  void DeliverOperand(const TIntermObj* dest, const TIntermObj* value);
  bool NextReloadsFromR0(const TIntermObj* dest) const;

  // --- integer arithmetic, logic and shifts (unAVRCodeGenArith.cpp) ---
  void HandleAdd(Inst& inst, int width);
  void HandleSub(Inst& inst, int width);
  void HandleLogic(Inst& inst, int width, int op);
  void HandleXor(Inst& inst, int width);
  void HandleNot(Inst& inst, int width);
  void HandleShift(Inst& inst, bool left);
  void ShiftSteps(const std::vector<std::string>& bytes, bool left, bool arithmetic);
  void ShiftByCount(const TIntermObj* dest, const TIntermObj* src, const TIntermObj* count,
                    int countValue, bool left);
  void LimitWideShiftCount(ScratchPool& pool, const TIntermObj* count, const std::string& reg, int bits);
  // Byte k of an operand as a register text for an instruction that needs one, loading it
  // into a borrowed register when it is not a register operand; above the operand's own
  // bytes, `ext` (see ExtensionByte) when given.
  std::string RegisterByte(ScratchPool& pool, const TIntermObj* op, int k, int& borrowed,
                           const std::string& ext = {});
  // reg := byte k of an operand, or `ext` above its own bytes when given.
  void ReadByteOrExtension(ScratchPool& pool, const std::string& reg, const TIntermObj* op, int k,
                           const std::string& ext);
  // The byte that an operation `width` bytes wide reads above the own bytes of a narrower
  // variable operand (left so when operand preparation is off): a borrowed register holding
  // 0, or the operand's sign in every bit. It is made before the operation's carry chain
  // starts, since making it changes the flags. Empty when the operand reaches the width or
  // is a constant, whose value bytes carry their own extension.
  std::string ExtensionByte(ScratchPool& pool, const TIntermObj* op, int width);

  // --- run-time routines (unAVRCodeGenLibrary.cpp) ---
  void HandleMultiply(Inst& inst, int width);
  void HandleDivide(Inst& inst, int width, bool modulo);
  void HandleRealArithmetic(Inst& inst, int op);
  void HandleTypeCast(Inst& inst);
  // Loads two operands into the groups at R16 and R20 (`width` bytes each, narrower
  // operands extended by their signedness); `mayExchange` for commutative operations.
  void LoadOperandPair(const TIntermObj* a, const TIntermObj* b, int width, bool mayExchange);
  void LoadGroup(const TIntermObj* op, int firstRegister, int width);
  static bool IsValueConstant(const TIntermObj* op, int64_t value);
  static bool IsRealConstant(const TIntermObj* op, double value);

  // --- comparisons and conditional jumps (unAVRCodeGenCompare.cpp) ---
  void HandleComparison(Inst& inst, bool jump);
  void HandleRealComparison(Inst& inst, bool jump);
  void HandleBooleanJump(Inst& inst);
  void CompareBytes(ScratchPool& pool, const TIntermObj* a, const TIntermObj* b, int width,
                    bool allowImmediate);
  // The long-capable tail after a compare: branch `branch` to a local label holding an RJMP
  // to the target, and an RJMP around it.
  void LongJumpTail(int branch, const std::string& target);

  // --- data ---
  std::vector<std::unique_ptr<TIntermObj>> OwnedOperands;
  TIntermObj Src1View;
  TIntermObj Src2View;
  std::unique_ptr<TIntermObj> ScratchOperand;  // "R0", the destination of MoveToScratch
};
