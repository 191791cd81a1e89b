/*
 * Keeps intermediate code as an ordered list of instructions, lets callers build and edit that
 * list, and writes it out as readable text. Each emitting method ends up in NewInstruction3, which
 * stamps the source position and appends; the emitter then fills in the kind, operator or text
 * that the instruction needs. The list owns its instructions, while these merely point to operand
 * descriptors that must outlive them. For the text form SaveQIR walks the list into Lines,
 * treating a bracketed routine as one stretch, and QIRText and SaveQIRToFile build on that result.
 */
#include "unQIR.h"

#include <algorithm>
#include <charconv>

#include "Paths.h"
#include "ReplaceFile.h"
#include "OperandDescriptors.h"

// Operators are classified by their numbers. This group and the one-operand group below do not
// overlap, and 24, negative numbers and numbers above 30 belong to neither, so a false here does
// not imply one operand.
bool IsTwoOperandOperator(int op) { return (op >= 0 && op <= 16) || op == 27 || op == 28; }

bool IsOneOperandOperator(int op) {
  return (op >= 17 && op <= 23) || op == 25 || op == 26 || op == 29 || op == 30;
}

bool IsComparisonOperator(int op) { return op >= 5 && op <= 10; }

bool IsCommutativeOperator(int op) {
  return op == 0 || op == 2 || op == 5 || op == 6 || op == 13 || op == 14 || op == 15;
}

TQIRmachine::TQIRmachine() = default;

TQIRmachine::~TQIRmachine() = default;

// The pointer stays good while other instructions are added or removed, because the list holds
// each instruction through its own pointer. An index is less durable: an insertion or removal
// before it shifts it.
TinstQIR* TQIRmachine::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[size_t(index)].get();
}

TinstQIR* TQIRmachine::Add(std::unique_ptr<TinstQIR> inst) {
  items_.push_back(std::move(inst));
  return items_.back().get();
}

// Out-of-range positions are clamped instead of refused: -5 inserts at the front, and a position
// past the end appends.
TinstQIR* TQIRmachine::Insert(int index, std::unique_ptr<TinstQIR> inst) {
  if (index < 0) index = 0;
  if (index > Count()) index = Count();
  auto it = items_.insert(items_.begin() + index, std::move(inst));
  return it->get();
}

void TQIRmachine::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

std::unique_ptr<TinstQIR> TQIRmachine::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  // Ownership leaves the list before the erase, which would otherwise destroy the instruction.
  // When moving one forward, count again after this: in A B C D, taking out A puts D at index 2,
  // so inserting at 2 places A before D.
  std::unique_ptr<TinstQIR> inst = std::move(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  return inst;
}

int TQIRmachine::IndexOf(const TinstQIR* inst) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == inst) return i;
  return -1;
}

void TQIRmachine::Reset() {
  // File names and instructions are cleared together because each instruction's FileIndex refers
  // to a place in SourceFiles. The pass state is reset while the instructions still exist. Lines
  // keeps the last written text.
  SourceFiles.clear();
  if (PassState) PassState->Reset();
  items_.clear();
}

// ---------------------------------------------------------------------------------------
// Emitting.

TinstQIR* TQIRmachine::NewInstruction3(TIntermObj* dest, TIntermObj* src1, TIntermObj* src2) {
  auto inst = std::make_unique<TinstQIR>();
  if (OnPosition) {
    std::string fileName;
    int line = 0;
    OnPosition(fileName, line);
    // File names are stored once and found again by search, so a return from the second file to
    // the first gives index 0 again. New names go to the end, which keeps the indexes in earlier
    // instructions valid.
    int index = -1;
    for (size_t i = 0; i < SourceFiles.size(); ++i)
      if (platform::SameText(SourceFiles[i], fileName)) {
        index = int(i);
        break;
      }
    if (index < 0) {
      SourceFiles.push_back(fileName);
      index = int(SourceFiles.size()) - 1;
    }
    inst->FileIndex = index;
    inst->Line = line;
  }
  inst->Dest = dest;
  inst->Src1 = src1;
  inst->Src2 = src2;
  // Plain assignment is the starting kind; emitters of other kinds overwrite it after this call
  // returns, when the instruction is already in the list.
  inst->Kind = qkAssign;
  return Add(std::move(inst));
}

