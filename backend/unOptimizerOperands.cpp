// Operand preparation: before allocation, the operands of operations are loaded into
// temporaries (widened where an operation reads them wider), and pointers that code reads
// or writes through go into the X pair. A table of what each temporary holds lets a
// stretch of code reuse a load until something overwrites it, or, for volatile memory,
// not at all.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "OperandDescriptors.h"
#include "unOptimizer.h"
#include "unOptimizerInternal.h"

using namespace optimizer_detail;

namespace {

// Loaded values of one stretch of code: which temporary holds which value. A value that
// changes without the program's own stores (a volatile variable, a device register) is
// never entered: every read of it loads it again.
class LoadTable {
 public:
  void Clear() {
    byValue_.clear();
    byTemp_.clear();
  }
  TIntermObj* Find(const TIntermObj* value) const {
    auto it = byValue_.find(value);
    return it == byValue_.end() ? nullptr : it->second;
  }
  void Enter(TIntermObj* temp, TIntermObj* value) {
    if (ReadsAfresh(value)) return;
    if (!byValue_.count(value)) byValue_[value] = temp;
    byTemp_[temp] = value;
  }
  void DropTemp(const TIntermObj* temp) {
    auto it = byTemp_.find(temp);
    if (it == byTemp_.end()) return;
    auto v = byValue_.find(it->second);
    if (v != byValue_.end() && v->second == temp) byValue_.erase(v);
    byTemp_.erase(it);
  }
  void DropValue(const TIntermObj* value) {
    auto it = byValue_.find(value);
    if (it == byValue_.end()) return;
    byTemp_.erase(it->second);
    byValue_.erase(it);
  }
  // A written operand: no entry may hold or be its old value, or the old value of a
  // variable that shares bytes with it, any longer.
  void DropWritten(const TIntermObj* d) {
    DropValue(d);
    DropTemp(d);
    for (const TIntermObj* other : KeysSharingMemory(byValue_, d)) DropValue(other);
  }
  void DropTempsNamed(const std::string& name) {
    std::vector<const TIntermObj*> temps;
    for (auto& e : byTemp_)
      if (e.first->Name == name) temps.push_back(e.first);
    for (const TIntermObj* t : temps) DropTemp(t);
  }

