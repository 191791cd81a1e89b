// The optimizer's driver, routines and basic blocks, and the local passes: constant and
// copy propagation, folding, algebraic simplification and redundant expressions.
#include "unOptimizer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "OperandDescriptors.h"
#include "Paths.h"
#include "unOptimizerInternal.h"

using namespace optimizer_detail;

namespace optimizer_detail {

int64_t WrapToType(int64_t value, int typeCode) {
  const uint64_t u = static_cast<uint64_t>(value);
  switch (typeCode) {
    case otByte: return int64_t(uint8_t(u));
    case otShort: return int64_t(int8_t(uint8_t(u)));
    case otWord: return int64_t(uint16_t(u));
    case otInteger: return int64_t(int16_t(uint16_t(u)));
    case otDword: return int64_t(uint32_t(u));
    case otLongint: return int64_t(int32_t(uint32_t(u)));
    default: return value;
  }
}

// A value as an operand of an operation of type `typeCode` reads it: cut to that type's width
// and taken as signed or unsigned. Other type codes leave it as it is.
int64_t ReadInWidth(int64_t value, int typeCode, bool isSigned) {
  switch (typeCode) {
    case otByte:
    case otShort: return WrapToType(value, isSigned ? otShort : otByte);
    case otWord:
    case otInteger: return WrapToType(value, isSigned ? otInteger : otWord);
    case otDword:
    case otLongint: return WrapToType(value, isSigned ? otLongint : otDword);
    default: return value;
  }
}

int RegisterNumber(const std::string& name) {
  if (name.size() < 2 || name.size() > 3 || (name[0] != 'R' && name[0] != 'r')) return -1;
  int n = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n <= 31 ? n : -1;
}

}  // namespace optimizer_detail

// ---------------------------------------------------------------------------------------
// Insert list.

void TSortedInsertList::Add(std::unique_ptr<TinstQIR> inst, int position) {
  if (!inst) return;
  items_.push_back({TInsertItem{std::move(inst), position}, 1, ++sequence_});
}

void TSortedInsertList::AddFirst(std::unique_ptr<TinstQIR> inst, int position) {
  if (!inst) return;
  items_.push_back({TInsertItem{std::move(inst), position}, 0, -(++sequence_)});
}

void TSortedInsertList::ApplyTo(TQIRmachine& list) {
  if (items_.empty()) return;
  const int count = list.Count();
  for (auto& q : items_) q.item.Position = std::clamp(q.item.Position, 0, count);
  std::sort(items_.begin(), items_.end(), [](const Queued& a, const Queued& b) {
    if (a.item.Position != b.item.Position) return a.item.Position < b.item.Position;
    if (a.group != b.group) return a.group < b.group;
    return a.order < b.order;
  });
  // Take the tail from the first insertion point on, and lay it down again with the new
  // instructions in place: one sweep, whatever the number of insertions.
  const int low = items_.front().item.Position;
  std::vector<std::unique_ptr<TinstQIR>> tail;
  tail.reserve(size_t(count - low));
  for (int k = count - 1; k >= low; --k) tail.push_back(list.Extract(k));
  std::reverse(tail.begin(), tail.end());
  size_t q = 0;
  for (int k = low; k <= count; ++k) {
    while (q < items_.size() && items_[q].item.Position == k)
      list.Add(std::move(items_[q++].item.Instruction));
    if (k < count) list.Add(std::move(tail[size_t(k - low)]));
  }
  items_.clear();
}

// ---------------------------------------------------------------------------------------
// Object, driver.

Toptimizer::Toptimizer() = default;
Toptimizer::~Toptimizer() = default;

size_t Toptimizer::ConstantCopyHash::operator()(const ConstantCopyKey& k) const {
  size_t h = std::hash<const void*>()(k.constant);
  h = h * 31 + std::hash<int>()(k.typeCode);
  h = h * 31 + std::hash<int>()(k.size);
  h = h * 31 + k.typeClass;
  return h * 31 + k.signedness;
}

void Toptimizer::Reset() {
  TempCounter = 0;
  RoutineList.clear();
}

void Toptimizer::Attach(TQIRmachine& machine) {
  Machine = &machine;
  SplitRoutines();
  for (int i = 0; i < int(RoutineList.size()); ++i) BuildBlocks(i);
}