TinstQIR* TQIRmachine::NewInstruction2(TIntermObj* dest, TIntermObj* src1) {
  return NewInstruction3(dest, src1, nullptr);
}

TinstQIR* TQIRmachine::EmitOperation(uint8_t op, TIntermObj* dest, TIntermObj* a,
                                     TIntermObj* b) {
  TinstQIR* inst = NewInstruction3(dest, a, b);
  inst->Operator = op;
  return inst;
}

TinstQIR* TQIRmachine::EmitKind(uint8_t kind, TIntermObj* dest, TIntermObj* src1) {
  TinstQIR* inst = NewInstruction3(dest, src1, nullptr);
  inst->Kind = kind;
  return inst;
}

// The label is kept by name, not as a pointer to its instruction, so a jump can be emitted before
// its label exists. EmitLabel and EmitAsm also use this helper, just to fill Text.
TinstQIR* TQIRmachine::EmitJump(uint8_t kind, const std::string& label) {
  TinstQIR* inst = EmitKind(kind, nullptr, nullptr);
  inst->Text = label;
  return inst;
}

TinstQIR* TQIRmachine::EmitSetBit(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoSetBit, dest, src, nullptr);
}

TinstQIR* TQIRmachine::EmitSwap(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoSwap, dest, src, nullptr);
}

// The routine goes into Src1, where the text writer looks for it. This instruction also ends the
// stretch that WriteRoutineQIR prints, so it has to follow the matching EmitRoutineBegin.
TinstQIR* TQIRmachine::EmitRoutineEnd(TIntermObj* routine) {
  return EmitKind(qkRoutineEnd, nullptr, routine);
}

TinstQIR* TQIRmachine::EmitRoutineBegin(TIntermObj* routine) {
  return EmitKind(qkRoutineBegin, nullptr, routine);
}

TinstQIR* TQIRmachine::EmitCall(TIntermObj* dest, TIntermObj* routine, const std::string& text) {
  TinstQIR* inst = EmitKind(qkCall, dest, routine);
  inst->Text = text;
  return inst;
}

// The comparison is part of the jump itself, so no operand is needed to hold its outcome. Operator
// values that are not comparisons give the one-operand forms below.
TinstQIR* TQIRmachine::EmitIfGoto(TIntermObj* a, TIntermObj* b, const std::string& label,
                                  uint8_t comparison) {
  TinstQIR* inst = NewInstruction3(nullptr, a, b);
  inst->Kind = qkIfGoto;
  inst->Text = label;
  inst->Operator = comparison;
  return inst;
}

TinstQIR* TQIRmachine::EmitLabel(const std::string& name) { return EmitJump(qkLabel, name); }

TinstQIR* TQIRmachine::EmitGoto(const std::string& label) { return EmitJump(qkGoto, label); }

TinstQIR* TQIRmachine::EmitReturn(TIntermObj* dest) { return EmitKind(qkReturn, dest, nullptr); }

// With qoLogicalNot as the operator the jump is taken when the single operand is false, and Src2
// stays null. EmitIfTrueGoto passes qoMove for the opposite test.
TinstQIR* TQIRmachine::EmitIfNotGoto(TIntermObj* cond, const std::string& label) {
  return EmitIfGoto(cond, nullptr, label, qoLogicalNot);
}

TinstQIR* TQIRmachine::EmitIfTrueGoto(TIntermObj* cond, const std::string& label) {
  return EmitIfGoto(cond, nullptr, label, qoMove);
}

TinstQIR* TQIRmachine::EmitBoolMarker() {
  TinstQIR* inst = EmitKind(qkBoolMarker, nullptr, nullptr);
  inst->Operator = qoMove;
  return inst;
}

TinstQIR* TQIRmachine::EmitAsm(const std::string& text, int flag) {
  TinstQIR* inst = EmitJump(qkAsm, text);
  inst->IntArg = flag;
  return inst;
}