 private:
  std::unordered_map<const TIntermObj*, TIntermObj*> byValue_;
  std::unordered_map<const TIntermObj*, TIntermObj*> byTemp_;
};

void MakeXPair(TIntermObj* t, uint8_t scope) {
  t->Name = "R26";
  t->DisplayName = "R26";
  t->TypeCode = otWord;
  t->ScopeClass = scope;
}

bool PointsToReferenceTarget(const TIntermObj* p) {
  if (p->TypeCode != otPointer) return false;
  const TIntermObj* target = p->Child ? p->Child : p;
  return target->AccessMark() == kAccessReference;
}

bool ReadsOrWrites(const TinstQIR& inst, const TIntermObj* v) {
  for (const TIntermObj* d : {inst.Dest, inst.Src1, inst.Src2, inst.Extra})
    if (d && (d == v || d->Parent() == v)) return true;
  return false;
}

bool IsXPair(const TIntermObj* d) { return d && d->Name == "R26"; }

// Whether the code for `inst` steps the pointer of an operand that it reaches through a
// pointer for which `isPointer` answers true. The code generator reads and writes through
// X with X+ whenever the destination is wider than one byte; only a single byte moved
// into or out of a one-byte destination leaves X where it was.
template <class IsPointer>
bool StepsPointer(const TinstQIR& inst, IsPointer isPointer) {
  bool through = false;
  for (const TIntermObj* d : {inst.Dest, inst.Src1, inst.Src2, inst.Extra})
    if (d && d->Parent() && isPointer(d->Parent())) through = true;
  if (!through) return false;
  const TIntermObj* d = inst.Dest;
  const bool oneByte = d && d->Size == 1 && d->TypeCode != otReal &&
                       (!IsIntegerType(d->TypeCode) || IntegerWidth(d->TypeCode) == 1);
  switch (inst.Operator) {
    case qoMove:
    case qoDeref:
    case qoGetByte:
    case qoSwap:
      return !oneByte;
    default:
      return true;
  }
}

// Whether X holds after `inst` (as prepared: its pointers in "R26") what it held before.
// X changes when something is loaded or moved into it, when an access through it steps it,
// when the code generator points it at another operand that is stored through without
// putting it back, and at every call, jump, label or library routine.
bool KeepsXPair(const TinstQIR& inst) {
  if (inst.Kind != qkAssign) return inst.Kind == qkRemoved || inst.Kind == qkBoolMarker;
  if (IsClobbering(inst)) return false;
  if (inst.Dest && !inst.Dest->Parent() && IsXPair(inst.Dest)) return false;
  if (IsIndirect(inst.Dest) && !IsXPair(inst.Dest->Parent())) return false;
  return !StepsPointer(inst, IsXPair);
}

// Whether operand preparation (or the code for the instruction) may put another value into
// the X pair at this instruction, or step it, while `keep` is the value that X should go on
// holding.
bool MayTakeXPair(const TinstQIR& inst, const TIntermObj* keep) {
  if (inst.Kind != qkAssign) return inst.Kind != qkRemoved && inst.Kind != qkBoolMarker;
  if (IsClobbering(inst)) return true;
  if (IsIndirect(inst.Dest) && inst.Dest->Parent() != keep) return true;
  if (StepsPointer(inst, [keep](const TIntermObj* p) { return p == keep; })) return true;
  switch (inst.Operator) {
    case qoAddr:
      return inst.Src1 && !inst.Src1->Name.empty() && inst.Src1->Name[0] == '?';
    case qoDeref:
      return inst.Src1 && inst.Src1 != keep && !PointsToReferenceTarget(inst.Src1);
    default:
      return false;
  }
}

// The address of a string constant may live in the X pair only while nothing else takes X
// before its last use: with two such addresses pending (two literal arguments of one call),
// the second would overwrite the first. Jumps and labels count as taking X, so a use in a
// loop never sees a value from a later instruction of the loop.
bool XPairHoldsUntilLastUse(const std::vector<const TinstQIR*>& code, std::size_t def, const TIntermObj* v) {
  std::size_t lastUse = def, firstTaken = code.size();
  for (std::size_t j = def + 1; j < code.size(); ++j) {
    if (firstTaken == code.size() && MayTakeXPair(*code[j], v)) firstTaken = j;
    if (ReadsOrWrites(*code[j], v)) lastUse = j;
  }
  return firstTaken > lastUse;
}

}  // namespace

// The preparation of one routine. The loads it makes are queued and inserted together
// when every instruction has been seen, so instruction indices stay those of the list as
// the routine was handed over.
class Toptimizer::OperandPreparer {
 public:
  OperandPreparer(Toptimizer& optimizer, const TOptimRoutine& routine);
  void Run();

 private:
  // --- loads ---
  // A new load of `v` before the current instruction; `widen` gives it that type.
  TIntermObj* NewLoad(TIntermObj* v, const TIntermObj* widen);
  // `v` in a temporary: one that already holds it when not widened, or a new load.
  TIntermObj* LoadOperand(TIntermObj* v, const TIntermObj* widen);
  // Widening only between types that extend by zero or sign bits; never into a real.
  static const TIntermObj* WidenTo(const TIntermObj* v, const TIntermObj* target);
  void LoadForDest(TIntermObj*& slot, const TIntermObj* dest, bool signedStays = false);
  // The integer type of `size` bytes with the signedness `v` gives an operation.
  const TIntermObj* IntegerTypeFor(const TIntermObj* v, int size);
  void LoadCompared(TinstQIR& inst);