void Toptimizer::Optimize(TQIRmachine& machine) {
  Machine = &machine;
  CurrentRoutine = nullptr;
  constantCopies_.clear();
  ConstantTable.clear();
  SplitRoutines();
  // Every pass addresses instructions by index and rebuilds its routine list and blocks
  // after it inserts or removes any. Done on the unit's whole list, that costs each
  // routine a walk of the whole unit; so each routine is optimised on a list of its own
  // and put back, which keeps a unit of many routines linear in its size.
  std::vector<std::pair<int, int>> ranges;
  for (const auto& r : RoutineList) ranges.emplace_back(r->BeginIndex, r->EndIndex);
  const int count = machine.Count();
  std::vector<std::unique_ptr<TinstQIR>> all;
  all.reserve(size_t(count));
  for (int k = count - 1; k >= 0; --k) all.push_back(machine.Extract(k));
  std::reverse(all.begin(), all.end());

  size_t next = 0;  // first instruction of `all` not yet handed back
  TQIRmachine scratch;
  auto handBack = [&](size_t upTo) {
    for (; next < upTo; ++next) machine.Add(std::move(all[next]));
  };
  auto drainScratch = [&]() {
    std::vector<std::unique_ptr<TinstQIR>> done;
    done.reserve(size_t(scratch.Count()));
    while (scratch.Count() > 0) done.push_back(scratch.Extract(scratch.Count() - 1));
    for (auto it = done.rbegin(); it != done.rend(); ++it) machine.Add(std::move(*it));
  };
  try {
    for (const auto& range : ranges) {
      handBack(size_t(range.first));
      for (int k = range.first; k <= range.second; ++k) scratch.Add(std::move(all[size_t(k)]));
      next = size_t(range.second) + 1;
      Machine = &scratch;
      Reset();
      SplitRoutines();
      auto dropUnreachable = [&] {
        BuildBlocks(0);
        RemoveUnreachableBlocks(0);
        Reset();
        SplitRoutines();
        BuildBlocks(0);
      };
      if (!RoutineList.empty()) {
        if (OptimizePasses) dropUnreachable();
        BuildBlocks(0);
        CurrentRoutine = scratch.Items(RoutineList[0]->BeginIndex)->Src1;
        OptimizeRoutine(0);
        if (OptimizePasses) {
          dropUnreachable();
          RemoveJumpsToNextLabel(0);
        }
      }
      drainScratch();
    }
  } catch (...) {
    // The list goes back whole, the routine that failed as far as it got.
    Machine = &machine;
    drainScratch();
    handBack(all.size());
    Reset();
    SplitRoutines();
    throw;
  }
  handBack(all.size());
  Machine = &machine;
  Reset();
  SplitRoutines();
  for (int i = 0; i < int(RoutineList.size()); ++i) BuildBlocks(i);
}

void Toptimizer::OptimizeRoutine(int routine) {
  currentIndex_ = routine;
  if (!Routine(routine)) return;
  if (OptimizePasses) {
    for (int pass = 0; pass < 5; ++pass) {
      ConstantPropagation(routine);
      CopyPropagation(routine);
      RedundantExpressions(routine);
    }
    DeadCodeElimination(routine);
    RebuildBlocks();

    DeleteList.clear();
    ThreadBooleanJumps(routine);
    ApplyDeleteList();
    RebuildBlocks();

    BuildDefUse(routine);
    ClobberPositions.clear();
    FoldConstantConditions(routine);
    FoldConstantConditions(routine);
    ApplyDeleteList();
    RebuildBlocks();
  }

  BuildDefUse(routine);
  SplitLiveRanges(routine);
  RebuildBlocks();

  if (PrepareOperandsSetting) {
    PrepareOperands(routine);
    RebuildBlocks();
  }

  BuildDefUse(routine);
  DeleteList.clear();
  BuildInterference(routine);
  AllocateLowRegisters(routine);
  AllocateHighRegisters(routine);
  SpillOverflow();

  Keys.clear();
  Values.clear();
  records_.clear();
  DeleteList.clear();
  MultiDefined.clear();
  ConstantTable.clear();
  frameMoves_.clear();
  Reset();
  SplitRoutines();
}

void Toptimizer::RebuildBlocks() {
  Keys.clear();
  Values.clear();
  records_.clear();
  MultiDefined.clear();
  ConstantTable.clear();
  Reset();
  SplitRoutines();
  // Blocks are built on demand (Routine()), so that a rebuild costs one walk of the list
  // however many routines the unit has.
}

void Toptimizer::WalkBlocks(int routine, const std::function<void()>& blockStart,
                            const std::function<void(TinstQIR&)>& each) {
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  for (const auto& block : r->Blocks) {
    blockStart();
    for (int i = block->First; i <= block->Last; ++i) each(*Machine->Items(i));
  }
}

TOptimRoutine* Toptimizer::Routine(int index) {
  if (!Machine || index < 0 || index >= int(RoutineList.size())) return nullptr;
  TOptimRoutine* r = RoutineList[size_t(index)].get();
  if (r->Blocks.empty() && r->BeginIndex + 1 <= r->EndIndex - 1) BuildBlocks(index);
  return r;
}

// ---------------------------------------------------------------------------------------
// Routines and blocks.

void Toptimizer::SplitRoutines() {
  RoutineList.clear();
  if (!Machine) return;
  int begin = -1;
  for (int i = 0; i < Machine->Count(); ++i) {
    const uint8_t kind = Machine->Items(i)->Kind;
    if (kind == qkRoutineBegin) {
      begin = i;
    } else if (kind == qkRoutineEnd && begin >= 0) {
      auto r = std::make_unique<TOptimRoutine>();
      r->Code = Machine;
      r->BeginIndex = begin;
      r->EndIndex = i;
      RoutineList.push_back(std::move(r));
      begin = -1;
    }
  }
}

void Toptimizer::BuildBlocks(int routine) {
  if (!Machine || routine < 0 || routine >= int(RoutineList.size())) return;
  TOptimRoutine& r = *RoutineList[size_t(routine)];
  r.Blocks.clear();
  const int first = r.BeginIndex + 1, last = r.EndIndex - 1;
  if (first > last) return;
  int start = first;
  auto close = [&](int end) {
    auto b = std::make_unique<TBasicBlock>();
    b->First = start;
    b->Last = end;
    r.Blocks.push_back(std::move(b));
  };
  for (int i = first + 1; i <= last; ++i) {
    const uint8_t kind = Machine->Items(i)->Kind;
    const uint8_t prev = Machine->Items(i - 1)->Kind;
    if (kind == qkLabel || prev == qkGoto || prev == qkIfGoto || prev == qkReturn ||
        prev == qkRemoved) {
      close(i - 1);
      start = i;
    }
  }
  close(last);
}