TinstQIR* TQIRmachine::EmitMove(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoMove, dest, src, nullptr);
}
TinstQIR* TQIRmachine::EmitTypeCast(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoTypeCast, dest, src, nullptr);
}
TinstQIR* TQIRmachine::EmitCheck(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoCheck, dest, src, nullptr);
}
TinstQIR* TQIRmachine::EmitAddr(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoAddr, dest, src, nullptr);
}
TinstQIR* TQIRmachine::EmitNot(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoNot, dest, src, nullptr);
}
TinstQIR* TQIRmachine::EmitLogicalNot(TIntermObj* dest, TIntermObj* src) {
  return EmitOperation(qoLogicalNot, dest, src, nullptr);
}
TinstQIR* TQIRmachine::EmitLessEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoLessEqual, dest, a, b);
}
TinstQIR* TQIRmachine::EmitGreaterEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoGreaterEqual, dest, a, b);
}
TinstQIR* TQIRmachine::EmitNotEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoNotEqual, dest, a, b);
}
TinstQIR* TQIRmachine::EmitEqual(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoEqual, dest, a, b);
}
TinstQIR* TQIRmachine::EmitLess(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoLess, dest, a, b);
}
TinstQIR* TQIRmachine::EmitGreater(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoGreater, dest, a, b);
}
TinstQIR* TQIRmachine::EmitSub(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoSub, dest, a, b);
}
TinstQIR* TQIRmachine::EmitAdd(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoAdd, dest, a, b);
}
TinstQIR* TQIRmachine::EmitGetByte(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoGetByte, dest, a, b);
}
TinstQIR* TQIRmachine::EmitShl(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoShl, dest, a, b);
}
TinstQIR* TQIRmachine::EmitShr(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoShr, dest, a, b);
}
TinstQIR* TQIRmachine::EmitMod(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoMod, dest, a, b);
}
TinstQIR* TQIRmachine::EmitDiv(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoDiv, dest, a, b);
}
TinstQIR* TQIRmachine::EmitMul(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoMul, dest, a, b);
}
TinstQIR* TQIRmachine::EmitAnd(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoAnd, dest, a, b);
}
TinstQIR* TQIRmachine::EmitOr(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoOr, dest, a, b);
}
TinstQIR* TQIRmachine::EmitXor(TIntermObj* dest, TIntermObj* a, TIntermObj* b) {
  return EmitOperation(qoXor, dest, a, b);
}

// Src1 receives the pointer being followed and Extra the operand that stands for the memory behind
// it. For a byte operand whose parent is a pointer p, the text reads [p:ptr]:byte. A null operand
// yields an instruction with neither.
TinstQIR* TQIRmachine::EmitDeref(TIntermObj* dest, TIntermObj* indirect) {
  TinstQIR* inst = EmitOperation(qoDeref, dest, indirect ? indirect->Parent() : nullptr, nullptr);
  inst->Extra = indirect;
  return inst;
}

// ---------------------------------------------------------------------------------------
// Text form.

std::string QirTypeName(int typeCode) {
  switch (typeCode) {
    case otByte: return "byte";
    case otWord: return "word";
    case otDword: return "dword";
    case otShort: return "short";
    case otInteger: return "int";
    case otLongint: return "long";
    case otReal: return "real";
    case otArray: return "array";
    case otRoutine: return "routine";
    case otPointer: return "ptr";
    case otRecord: return "record";
    case otStructured: return "struct";
    case otEnumeration: return "enum";
    case otBit: return "bit";
    case otVoid: return "void";
    case otNone: return "none";
    default: return std::to_string(typeCode);
  }
}

