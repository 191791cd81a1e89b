#pragma once
// QIR: the list of three-address instructions the parser emits for one unit, which the
// optimizer rewrites in place and the code generator translates. TQIRmachine owns its
// instructions, and keeps what the back end's passes leave with it; the operands are
// descriptors owned elsewhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unIntermObj.h"

class TProjectInfo;

// Instruction kinds.
enum QirKind : uint8_t {
  qkAssign = 2,        // assignment or operation
  qkGoto = 3,
  qkIfGoto = 4,        // conditional goto
  qkCall = 5,
  qkReturn = 6,
  qkRemoved = 7,       // set by the optimizer
  qkLabel = 8,
  qkRoutineBegin = 9,
  qkRoutineEnd = 10,
  qkAsm = 11,          // one assembler line
  qkBoolMarker = 12,   // boolean-expression marker
};

// Operators.
enum QirOperator : uint8_t {
  qoAdd = 0,
  qoSub = 1,
  qoMul = 2,
  qoDiv = 3,
  qoMod = 4,
  qoEqual = 5,
  qoNotEqual = 6,
  qoGreater = 7,
  qoLess = 8,
  qoGreaterEqual = 9,
  qoLessEqual = 10,
  qoShr = 11,
  qoShl = 12,
  qoAnd = 13,
  qoOr = 14,
  qoXor = 15,
  qoGetByte = 16,   // byte number Src2 of Src1
  qoNot = 17,       // bitwise
  qoAddr = 18,
  qoDeref = 19,     // Extra is the indirect operand, Src1 its pointer
  qoTypeCast = 20,  // Src1 converted to Dest's type
  qoCheck = 21,
  qoPush = 22,
  qoPop = 23,
  qoMove = 24,
  qoNegate = 25,
  qoSetBit = 26,
  qoBinary27 = 27,
  qoBinary28 = 28,
  qoSwap = 29,       // swap nibbles
  qoLogicalNot = 30, // with a conditional goto: jump when false
  qoNone = 31,
};

bool IsTwoOperandOperator(int op);  // 0..16, 27, 28
bool IsOneOperandOperator(int op);  // 17..23, 25, 26, 29, 30
bool IsComparisonOperator(int op);  // 5..10
bool IsCommutativeOperator(int op); // 0, 2, 5, 6, 13, 14, 15

// One QIR instruction.
class TinstQIR {
 public:
  int FileIndex = 0;  // index into the machine's SourceFiles
  int Line = 0;
  int IntArg = 0;     // the operation's type code, or an assembler line's flag
  uint8_t Kind = 0;
  std::string Text;   // target label, label name, call text or assembler text
  TIntermObj* Dest = nullptr;
  TIntermObj* Src1 = nullptr;
  TIntermObj* Src2 = nullptr;
  TIntermObj* Extra = nullptr;   // a dereference's indirect operand
  TIntermObj* Extra2 = nullptr;  // the optimizer's: Src1's type before a conversion
  TIntermObj* Extra3 = nullptr;  // the optimizer's: Src2's type before a conversion
  uint8_t Operator = qoNone;
};

class TQIRmachine {
 public:
  // Asked for the source file name and line of the token being compiled.
  using TPositionEvent = std::function<void(std::string& fileName, int& line)>;

  TQIRmachine();
  virtual ~TQIRmachine();
  TQIRmachine(const TQIRmachine&) = delete;
  TQIRmachine& operator=(const TQIRmachine&) = delete;

  // --- the instruction list (owning) ---
  int Count() const { return int(items_.size()); }
  // The instruction at `index`; nullptr outside the list.
  TinstQIR* Items(int index) const;
  TinstQIR* operator[](int index) const { return Items(index); }
  // The last instruction (the one just emitted), nullptr for an empty list.
  TinstQIR* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  TinstQIR* Add(std::unique_ptr<TinstQIR> inst);
  // Inserts before `index` (0..Count()).
  TinstQIR* Insert(int index, std::unique_ptr<TinstQIR> inst);
  // Removes and frees the instruction at `index`.
  void Delete(int index);
  // Removes the instruction at `index` and hands it to the caller.
  std::unique_ptr<TinstQIR> Extract(int index);
  int IndexOf(const TinstQIR* inst) const;
  void Clear() { items_.clear(); }
  // The list itself, for passes that remove or insert many instructions in one sweep.
  std::vector<std::unique_ptr<TinstQIR>>& Instructions() { return items_; }
  const std::vector<std::unique_ptr<TinstQIR>>& Instructions() const { return items_; }