void Toptimizer::RemoveInstructions(std::vector<int> indices) {
  if (!Machine) return;
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  while (!indices.empty() && indices.front() < 0) indices.erase(indices.begin());
  while (!indices.empty() && indices.back() >= Machine->Count()) indices.pop_back();
  if (indices.empty()) return;
  const int low = indices.front(), count = Machine->Count();
  std::vector<std::unique_ptr<TinstQIR>> tail;
  tail.reserve(size_t(count - low));
  for (int k = count - 1; k >= low; --k) tail.push_back(Machine->Extract(k));
  std::reverse(tail.begin(), tail.end());
  size_t d = 0;
  for (int k = low; k < count; ++k) {
    if (d < indices.size() && indices[d] == k) {
      ++d;  // freed with `tail`
      continue;
    }
    Machine->Add(std::move(tail[size_t(k - low)]));
  }
  // Every routine and block index behind the first removal moved.
  SplitRoutines();
}

void Toptimizer::ApplyDeleteList() {
  std::vector<int> list = std::move(DeleteList);
  DeleteList.clear();
  RemoveInstructions(std::move(list));
}

void Toptimizer::RemoveUnreachableBlocks(int routine) {
  TOptimRoutine* r = Routine(routine);
  if (!r || r->Blocks.empty()) return;
  const int n = int(r->Blocks.size());
  // Labels are looked up without regard to case, as the assembler resolves them.
  std::unordered_map<std::string, int> labelBlock;
  for (int b = 0; b < n; ++b) {
    const TinstQIR* first = Machine->Items(r->Blocks[size_t(b)]->First);
    if (first->Kind == qkLabel) labelBlock.emplace(platform::UpperCase(first->Text), b);
  }
  std::vector<char> reached(size_t(n), 0);
  std::unordered_set<std::string> reachedLabels;
  std::vector<std::string> pending;
  size_t pendingNext = 0;
  std::unordered_set<std::string> pendingSeen;
  int b = 0;
  while (true) {
    bool fallThrough = false;
    if (b < n && !reached[size_t(b)]) {
      reached[size_t(b)] = 1;
      const TBasicBlock& block = *r->Blocks[size_t(b)];
      const TinstQIR* first = Machine->Items(block.First);
      if (first->Kind == qkLabel) reachedLabels.insert(platform::UpperCase(first->Text));
      const TinstQIR* last = Machine->Items(block.Last);
      if ((last->Kind == qkGoto || last->Kind == qkIfGoto) && pendingSeen.insert(last->Text).second)
        pending.push_back(last->Text);
      if (last->Kind != qkGoto && last->Kind != qkReturn) {
        ++b;
        fallThrough = b < n;
      }
    }
    if (fallThrough) continue;
    bool found = false;
    while (pendingNext < pending.size()) {
      const std::string key = platform::UpperCase(pending[pendingNext++]);
      if (reachedLabels.count(key)) continue;
      auto it = labelBlock.find(key);
      if (it == labelBlock.end()) continue;
      b = it->second;
      found = true;
      break;
    }
    if (!found) break;
  }
  std::vector<int> dead;
  for (int k = 0; k < n; ++k) {
    if (reached[size_t(k)]) continue;
    for (int i = r->Blocks[size_t(k)]->First; i <= r->Blocks[size_t(k)]->Last; ++i) dead.push_back(i);
  }
  RemoveInstructions(std::move(dead));
}

void Toptimizer::RemoveJumpsToNextLabel(int routine) {
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  std::vector<int> jumps;
  for (int i = r->BeginIndex + 1; i < r->EndIndex - 1; ++i) {
    const TinstQIR* inst = Machine->Items(i);
    const TinstQIR* next = Machine->Items(i + 1);
    if (inst->Kind == qkGoto && next->Kind == qkLabel && platform::SameText(inst->Text, next->Text))
      jumps.push_back(i);
  }
  RemoveInstructions(std::move(jumps));
}

// ---------------------------------------------------------------------------------------
// Descriptors the optimizer makes.

TIntermObj* Toptimizer::Own(std::unique_ptr<TIntermObj> obj) { return OwnedObjects.Add(std::move(obj)); }

TIntermObj* Toptimizer::InternConstant(int64_t value) {
  auto it = ConstantTable.find(value);
  if (it != ConstantTable.end()) return it->second;
  auto d = std::make_unique<TIntermObj>();
  d->StorageClass = scConstValue;
  d->ScopeClass = skConstant;
  d->SetConstValue(value);
  const int64_t high = value >> 32;
  const uint32_t low = uint32_t(uint64_t(value));
  if (high > 0) {
    d->TypeCode = otNone;
    d->Size = 0;
  } else if (high == 0 && low >= 0x80000000u) {
    d->TypeCode = otDword;
    d->Size = 4;
    d->SetTypeTemplate(kTemplateDword);
  } else {
    const int32_t s = int32_t(low);
    if (s >= -128 && s <= 127) {
      d->TypeCode = otShort, d->Size = 1, d->SetTypeTemplate(kTemplateShort);
    } else if (s >= 128 && s <= 255) {
      d->TypeCode = otByte, d->Size = 1, d->SetTypeTemplate(kTemplateByte);
    } else if ((s >= -32768 && s <= -129) || (s >= 256 && s <= 32767)) {
      d->TypeCode = otInteger, d->Size = 2, d->SetTypeTemplate(kTemplateInteger);
    } else if (s >= 32768 && s <= 65535) {
      d->TypeCode = otWord, d->Size = 2, d->SetTypeTemplate(kTemplateWord);
    } else {
      d->TypeCode = otLongint, d->Size = 4, d->SetTypeTemplate(kTemplateLongint);
    }
  }
  TIntermObj* owned = Own(std::move(d));
  ConstantTable.emplace(value, owned);
  return owned;
}