namespace {

// Narrowing to float matters: as a double, the single nearest to 0.1 would print as
// 0.10000000149011612, while as a float it prints as 0.1.
std::string RealText(double v) {
  char buf[64];
  // The shortest text that reads back to the same single.
  auto res = std::to_chars(buf, buf + sizeof buf, float(v));
  return std::string(buf, res.ptr);
}

std::string OperandName(const TIntermObj* obj, int depth);

std::string OperandCore(const TIntermObj* obj, int depth) {
  if (!obj) return "nil";
  // Pointer chains in untrusted or hand-made descriptors could loop; stop deep ones.
  if (depth > 16) return "...";
  // The parent is tested first, since an operand with one denotes the memory behind it and not a
  // thing with its own name. An operand that is its own parent prints 17 brackets, for depths 0 to
  // 16, before the dots.
  if (obj->Parent()) return "[" + OperandName(obj->Parent(), depth + 1) + "]";
  // A constant that has a Child is shown by name instead of by value. A constant N with value 5
  // and type byte comes out as N=5:byte once the caller has added the type.
  if (obj->StorageClass == scConstValue && !obj->Child) {
    std::string value = obj->TypeCode == otReal ? RealText(FloatConstantValue(*obj))
                                                : std::to_string(obj->ConstValue());
    return obj->Name.empty() ? value : obj->Name + "=" + value;
  }
  if (!obj->Name.empty()) return obj->Name;
  if (!obj->DisplayName.empty()) return obj->DisplayName;
  return "?";
}

std::string OperandName(const TIntermObj* obj, int depth) {
  if (!obj) return "nil";
  return OperandCore(obj, depth) + ":" + QirTypeName(obj->TypeCode);
}

// An operand with the type it had before a conversion, when the optimizer recorded one.
std::string SourceText(const TIntermObj* obj, const TIntermObj* before) {
  std::string text = QirOperandText(obj);
  if (before) text += "(" + QirTypeName(before->TypeCode) + ")";
  return text;
}

// A null answer means that the operator is not written between two operands, and OperationText
// chooses its form by that.
const char* BinarySymbol(int op) {
  switch (op) {
    case qoAdd: return "+";
    case qoSub: return "-";
    case qoMul: return "*";
    case qoDiv: return "/";
    case qoMod: return "mod";
    case qoEqual: return "=";
    case qoNotEqual: return "<>";
    case qoGreater: return ">";
    case qoLess: return "<";
    case qoGreaterEqual: return ">=";
    case qoLessEqual: return "<=";
    case qoShr: return "shr";
    case qoShl: return "shl";
    case qoAnd: return "and";
    case qoOr: return "or";
    case qoXor: return "xor";
    case qoGetByte: return "getbyte";
    case qoBinary27: return "op27";
    case qoBinary28: return "op28";
    default: return nullptr;
  }
}

// A move answers an empty string, not null: it is a known operator that adds no word, so the text
// becomes just dest := a. The words bring their own trailing blank, which the minus sign leaves
// out.
const char* UnaryWord(int op) {
  switch (op) {
    case qoNot: return "not ";
    case qoAddr: return "addr ";
    case qoDeref: return "deref ";
    case qoTypeCast: return "cast ";
    case qoCheck: return "check ";
    case qoPush: return "push ";
    case qoPop: return "pop ";
    case qoMove: return "";
    case qoNegate: return "-";
    case qoSetBit: return "setbit ";
    case qoSwap: return "swap ";
    case qoLogicalNot: return "lnot ";
    default: return nullptr;
  }
}

// "dest := a op b" and its one-operand forms, for assignments (and removed instructions).
std::string OperationText(const TinstQIR& inst) {
  std::string a = SourceText(inst.Src1, inst.Extra2);
  std::string body;
  if (const char* sym = BinarySymbol(inst.Operator)) {
    body = a + " " + sym + " " + SourceText(inst.Src2, inst.Extra3);
  } else if (inst.Operator == qoDeref && inst.Extra) {
    // The operand behind the pointer already shows that pointer in brackets, so Src1 is not
    // printed as well. A dereference without Extra falls through to the plain word deref.
    body = QirOperandText(inst.Extra);
  } else if (inst.Operator == qoPop) {
    body = "pop";
  } else if (const char* word = UnaryWord(inst.Operator)) {
    body = std::string(word) + a;
  } else {
    body = "op" + std::to_string(inst.Operator) + " " + a;
    if (inst.Src2) body += ", " + SourceText(inst.Src2, inst.Extra3);
  }
  std::string text = inst.Dest ? QirOperandText(inst.Dest) + " := " + body : body;
  // The part after the semicolon is IntArg read as a type code.
  return text + "  ; " + QirTypeName(inst.IntArg);
}

std::string ConditionText(const TinstQIR& inst) {
  // These two operators mark tests of a single operand, as EmitIfNotGoto and EmitIfTrueGoto set
  // them; other values print two operands, with nil for a missing second one.
  switch (inst.Operator) {
    case qoLogicalNot: return "ifnot " + SourceText(inst.Src1, inst.Extra2);
    case qoMove: return "if " + SourceText(inst.Src1, inst.Extra2);
    default: {
      const char* sym = BinarySymbol(inst.Operator);
      std::string op = sym ? sym : "op" + std::to_string(inst.Operator);
      return "if " + SourceText(inst.Src1, inst.Extra2) + " " + op + " " +
             SourceText(inst.Src2, inst.Extra3);
    }
  }
}

std::string QuotedText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string RoutineName(const TIntermObj* routine) {
  if (!routine) return "nil";
  return routine->Name.empty() ? routine->DisplayName : routine->Name;
}

}  // namespace