  // --- one instruction ---
  void PrepareInstruction(TinstQIR& inst);
  void PrepareAssignment(TinstQIR& inst);
  void PrepareAdditionOrBitwise(TinstQIR& inst);
  void PrepareArithmetic(TinstQIR& inst);
  void PrepareShift(TinstQIR& inst);
  void PrepareAddress(TinstQIR& inst);
  void PrepareDereference(TinstQIR& inst);
  void PreparePushPop(TinstQIR& inst);
  void PrepareMove(TinstQIR& inst);
  // A store through a pointer: the pointer goes into the X pair.
  void StoreThroughXPair(TinstQIR& inst);
  // Whatever the assignment wrote no longer stands for what was loaded before.
  void ForgetWritten(const TinstQIR& inst);

  Toptimizer& optimizer_;
  const int first_;
  const int last_;
  LoadTable table_;
  TSortedInsertList inserts_;
  // The instruction being prepared and its index: new loads go before it.
  int at_ = 0;
  const TinstQIR* current_ = nullptr;
  // The routine's instructions as they were handed over.
  std::vector<const TinstQIR*> routineCode_;
  // IntegerTypeFor's types: one, two and four bytes, unsigned and signed.
  std::array<TIntermObj*, 6> integerTypes_{};
};

void Toptimizer::PrepareOperands(int routine) {
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  OperandPreparer(*this, *r).Run();
}

Toptimizer::OperandPreparer::OperandPreparer(Toptimizer& optimizer, const TOptimRoutine& routine)
    : optimizer_(optimizer), first_(routine.BeginIndex + 1), last_(routine.EndIndex - 1) {
  for (int i = first_; i <= last_; ++i) routineCode_.push_back(optimizer_.Machine->Items(i));
}

void Toptimizer::OperandPreparer::Run() {
  for (int i = first_; i <= last_; ++i) {
    TinstQIR& inst = *optimizer_.Machine->Items(i);
    at_ = i;
    current_ = &inst;
    PrepareInstruction(inst);
    // What X held is gone once the instruction's code moved or stepped it.
    if (!KeepsXPair(inst)) table_.DropTempsNamed("R26");
  }
  inserts_.ApplyTo(*optimizer_.Machine);
}

// ---------------------------------------------------------------------------------------
// Loads.

TIntermObj* Toptimizer::OperandPreparer::NewLoad(TIntermObj* v, const TIntermObj* widen) {
  auto load = optimizer_.MakeLoad(v);
  load->FileIndex = current_->FileIndex;
  load->Line = current_->Line;
  TIntermObj* t = load->Dest;
  if (widen) {
    t->TypeCode = EffectiveTypeCode(widen);
    t->Size = widen->Size;
    t->Descriptor[kDescTypeClass] = widen->Descriptor[kDescTypeClass];
    t->Descriptor[kDescSignedness] = widen->Descriptor[kDescSignedness];
  }
  inserts_.Add(std::move(load), at_);
  return t;
}

TIntermObj* Toptimizer::OperandPreparer::LoadOperand(TIntermObj* v, const TIntermObj* widen) {
  // A block of bytes is copied where it lies; only its pointer may go into a register.
  if (IsBlockValue(v)) return v;
  if (!widen) {
    if (TIntermObj* held = table_.Find(v)) return held;
  }
  TIntermObj* t = NewLoad(v, widen);
  if (!widen) table_.Enter(t, v);
  return t;
}

const TIntermObj* Toptimizer::OperandPreparer::WidenTo(const TIntermObj* v, const TIntermObj* target) {
  if (!v || !target || v->Size >= target->Size) return nullptr;
  if (!IsWidenable(EffectiveTypeCode(v)) || !IsWidenable(EffectiveTypeCode(target))) return nullptr;
  return target;
}