TIntermObj* Toptimizer::BooleanConstant(bool value) { return InternConstant(value ? -1 : 0); }

TIntermObj* Toptimizer::RealConstant(double value) { return Own(NewFloatConstant(value)); }

// A constant seen through another type (a destination or a recorded source type). The
// bytes stay as they are; an integer value is wrapped to the new integer type, so that
// folding computes with the value the typed operand really holds.
TIntermObj* Toptimizer::ConstantAs(TIntermObj* constant, const TIntermObj* typeHolder) {
  const int code = EffectiveTypeCode(typeHolder);
  if (!constant || !typeHolder || code == constant->TypeCode) return constant;
  ConstantCopyKey key{constant, code, typeHolder->Size, typeHolder->Descriptor[kDescTypeClass],
                      typeHolder->Descriptor[kDescSignedness]};
  auto it = constantCopies_.find(key);
  if (it != constantCopies_.end()) return it->second;
  auto d = std::make_unique<TIntermObj>();
  d->AssignFrom(*constant);
  d->Name = constant->Name;
  d->DisplayName = constant->DisplayName;
  d->ScopeClass = constant->ScopeClass;
  d->TypeCode = code;
  d->Size = typeHolder->Size;
  d->Descriptor[kDescTypeClass] = key.typeClass;
  d->Descriptor[kDescSignedness] = key.signedness;
  if (IsIntegerType(code) && constant->TypeCode != otReal)
    d->SetConstValue(WrapToType(constant->ConstValue(), code));
  TIntermObj* owned = Own(std::move(d));
  constantCopies_.emplace(key, owned);
  return owned;
}

// A copy of an indirect operand that reads through another pointer. Indirect operands may
// be shared between instructions, so they are never changed in place.
TIntermObj* Toptimizer::IndirectWithPointer(TIntermObj* indirect, TIntermObj* pointer) {
  if (!indirect || indirect->Parent() == pointer) return indirect;
  auto d = std::make_unique<TIntermObj>();
  d->AssignFrom(*indirect);
  d->Name = indirect->Name;
  d->DisplayName = indirect->DisplayName;
  d->FileName = indirect->FileName;
  d->Address = indirect->Address;
  d->RegClass = indirect->RegClass;
  d->FrameExtent = indirect->FrameExtent;
  d->ScopeClass = indirect->ScopeClass;
  d->SetParent(pointer);
  return Own(std::move(d));
}

TIntermObj* Toptimizer::NewTemporary() {
  auto d = std::make_unique<TIntermObj>();
  d->Name = Joined("TI", Decimal(TempCounter));
  d->DisplayName = d->Name;
  d->ScopeClass = skTemporary;
  ++TempCounter;
  return Own(std::move(d));
}

std::unique_ptr<TinstQIR> Toptimizer::MakeLoad(TIntermObj* d) {
  TIntermObj* t = NewTemporary();
  if (d) {
    t->AssignFrom(*d);
    if (IsConstant(d)) t->RegClass = 16;
    // A loaded constant that is not negative must not make the operation that reads the
    // register signed: it takes the unsigned type of its width.
    if (IsConstant(d) && !MakesOperationSigned(d) && IsSignedOperand(t)) RetypeInteger(*t, t->Size, false);
  }
  t->Descriptor[kDescAccess] = kAccessVolatile;
  t->StorageClass = scRamVariable;
  return NewAssignment(qoMove, t, d);
}

// ---------------------------------------------------------------------------------------
// Constant propagation and folding.

namespace {

bool IsPropagatableConstant(const TIntermObj* d) {
  return IsConstant(d) && !d->Parent() && d->TypeCode != otPointer && !d->Child;
}

bool IsConstantAggregate(const TIntermObj* d) {
  return d && d->StorageClass == scConstValue && d->Child;
}

float RealValueOf(const TIntermObj& d) {
  if (d.TypeCode == otReal) return float(FloatConstantValue(d));
  return float(d.ConstValue());
}

void BecomeMove(TinstQIR& inst, TIntermObj* source, TIntermObj* sourceType) {
  inst.Operator = qoMove;
  inst.Src1 = source;
  inst.Extra2 = sourceType;
  inst.Src2 = nullptr;
  inst.Extra3 = nullptr;
}

}  // namespace

void Toptimizer::ConstantPropagation(int routine) {
  std::unordered_map<TIntermObj*, TIntermObj*> table;
  WalkBlocks(routine, [&] { table.clear(); }, [&](TinstQIR& inst) {
    SubstituteAndFold(inst, table);
    if (inst.Kind == qkAssign) {
      TIntermObj* dest = inst.Dest;
      if (IsIndirect(dest)) {
        table.clear();
      } else if (dest) {
        // Any write ends what was known of the destination, a structured one included,
        // and of every variable that shares bytes with it.
        table.erase(dest);
        for (TIntermObj* other : KeysSharingMemory(table, dest)) table.erase(other);
        if (inst.Operator == qoMove && IsPropagatableConstant(inst.Src1) && !dest->IsVolatile() &&
            !IsStructured(dest))
          table[dest] = ConstantAs(inst.Src1, dest);
      }
    } else if (inst.Kind == qkCall || (inst.Kind == qkAsm && inst.IntArg != 0)) {
      table.clear();
    }
  });
}