std::string QirOperandText(const TIntermObj* obj) { return OperandName(obj, 0); }

std::string QirInstructionText(const TinstQIR& inst) {
  switch (inst.Kind) {
    case qkAssign:
      return OperationText(inst);
    case qkGoto:
      return "goto " + inst.Text;
    case qkIfGoto:
      return ConditionText(inst) + " goto " + inst.Text;
    case qkCall: {
      std::string text = "call " + RoutineName(inst.Src1);
      if (!inst.Text.empty()) text += " " + QuotedText(inst.Text);
      return inst.Dest ? QirOperandText(inst.Dest) + " := " + text : text;
    }
    case qkReturn:
      return inst.Dest ? "return " + QirOperandText(inst.Dest) : "return";
    case qkRemoved:
      return "removed " + OperationText(inst);
    case qkLabel:
      return inst.Text + ":";
    case qkRoutineBegin:
      return "routine " + RoutineName(inst.Src1);
    case qkRoutineEnd:
      return "end " + RoutineName(inst.Src1);
    case qkAsm:
      return "asm " + std::to_string(inst.IntArg) + " " + QuotedText(inst.Text);
    case qkBoolMarker:
      return "boolmarker";
    default:
      return "kind" + std::to_string(inst.Kind) + " " + OperationText(inst);
  }
}

void TQIRmachine::AppendInstructionLine(const TinstQIR& inst) {
  std::string line;
  if (TextWithPositions)
    line = "[" + std::to_string(inst.FileIndex) + ":" + std::to_string(inst.Line) + "] ";
  // Labels and routine brackets stand at the left margin, everything else is indented.
  if (inst.Kind != qkLabel && inst.Kind != qkRoutineBegin && inst.Kind != qkRoutineEnd)
    line += "  ";
  line += QirInstructionText(inst);
  Lines.push_back(std::move(line));
}

int TQIRmachine::WriteRoutineQIR(int beginIndex) {
  const TinstQIR* begin = Items(beginIndex);
  // An index that is not the start of a routine writes nothing, yet the answer still moves on, so
  // a loop over it ends. With ten instructions, -3 gives 1 and 20 gives 10.
  if (!begin || begin->Kind != qkRoutineBegin) return std::min(std::max(beginIndex, 0) + 1, Count());
  int i = beginIndex;
  for (; i < Count(); ++i) {
    const TinstQIR& inst = *items_[size_t(i)];
    AppendInstructionLine(inst);
    if (inst.Kind == qkRoutineEnd) return i + 1;
  }
  return i;
}

void TQIRmachine::SaveQIR() {
  Lines.clear();
  int i = 0;
  while (i < Count()) {
    if (items_[size_t(i)]->Kind == qkRoutineBegin) {
      // The answer is the index after the last line written and at least i + 1, so the loop
      // advances even when the routine has no end mark.
      i = WriteRoutineQIR(i);
    } else {
      AppendInstructionLine(*items_[size_t(i)]);
      ++i;
    }
  }
}

std::string TQIRmachine::QIRText() {
  // Lines is rebuilt on each call, so the text shows the current instructions. An empty list gives
  // an empty text; otherwise the last line also ends in a line feed.
  SaveQIR();
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += '\n';
  }
  return text;
}

bool TQIRmachine::SaveQIRToFile(const std::string& path) {
  // The whole text is finished before the file is touched, and the answer of ReplaceFileContents
  // is passed on unchanged.
  return platform::ReplaceFileContents(path, QIRText());
}