// Load when not held, widened to the destination when narrower ("-" rule). With
// `signedStays` (the operands of a division) a signed operand stays signed in its wider
// register: a quotient is signed when either operand is, and (-113) div d must not turn
// unsigned by being loaded. A shifted value takes the destination's type.
void Toptimizer::OperandPreparer::LoadForDest(TIntermObj*& slot, const TIntermObj* dest, bool signedStays) {
  if (!slot || IsHeld(slot)) return;
  const TIntermObj* widen = WidenTo(slot, dest);
  const bool keepSign = signedStays && widen && IsSignedOperand(slot) && !IsSignedOperand(widen);
  slot = LoadOperand(slot, widen);
  if (keepSign) {
    slot->TypeCode = slot->Size == 1 ? otShort : slot->Size == 2 ? otInteger : otLongint;
    slot->Descriptor[kDescSignedness] = 2;
  }
}

const TIntermObj* Toptimizer::OperandPreparer::IntegerTypeFor(const TIntermObj* v, int size) {
  const bool isSigned = MakesOperationSigned(v);
  TIntermObj*& type = integerTypes_[size_t((size <= 1 ? 0 : size <= 2 ? 1 : 2) * 2 + (isSigned ? 1 : 0))];
  if (!type) {
    auto holder = std::make_unique<TIntermObj>();
    RetypeInteger(*holder, size, isSigned);
    type = optimizer_.Own(std::move(holder));
  }
  return type;
}

// Compared operands load as for +, and a comparison reads every byte of its width: an
// operand narrower than the width or than the other operand (a one-byte constant in a
// two-byte comparison) is loaded widened by its own signedness. An operand that copy
// propagation left seen through another type (a wider variable read as the byte it was
// converted to) counts with that type, and is loaded as it is: the code generator reads
// it through the view.
void Toptimizer::OperandPreparer::LoadCompared(TinstQIR& inst) {
  const TIntermObj* ta = inst.Extra2 ? inst.Extra2 : inst.Src1;
  const TIntermObj* tb = inst.Extra3 ? inst.Extra3 : inst.Src2;
  int width = std::max(ta ? ta->Size : 0, tb ? tb->Size : 0);
  if (IsIntegerType(inst.IntArg)) width = std::max(width, IntegerWidth(inst.IntArg));
  for (auto [slot, view] : {std::pair{&inst.Src1, inst.Extra2}, std::pair{&inst.Src2, inst.Extra3}}) {
    TIntermObj* v = *slot;
    if (!v) continue;
    const TIntermObj* seen = view ? view : v;
    const bool narrow = seen->Size < width && width <= 4 && IsWidenable(EffectiveTypeCode(seen));
    const TIntermObj* wider = narrow && !view ? WidenTo(v, IntegerTypeFor(v, width)) : nullptr;
    if (!IsHeld(v) || narrow) *slot = LoadOperand(v, wider);
  }
}

// ---------------------------------------------------------------------------------------
// One instruction.

void Toptimizer::OperandPreparer::PrepareInstruction(TinstQIR& inst) {
  switch (inst.Kind) {
    case qkAssign:
      PrepareAssignment(inst);
      break;
    case qkIfGoto:
      if (inst.Src2) LoadCompared(inst);
      else if (inst.Src1 && !IsHeld(inst.Src1)) inst.Src1 = LoadOperand(inst.Src1, nullptr);
      table_.Clear();
      break;
    case qkGoto:
    case qkCall:
    case qkReturn:
    case qkRemoved:
    case qkLabel:
    case qkAsm:
      table_.Clear();
      break;
    default:
      break;
  }
}