void Toptimizer::SubstituteAndFold(TinstQIR& inst,
                                   const std::unordered_map<TIntermObj*, TIntermObj*>& table) {
  if (inst.Kind != qkAssign && inst.Kind != qkIfGoto) return;
  const uint8_t op = inst.Operator;
  if (op == qoShr || op == qoShl || op == qoAddr || op == qoSetBit) return;
  if (inst.Kind == qkAssign && op == qoDeref) return;
  const bool two = IsTwoOperandOperator(op);
  if (two && (IsConstantAggregate(inst.Src1) || IsConstantAggregate(inst.Src2))) return;
  // A source the table knows becomes its constant, seen through the type the source had
  // before a conversion when one is recorded.
  auto substitute = [&](TIntermObj*& source, TIntermObj*& sourceType) {
    if (!source) return;
    auto it = table.find(source);
    if (it == table.end()) return;
    source = sourceType ? ConstantAs(it->second, sourceType) : it->second;
    sourceType = nullptr;
  };
  // A division is signed when an operand is, and a constant is signed only when negative:
  // a known non-negative value put in place of a signed operand would turn a signed division
  // into an unsigned one (word 65535 div integer 5 reads the word as -1). Such an operand
  // keeps its variable.
  // The same holds for an ordering comparison. An operand read as another type (a copy of a
  // wider variable) is as signed as that type.
  const bool divides = op == qoDiv || op == qoMod || op == qoGreater || op == qoLess || op == qoGreaterEqual ||
                       op == qoLessEqual;
  auto signedRead = [](const TIntermObj* source, const TIntermObj* sourceType) {
    return MakesOperationSigned(sourceType && !IsConstant(source) ? sourceType : source);
  };
  auto isSigned = [&] {
    return signedRead(inst.Src1, inst.Extra2) || (two && signedRead(inst.Src2, inst.Extra3));
  };
  const bool wasSigned = isSigned();
  auto keepsSignedness = [&] { return !divides || !wasSigned || isSigned(); };
  auto substituteKeepingSignedness = [&](TIntermObj*& source, TIntermObj*& sourceType) {
    TIntermObj* const before = source;
    TIntermObj* const beforeType = sourceType;
    substitute(source, sourceType);
    if (keepsSignedness()) return;
    source = before;
    sourceType = beforeType;
  };
  substituteKeepingSignedness(inst.Src1, inst.Extra2);
  FoldConstants(inst);
  if (!two || inst.Operator != op) return;
  substituteKeepingSignedness(inst.Src2, inst.Extra3);
  FoldConstants(inst);
  if (inst.Operator == op) SimplifyAlgebra(inst);
}

void Toptimizer::FoldConstants(TinstQIR& inst) {
  if (inst.Kind != qkAssign && inst.Kind != qkIfGoto) return;
  const uint8_t op = inst.Operator;
  const bool two = IsTwoOperandOperator(op);
  if (!IsFoldable(inst.Src1) || (two && !IsFoldable(inst.Src2))) return;
  TIntermObj* result = nullptr;
  const bool real = inst.Src1->TypeCode == otReal || (two && inst.Src2->TypeCode == otReal);
  if (real) {
    if (!two || !(op <= qoDiv || IsComparisonOperator(op))) return;
    // Single precision, as the target computes: IEEE single operands and result.
    const float a = RealValueOf(*inst.Src1), b = RealValueOf(*inst.Src2);
    switch (op) {
      case qoAdd: result = RealConstant(double(a + b)); break;
      case qoSub: result = RealConstant(double(a - b)); break;
      case qoMul: result = RealConstant(double(a * b)); break;
      case qoDiv:
        // A division by zero is the program's own business at run time (an infinity or a
        // NaN), never a reason for a build to fail.
        if (b == 0.0f) return;
        result = RealConstant(double(a / b));
        break;
      case qoEqual: result = BooleanConstant(a == b); break;
      case qoNotEqual: result = BooleanConstant(a != b); break;
      case qoGreater: result = BooleanConstant(a > b); break;
      case qoLess: result = BooleanConstant(a < b); break;
      case qoGreaterEqual: result = BooleanConstant(a >= b); break;
      case qoLessEqual: result = BooleanConstant(a <= b); break;
      default: return;
    }
  } else {
    const int64_t a = inst.Src1->ConstValue();
    const int64_t b = two ? inst.Src2->ConstValue() : 0;
    const uint64_t ua = uint64_t(a), ub = uint64_t(b);
    // A division or an ordering comparison is signed when an operand makes it so, and the
    // generated code reads both operands in the operation's width that way: a word 65535
    // divided by -5 is -1 div -5, and a dword from 2^31 up below a longint is negative.
    const bool isSigned = MakesOperationSigned(inst.Src1) || (two && MakesOperationSigned(inst.Src2));
    const int64_t x = ReadInWidth(a, inst.IntArg, isSigned), y = ReadInWidth(b, inst.IntArg, isSigned);
    int64_t v = 0;
    bool wrap = true;
    // Comparisons give the Boolean of the generated code: every bit set when true.
    auto boolean = [&](bool holds) {
      wrap = false;
      return holds ? int64_t{-1} : int64_t{0};
    };
    switch (op) {
      case qoAdd: v = int64_t(ua + ub); break;
      case qoSub: v = int64_t(ua - ub); break;
      case qoMul: v = int64_t(ua * ub); break;
      case qoDiv:
      case qoMod: {
        // The run-time routines define a division by zero; it is left to them.
        if (y == 0) return;
        if (x == INT64_MIN && y == -1) v = op == qoDiv ? x : 0;
        else v = op == qoDiv ? x / y : x % y;
        break;
      }
      case qoEqual: v = boolean(a == b); break;
      case qoNotEqual: v = boolean(a != b); break;
      case qoGreater: v = boolean(x > y); break;
      case qoLess: v = boolean(x < y); break;
      case qoGreaterEqual: v = boolean(x >= y); break;
      case qoLessEqual: v = boolean(x <= y); break;
      case qoShr: {
        const uint32_t n = uint32_t(ub);
        v = n >= 64 ? 0 : int64_t(ua >> n);
        break;
      }
      case qoShl: {
        const uint32_t n = uint32_t(ub);
        v = n >= 64 ? 0 : int64_t(ua << n);
        break;
      }
      case qoAnd: v = a & b; break;
      case qoOr: v = a | b; break;
      case qoXor: v = a ^ b; break;
      case qoNot: v = ~a; break;
      case qoLogicalNot: v = boolean(a == 0); break;
      default: return;
    }
    // The generated code computes in the operation's width: so does the folding.
    if (wrap && IsIntegerType(inst.IntArg)) v = WrapToType(v, inst.IntArg);
    result = InternConstant(v);
  }
  const bool boolean = IsComparisonOperator(op) || op == qoLogicalNot;
  inst.Src1 = result;
  inst.Operator = qoMove;
  inst.Src2 = nullptr;
  inst.Extra2 = nullptr;
  inst.Extra3 = nullptr;
  // A comparison's width is that of its operands; the Boolean fills its whole destination.
  if (boolean) MoveInDestinationWidth(inst);
}