  // --- fields ---
  std::vector<std::string> SourceFiles;
  TPositionEvent OnPosition;
  int SizeMode = 3;
  uint8_t OptimizerOption = 0;  // handed to the optimizer before each run
  TProjectInfo* ProjectInfo = nullptr;
  // The text writer's lines (WriteRoutineQIR, SaveQIR).
  std::vector<std::string> Lines;
  // When set, every line of the text starts with "[file index:line] ".
  bool TextWithPositions = false;

  // What a pass of the back end leaves with the list because the rewritten instructions
  // refer to it (the optimizer and the descriptors it made): kept as long as the list and
  // reset with it. The list does not know what it holds.
  class TPassState {
   public:
    virtual ~TPassState() = default;
    virtual void Reset() {}
  };
  std::unique_ptr<TPassState> PassState;

  // Clears SourceFiles, resets the pass state and frees all instructions.
  void Reset();

  // --- emit operations: each appends a new instruction and returns it ---
  virtual TinstQIR* NewInstruction3(TIntermObj* dest, TIntermObj* src1, TIntermObj* src2);
  virtual TinstQIR* NewInstruction2(TIntermObj* dest, TIntermObj* src1);
  virtual TinstQIR* EmitSetBit(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitSwap(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitRoutineEnd(TIntermObj* routine);
  virtual TinstQIR* EmitRoutineBegin(TIntermObj* routine);
  virtual TinstQIR* EmitCall(TIntermObj* dest, TIntermObj* routine, const std::string& text);
  virtual TinstQIR* EmitIfGoto(TIntermObj* a, TIntermObj* b, const std::string& label,
                               uint8_t comparison);
  virtual TinstQIR* EmitLabel(const std::string& name);
  virtual TinstQIR* EmitGoto(const std::string& label);
  virtual TinstQIR* EmitReturn(TIntermObj* dest);
  virtual TinstQIR* EmitIfNotGoto(TIntermObj* cond, const std::string& label);
  virtual TinstQIR* EmitIfTrueGoto(TIntermObj* cond, const std::string& label);
  virtual TinstQIR* EmitBoolMarker();
  virtual TinstQIR* EmitAsm(const std::string& text, int flag);
  virtual TinstQIR* EmitMove(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitTypeCast(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitCheck(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitAddr(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitNot(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitLogicalNot(TIntermObj* dest, TIntermObj* src);
  virtual TinstQIR* EmitLessEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitGreaterEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitNotEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitLess(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitGreater(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitSub(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitAdd(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitGetByte(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitShl(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitShr(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitMod(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitDiv(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitMul(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitAnd(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitOr(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  virtual TinstQIR* EmitXor(TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  // Src1 := the indirect operand's Parent (the pointer), Extra := the indirect operand.
  virtual TinstQIR* EmitDeref(TIntermObj* dest, TIntermObj* indirect);

  // --- text form ---
  // Appends the text of the routine whose routine-begin instruction is at `beginIndex`,
  // up to and including its routine end (or the end of the list), to Lines; answers the
  // index after the last instruction written. An index that holds no routine begin writes
  // nothing and answers beginIndex + 1 (Count() at most).
  virtual int WriteRoutineQIR(int beginIndex);
  // Lines := the text of the whole unit, routines and any instruction outside them.
  virtual void SaveQIR();
  // SaveQIR, then Lines joined with "\n" (each line ends with one).
  std::string QIRText();
  // SaveQIR, then Lines written to a file; false when the file cannot be written.
  bool SaveQIRToFile(const std::string& path);

 private:
  TinstQIR* EmitOperation(uint8_t op, TIntermObj* dest, TIntermObj* a, TIntermObj* b);
  TinstQIR* EmitKind(uint8_t kind, TIntermObj* dest, TIntermObj* src1);
  TinstQIR* EmitJump(uint8_t kind, const std::string& label);
  void AppendInstructionLine(const TinstQIR& inst);

  std::vector<std::unique_ptr<TinstQIR>> items_;
};

// Text of one operand: its name (a constant without name: its value; an indirect operand:
// "[" pointer "]"), ":" and its type ("x:byte", "300:int", "[_p:ptr]:word", "1.5:real").
// A null operand gives "nil".
std::string QirOperandText(const TIntermObj* obj);
// Name of an operand type code ("byte", "int", "real", ...; an unknown code in decimal).
std::string QirTypeName(int typeCode);
// Text of one instruction without indentation or position ("_x:byte := _y:byte + 1:short
// ; byte", "goto L1", "L1:", "routine main").
std::string QirInstructionText(const TinstQIR& inst);