void Toptimizer::OperandPreparer::PrepareAssignment(TinstQIR& inst) {
  switch (inst.Operator) {
    case qoAdd:
    case qoAnd:
    case qoOr:
    case qoXor:
    case qoNot:
      PrepareAdditionOrBitwise(inst);
      break;
    case qoSub:
    case qoMul:
    case qoDiv:
    case qoMod:
      PrepareArithmetic(inst);
      break;
    case qoEqual:
    case qoNotEqual:
    case qoGreater:
    case qoLess:
    case qoGreaterEqual:
    case qoLessEqual:
      LoadCompared(inst);
      break;
    case qoShr:
    case qoShl:
      PrepareShift(inst);
      break;
    case qoGetByte:
    case qoTypeCast:
    case qoSwap:
      LoadForDest(inst.Src1, inst.Dest);
      break;
    case qoAddr:
      PrepareAddress(inst);
      break;
    case qoDeref:
      PrepareDereference(inst);
      break;
    case qoPush:
    case qoPop:
      PreparePushPop(inst);
      break;
    case qoMove:
      PrepareMove(inst);
      break;
    default:
      break;
  }
  ForgetWritten(inst);
}

// Addition and the bitwise operations: an operand narrower than the other is loaded
// widened to the destination.
void Toptimizer::OperandPreparer::PrepareAdditionOrBitwise(TinstQIR& inst) {
  const TIntermObj* dest = inst.Dest;
  const int diff = (inst.Src1 ? inst.Src1->Size : 0) - (inst.Src2 ? inst.Src2->Size : 0);
  const int d = inst.Src2 ? diff : 0;
  if (inst.Src1 && (!IsHeld(inst.Src1) || d < 0)) inst.Src1 = LoadOperand(inst.Src1, WidenTo(inst.Src1, dest));
  if (inst.Src2 && (!IsHeld(inst.Src2) || d > 0)) inst.Src2 = LoadOperand(inst.Src2, WidenTo(inst.Src2, dest));
}

// Subtraction, multiplication and division. The last two are library calls, after which
// no register holds what was loaded.
void Toptimizer::OperandPreparer::PrepareArithmetic(TinstQIR& inst) {
  LoadForDest(inst.Src1, inst.Dest, true);
  LoadForDest(inst.Src2, inst.Dest, true);
  if (inst.Operator != qoSub) table_.Clear();
}

void Toptimizer::OperandPreparer::PrepareShift(TinstQIR& inst) {
  const bool smallCount = IsFoldable(inst.Src2) && (inst.Src2->ConstValue() == 1 || inst.Src2->ConstValue() == 2);
  if (smallCount) {
    if (inst.Src1 && !IsHeld(inst.Src1)) inst.Src1 = LoadOperand(inst.Src1, nullptr);
    return;
  }
  LoadForDest(inst.Src1, inst.Dest);
  if (inst.Src2 && !IsHeld(inst.Src2)) {
    // The shift loop counts its register down: never reuse it.
    TIntermObj* t = LoadOperand(inst.Src2, nullptr);
    table_.DropTemp(t);
    inst.Src2 = t;
  }
}

// The address of a string constant goes into the X pair where it can stay there until its
// last use; every other address into an upper register.
void Toptimizer::OperandPreparer::PrepareAddress(TinstQIR& inst) {
  TIntermObj* dest = inst.Dest;
  if (inst.Src1 && !inst.Src1->Name.empty() && inst.Src1->Name[0] == '?') {
    if (!IsHeld(dest)) return;
    if (XPairHoldsUntilLastUse(routineCode_, std::size_t(at_ - first_), dest)) {
      MakeXPair(dest, skGlobal);
      table_.DropTempsNamed("R26");  // X no longer holds what was loaded into it
    } else {
      dest->RegClass = 16;
    }
  } else if (dest) {
    dest->RegClass = 16;
  }
}

// A read through a pointer goes through the X pair, unless the pointer is a reference
// parameter's target.
void Toptimizer::OperandPreparer::PrepareDereference(TinstQIR& inst) {
  TIntermObj* p = inst.Src1;
  if (!p || PointsToReferenceTarget(p)) return;
  TIntermObj* x = nullptr;
  TIntermObj* holding = table_.Find(p);
  TIntermObj* source = p;
  if (!inst.Extra2 && holding && holding->Name == "R26") {
    x = holding;
  } else {
    if (!inst.Extra2 && holding) source = holding;
    x = NewLoad(source, inst.Extra2);
    table_.DropTempsNamed("R26");
    // A pointer loaded as another type is not entered; what the access leaves in X is
    // decided when the instruction is done.
    if (!inst.Extra2) table_.Enter(x, source);
    MakeXPair(x, skGlobal);
  }
  inst.Src1 = x;
  if (inst.Extra) inst.Extra = optimizer_.IndirectWithPointer(inst.Extra, x);
}