void Toptimizer::MoveInDestinationWidth(TinstQIR& inst) {
  if (inst.Kind == qkAssign && inst.Dest && IsIntegerType(EffectiveTypeCode(inst.Dest)))
    inst.IntArg = EffectiveTypeCode(inst.Dest);
}

void Toptimizer::SimplifyAlgebra(TinstQIR& inst) {
  if (inst.Kind != qkAssign && inst.Kind != qkIfGoto) return;
  const uint8_t op = inst.Operator;
  if (!IsTwoOperandOperator(op)) return;
  const bool realOp = inst.IntArg == otReal || (inst.Src1 && inst.Src1->TypeCode == otReal) ||
                      (inst.Src2 && inst.Src2->TypeCode == otReal) ||
                      (inst.Extra2 && inst.Extra2->TypeCode == otReal) ||
                      (inst.Extra3 && inst.Extra3->TypeCode == otReal);
  auto zero = [&]() { return realOp ? RealConstant(0.0) : InternConstant(0); };

  // The same operand on both sides (seen through the same type): a volatile one may read
  // two different values, and a real may be a NaN (x = x false, x - x a NaN) or an
  // infinity (x - x a NaN).
  if (inst.Src1 && inst.Src1 == inst.Src2 && inst.Extra2 == inst.Extra3 &&
      !IsVolatileOperand(inst.Src1) && !realOp) {
    if (op == qoSub) return BecomeMove(inst, zero(), nullptr);
    if (op == qoEqual || op == qoNotEqual) {
      BecomeMove(inst, BooleanConstant(op == qoEqual), nullptr);
      return MoveInDestinationWidth(inst);
    }
  }

  TIntermObj* c = IsFoldable(inst.Src1) ? inst.Src1 : IsFoldable(inst.Src2) ? inst.Src2 : nullptr;
  if (!c) return;
  const bool constantFirst = c == inst.Src1;
  TIntermObj* var = constantFirst ? inst.Src2 : inst.Src1;
  TIntermObj* varType = constantFirst ? inst.Extra3 : inst.Extra2;
  if (!var) return;

  int value;  // 0, 1 or 2 for any other value
  int exponent = -1;
  if (c->TypeCode == otReal) {
    const double v = FloatConstantValue(*c);
    value = v == 1.0 ? 1 : v == 0.0 ? 0 : 2;
  } else {
    const uint32_t low = uint32_t(uint64_t(c->ConstValue()));
    value = low == 0 ? 0 : low == 1 ? 1 : 2;
    const int k = PowerOfTwoExponent(c->ConstValue());
    if (k >= 1 && k <= 31) exponent = k;
  }

  if (exponent >= 1) {
    if (realOp) return;
    if (op == qoMul) {
      inst.Operator = qoShl;
      inst.Src1 = var;
      inst.Extra2 = varType;
      inst.Src2 = InternConstant(exponent);
      inst.Extra3 = nullptr;
    } else if (op == qoDiv && !constantFirst) {
      // An arithmetic shift rounds a negative dividend down, a division toward zero: only
      // an unsigned dividend may become a shift.
      if (IsSignedOperand(inst.Src1) || IsSignedOperand(inst.Extra2)) return;
      inst.Operator = qoShr;
      inst.Src2 = InternConstant(exponent);
      inst.Extra3 = nullptr;
    }
    return;
  }

  // For reals only what holds for every IEEE value: x + 0 is +0 for x = -0, and 0 * x and
  // 0 / x are NaNs for infinities and NaNs.
  const bool negativeZero = c->TypeCode == otReal && std::signbit(FloatConstantValue(*c));
  switch (op) {
    case qoAdd:
    case qoOr:
    case qoXor:
      if (value == 0 && !realOp) BecomeMove(inst, var, varType);
      break;
    case qoMul:
      if (value == 1) BecomeMove(inst, var, varType);
      else if (value == 0 && !realOp && !IsVolatileOperand(var)) BecomeMove(inst, zero(), nullptr);
      break;
    case qoSub:
      if (value == 0 && !constantFirst && !negativeZero) BecomeMove(inst, inst.Src1, inst.Extra2);
      break;
    case qoDiv:
      if (value == 0 && constantFirst && !realOp && !IsVolatileOperand(var)) BecomeMove(inst, zero(), nullptr);
      else if (value == 1 && !constantFirst) BecomeMove(inst, inst.Src1, inst.Extra2);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Copy propagation.

namespace {

// Whether reading `source` as `dest`'s type gives what `dest := source` stored: the same
// type, or a source at least as wide (the move truncates, the view reads the low bytes).
bool TypesAgree(const TIntermObj* source, const TIntermObj* dest) {
  return source->TypeCode == dest->TypeCode || source->Size >= dest->Size;
}

struct CopyTable {
  std::unordered_map<TIntermObj*, TIntermObj*> copyOf;                 // variable -> source
  std::unordered_map<TIntermObj*, std::vector<TIntermObj*>> copiesOf;  // source -> variables

  void Clear() {
    copyOf.clear();
    copiesOf.clear();
  }
  TIntermObj* Find(TIntermObj* v) const {
    auto it = copyOf.find(v);
    return it == copyOf.end() ? nullptr : it->second;
  }
  // Drops every pair whose variable or source is `v`.
  void Drop(TIntermObj* v) {
    copyOf.erase(v);
    auto it = copiesOf.find(v);
    if (it == copiesOf.end()) return;
    for (TIntermObj* variable : it->second) {
      auto c = copyOf.find(variable);
      if (c != copyOf.end() && c->second == v) copyOf.erase(c);
    }
    copiesOf.erase(it);
  }
  // A write to `v`: drops the pairs of `v` and of every variable that shares bytes with it.
  void DropWritten(TIntermObj* v) {
    Drop(v);
    for (TIntermObj* other : KeysSharingMemory(copyOf, v)) Drop(other);
    for (TIntermObj* other : KeysSharingMemory(copiesOf, v)) Drop(other);
  }
  void Enter(TIntermObj* variable, TIntermObj* source) {
    copyOf[variable] = source;
    copiesOf[source].push_back(variable);
  }
};

}  // namespace

void Toptimizer::CopyPropagation(int routine) {
  CopyTable table;
  WalkBlocks(routine, [&] { table.Clear(); }, [&](TinstQIR& inst) {
    if ((inst.Kind == qkAssign || inst.Kind == qkIfGoto) && inst.Operator != qoAddr) {
      // A copied source reads its original; the slot keeps the type it was read as.
      auto substitute = [&](TIntermObj*& source, TIntermObj*& sourceType) {
        TIntermObj* original = table.Find(source);
        if (!original) return false;
        if (!sourceType && source->TypeCode != original->TypeCode) sourceType = source;
        source = original;
        return true;
      };
      // A dereference names its pointer twice: keep the indirect operand in step.
      if (substitute(inst.Src1, inst.Extra2) && inst.Operator == qoDeref && inst.Extra)
        inst.Extra = IndirectWithPointer(inst.Extra, inst.Src1);
      if (IsTwoOperandOperator(inst.Operator)) substitute(inst.Src2, inst.Extra3);
      if (inst.Kind == qkAssign && IsIndirect(inst.Dest)) {
        if (TIntermObj* s = table.Find(inst.Dest->Parent()))
          inst.Dest = IndirectWithPointer(inst.Dest, s);
      }
    }
    if (inst.Kind == qkAssign) {
      TIntermObj* dest = inst.Dest;
      TIntermObj* src = inst.Src1;
      if (IsIndirect(dest)) {
        table.Clear();
      } else if (dest) {
        table.DropWritten(dest);
        // A copy of memory read through a pointer is not entered: the pointer or any
        // aliased variable may change while the copy still stands. Nor is a copy of an array
        // or a record: a store to one element names the element, not the whole, so the copy
        // would outlive it.
        if (inst.Operator == qoMove && src && src != dest && !IsConstant(src) && !IsIndirect(src) &&
            !dest->IsVolatile() && !src->IsVolatile() && !IsBlockValue(dest) && !IsBlockValue(src) &&
            !(dest->TypeCode == otPointer && PointsToReference(dest, dest))) {
          const bool agree = inst.Extra2 ? TypesAgree(inst.Extra2, dest) && TypesAgree(src, inst.Extra2)
                                         : TypesAgree(src, dest);
          if (agree) table.Enter(dest, src);
        }
      }
    } else if (inst.Kind == qkCall || (inst.Kind == qkAsm && inst.IntArg != 0)) {
      table.Clear();
    }
  });
}

// ---------------------------------------------------------------------------------------
// Redundant expressions.

namespace {

struct ExpressionKey {
  uint8_t op;
  int width;
  const TIntermObj* a;
  const TIntermObj* aType;
  const TIntermObj* b;
  const TIntermObj* bType;
  bool operator==(const ExpressionKey& o) const {
    return op == o.op && width == o.width && a == o.a && aType == o.aType && b == o.b &&
           bType == o.bType;
  }
};

struct ExpressionKeyHash {
  size_t operator()(const ExpressionKey& k) const {
    size_t h = std::hash<const void*>()(k.a);
    h = h * 31 + std::hash<const void*>()(k.aType);
    h = h * 31 + std::hash<const void*>()(k.b);
    h = h * 31 + std::hash<const void*>()(k.bType);
    h = h * 31 + k.op;
    return h * 31 + std::hash<int>()(k.width);
  }
};

// The two expression tables of one block, with indices so that every drop costs only the
// entries it drops.
class ExpressionTables {
 public:
  struct Entry {
    TinstQIR* inst;
    bool two;
    bool alive;
  };

  void Clear() {
    entries_.clear();
    byKey_.clear();
    byOperand_.clear();
    byDest_.clear();
    memoryReaders_.clear();
  }

  TinstQIR* Match(const TinstQIR& inst) const {
    const bool two = IsTwoOperandOperator(inst.Operator);
    ExpressionKey key{inst.Operator, inst.IntArg, inst.Src1, inst.Extra2,
                      two ? inst.Src2 : nullptr, two ? inst.Extra3 : nullptr};
    if (TinstQIR* e = Lookup(key, inst)) return e;
    if (two && IsCommutativeOperator(inst.Operator)) {
      ExpressionKey cross{inst.Operator, inst.IntArg, inst.Src2, inst.Extra3, inst.Src1, inst.Extra2};
      return Lookup(cross, inst);
    }
    return nullptr;
  }

  void Enter(TinstQIR* inst) {
    const bool two = IsTwoOperandOperator(inst->Operator);
    const size_t id = entries_.size();
    entries_.push_back({inst, two, true});
    byKey_.emplace(ExpressionKey{inst->Operator, inst->IntArg, inst->Src1, inst->Extra2,
                                 two ? inst->Src2 : nullptr, two ? inst->Extra3 : nullptr},
                   id);
    auto reads = [&](const TIntermObj* d) {
      if (!d) return;
      byOperand_[d].push_back(id);
      if (d->Parent()) byOperand_[d->Parent()].push_back(id);
    };
    reads(inst->Src1);
    if (two) reads(inst->Src2);
    byDest_[inst->Dest].push_back(id);
    if (inst->Operator == qoDeref || IsIndirect(inst->Src1) || (two && IsIndirect(inst->Src2)))
      memoryReaders_.push_back(id);
  }

  // Entries that read `d` (directly or as a pointer) or whose result is `d`, or any
  // variable that shares bytes with `d`.
  void DropWritten(const TIntermObj* d) {
    Kill(byOperand_, d);
    Kill(byDest_, d);
    for (const TIntermObj* other : KeysSharingMemory(byOperand_, d)) Kill(byOperand_, other);
    for (const TIntermObj* other : KeysSharingMemory(byDest_, d)) Kill(byDest_, other);
  }
  // Entries whose value comes from memory that a write to a variable may alias.
  void DropMemoryReaders() {
    for (size_t id : memoryReaders_) entries_[id].alive = false;
    memoryReaders_.clear();
  }
  void DropTwoOperand() {
    for (auto& e : entries_)
      if (e.two) e.alive = false;
  }

 private:
  TinstQIR* Lookup(const ExpressionKey& key, const TinstQIR& inst) const {
    auto range = byKey_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      const Entry& e = entries_[it->second];
      if (!e.alive) continue;
      // A conversion's result depends on its destination's type.
      if (inst.Operator == qoTypeCast &&
          (!inst.Dest || !e.inst->Dest || inst.Dest->TypeCode != e.inst->Dest->TypeCode ||
           inst.Dest->Size != e.inst->Dest->Size))
        continue;
      // A Boolean fills every byte of its destination: a narrower one does not stand for it.
      if ((IsComparisonOperator(inst.Operator) || inst.Operator == qoLogicalNot) && inst.Dest &&
          (!e.inst->Dest || e.inst->Dest->Size < inst.Dest->Size))
        continue;
      return e.inst;
    }
    return nullptr;
  }
  void Kill(std::unordered_map<const TIntermObj*, std::vector<size_t>>& index, const TIntermObj* d) {
    auto it = index.find(d);
    if (it == index.end()) return;
    for (size_t id : it->second) entries_[id].alive = false;
    index.erase(it);
  }

  std::vector<Entry> entries_;
  std::unordered_multimap<ExpressionKey, size_t, ExpressionKeyHash> byKey_;
  std::unordered_map<const TIntermObj*, std::vector<size_t>> byOperand_;
  std::unordered_map<const TIntermObj*, std::vector<size_t>> byDest_;
  std::vector<size_t> memoryReaders_;
};

bool ReadsOperand(const TinstQIR& inst, const TIntermObj* d) {
  auto reads = [&](const TIntermObj* s) { return s && (s == d || s->Parent() == d); };
  return reads(inst.Src1) || (IsTwoOperandOperator(inst.Operator) && reads(inst.Src2));
}

}  // namespace

void Toptimizer::RedundantExpressions(int routine) {
  ExpressionTables tables;
  WalkBlocks(routine, [&] { tables.Clear(); }, [&](TinstQIR& inst) {
    if (inst.Kind == qkCall || (inst.Kind == qkAsm && inst.IntArg != 0)) {
      // A call or the user's assembler may write any variable.
      tables.Clear();
      return;
    }
    if (inst.Kind != qkAssign && inst.Kind != qkIfGoto) return;
    const uint8_t op = inst.Operator;
    const bool expression = IsOneOperandOperator(op) || IsTwoOperandOperator(op);
    bool matched = false;
    if (expression) {
      if (TinstQIR* e = tables.Match(inst)) {
        matched = true;
        BecomeMove(inst, e->Dest, nullptr);
        inst.Extra = nullptr;
      }
    }
    if (inst.Kind != qkAssign) return;
    TIntermObj* dest = inst.Dest;
    if (IsIndirect(dest)) {
      tables.Clear();
      return;
    }
    if (dest) {
      // Whatever read the old value of the destination, or stored its result there, no
      // longer stands.
      tables.DropWritten(dest);
      if (dest->ScopeClass == skGlobal || dest->ScopeClass == skLocal ||
          dest->ScopeClass == skParameter || dest->ScopeClass == skAbsolute)
        tables.DropMemoryReaders();
    }
    if (matched || !expression || !dest) return;
    if (op == qoPush || op == qoPop || op == qoSetBit) return;
    if (dest->IsVolatile() || IsVolatileOperand(inst.Src1)) return;
    if (IsTwoOperandOperator(op) && IsVolatileOperand(inst.Src2)) return;
    if (ReadsOperand(inst, dest)) return;  // x := x + 1 no longer holds after itself
    tables.Enter(&inst);
  });
}