void Toptimizer::OperandPreparer::PreparePushPop(TinstQIR& inst) {
  if (IsIndirect(inst.Src1)) {
    if (!IsHeld(inst.Src1->Parent()))
      inst.Src1 = optimizer_.IndirectWithPointer(inst.Src1, LoadOperand(inst.Src1->Parent(), nullptr));
  } else if (inst.Src1 && !IsHeld(inst.Src1)) {
    inst.Src1 = LoadOperand(inst.Src1, WidenTo(inst.Src1, inst.Dest));
  }
}

void Toptimizer::OperandPreparer::PrepareMove(TinstQIR& inst) {
  TIntermObj* dest = inst.Dest;
  if (IsIndirect(dest)) table_.Clear();
  else if (dest) table_.DropValue(dest);
  if (!dest || !inst.Src1 || dest == inst.Src1) return;
  if (IsIndirect(dest)) {
    StoreThroughXPair(inst);
    dest = inst.Dest;
  }
  if (IsIndirect(inst.Src1) && !IsHeld(inst.Src1->Parent()))
    inst.Src1 = optimizer_.IndirectWithPointer(inst.Src1, LoadOperand(inst.Src1->Parent(), nullptr));
  if (IsBlockMove(inst)) return;
  TIntermObj* src = inst.Src1;
  // A source still narrower than the destination is loaded with its type.
  auto loadSource = [&]() {
    const TIntermObj* seen = inst.Extra2 ? inst.Extra2 : src;
    const TIntermObj* wider = WidenTo(seen, dest);
    inst.Src1 = LoadOperand(src, wider ? wider : inst.Extra2);
  };
  if (IsIndirect(src) && !IsIndirect(dest)) {
    if (!IsHeld(dest)) loadSource();
  } else if (!IsIndirect(src) && IsIndirect(dest)) {
    if (!IsHeld(src)) inst.Src1 = LoadOperand(src, WidenTo(src, dest));
  } else if (!IsIndirect(src) && !IsIndirect(dest)) {
    if ((!IsHeld(src) || src->Size < dest->Size) && (!IsHeld(dest) || (IsConstant(src) && dest->RegClass != 16)))
      loadSource();
  }
}

void Toptimizer::OperandPreparer::StoreThroughXPair(TinstQIR& inst) {
  TIntermObj* dest = inst.Dest;
  TIntermObj* pointer = dest->Parent();
  TIntermObj* holding = table_.Find(pointer);
  if (holding && holding->Name == "R26") {
    inst.Dest = optimizer_.IndirectWithPointer(dest, holding);
    return;
  }
  TIntermObj* x = NewLoad(pointer, nullptr);
  table_.DropTempsNamed("R26");
  table_.Enter(x, pointer);
  MakeXPair(x, skConstant);
  inst.Dest = optimizer_.IndirectWithPointer(dest, x);
}

void Toptimizer::OperandPreparer::ForgetWritten(const TinstQIR& inst) {
  // The instruction wrote its destination: nothing loaded before still stands for it.
  if (IsIndirect(inst.Dest)) {
    if (inst.Operator != qoMove) table_.Clear();
  } else if (IsBlockValue(inst.Dest)) {
    // A whole array or record written: a register may hold one of its elements, which is
    // an operand of its own name.
    table_.Clear();
  } else if (inst.Dest) {
    table_.DropWritten(inst.Dest);
  }
  // A library operation (a real one, a conversion) destroys the registers.
  if (IsClobbering(inst)) table_.Clear();
}
