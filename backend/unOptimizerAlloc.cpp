// Interference, the two register allocators, frame slots and spills.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "InstructionUtils.h"
#include "unOptimizer.h"
#include "Paths.h"
#include "unOptimizerInternal.h"

using namespace optimizer_detail;

// ---------------------------------------------------------------------------------------
// Inline assembler lines.

namespace {

std::string TrimmedUpper(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return platform::UpperCase(std::string(s.substr(a, b - a)));
}

// The register an operand names ("R16", "r16", "R16+1", "XL" .. "ZH"); -1 otherwise.
int OperandRegister(std::string_view operand) {
  const std::string op = TrimmedUpper(operand);
  static const char* const kPairs[] = {"XL", "XH", "YL", "YH", "ZL", "ZH"};
  for (int k = 0; k < 6; ++k)
    if (op == kPairs[k]) return 26 + k;
  const size_t plus = op.find('+');
  const int base = RegisterNumber(op.substr(0, plus));
  if (base < 0 || plus == std::string::npos) return base;
  int add = 0;
  for (size_t i = plus + 1; i < op.size(); ++i) {
    if (op[i] < '0' || op[i] > '9') return -1;
    add = add * 10 + (op[i] - '0');
    if (add > 31) return -1;
  }
  return base + add <= 31 ? base + add : -1;
}

constexpr uint32_t kAllocatable = (1u << 26) - 1;  // R0 .. R25

}  // namespace

AsmLineEffect InlineAsmEffect(const std::string& text) {
  AsmLineEffect effect;
  std::string line = text.substr(0, text.find(';'));
  const std::string trimmed = TrimmedUpper(line);
  if (trimmed.empty() || trimmed.back() == ':') return effect;
  size_t a = 0;
  while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
  AsmLineParts parts;
  if (!SplitAsmLine(std::string_view(line).substr(a), parts)) return effect;
  const int n = MnemonicToOpcode(parts.mnemonic);
  // What the line writes, calls and where it may jump: the effects column of the table.
  const AvrRegisterUse use = RegisterUseOf(n, parts.op1, parts.op2, OperandRegister);
  effect.Writes = use.Writes;
  // A name the line defines for itself: any register may be meant.
  if (use.UnknownWrite) effect.Writes |= kAllocatable;
  const uint32_t e = AvrInstructionOf(n).Effects;
  if (e & avr_effect::Call) effect.Calls = true;
  if (e & avr_effect::Jump)
    effect.JumpTarget = TrimmedUpper(AvrInstructionOf(n).Form == AvrForm::B7S ? parts.op2 : parts.op1);
  return effect;
}

bool Toptimizer::AsmClobbersRegisters(const TIntermObj* value, int firstRegister, int size) const {
  if (AsmClobbers.empty() || size <= 0) return false;
  const TDefUsesObjs* rec = FindRecord(value);
  if (!rec) return false;
  const int from = rec->DefIndex, to = rec->LiveEnd;
  uint32_t bits = 0;
  for (int k = 0; k < size && firstRegister + k <= 31; ++k) bits |= 1u << (firstRegister + k);
  auto it = std::upper_bound(AsmClobbers.begin(), AsmClobbers.end(), std::make_pair(from, UINT32_MAX));
  for (; it != AsmClobbers.end() && it->first < to; ++it)
    if (it->second & bits) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Interference.

namespace {

// Whether B, defined by D exactly where A is read the last time, still overlaps A: when
// the code for D writes its result before it has read all of its operands.
bool OverlapsAtLastUse(const TinstQIR& d) {
  if (d.Kind == qkIfGoto) return true;
  if (d.Kind != qkAssign || IsClobbering(d)) return false;
  switch (d.Operator) {
    case qoSub:
    case qoShr:
    case qoShl:
      return IsHeld(d.Src2);
    case qoDeref:
      return IsHeld(d.Src1);
    case qoAddr:
      return IsHeld(d.Src1) && IsStructured(d.Src1);
    default:
      return IsComparisonOperator(d.Operator);
  }
}

}  // namespace

void Toptimizer::BuildInterference(int routine) {
  frameMoves_.clear();
  if (!Routine(routine)) return;
  const size_t n = Values.size();
  // Record B, made after record A, overlaps A when it is defined before A's range ends, or
  // exactly at its end by an instruction that writes before it has read A (a value without
  // uses still writes its register where it is defined; a value without uses overlaps
  // nothing after it). Records are made in instruction order, so a later record is defined
  // at or after the start of A's range; a record whose value was used before it was defined
  // (carried round a loop) starts at the routine's first instruction and so lies inside
  // every range. The colouring compares the records as it goes, so that no list of all
  // overlapping pairs is ever built: in a long block the values live at once can be many,
  // and their pairs are their square. Whether a definition writes before it reads is
  // decided now, before values move to the frame.
  for (size_t b = 0; b < n; ++b) {
    TDefUsesObjs& rb = *Values[b];
    const TinstQIR* d = rb.Dropped ? nullptr : Machine->Items(rb.DefIndex);
    rb.OverlapsLastRead = d && OverlapsAtLastUse(*d);
  }

  // Values live across a clobbering instruction live in the frame; a result keeps what
  // the clobbering operation left in R0 by a move right after it.
  std::unordered_set<const TIntermObj*> seen;
  for (size_t a = 0; a < n; ++a) {
    const TDefUsesObjs& rec = *Values[a];
    TIntermObj* value = Keys[a];
    if (rec.Dropped || !rec.HasUses() || !seen.insert(value).second) continue;
    if (!ClobberBetween(rec.DefIndex, rec.LiveEnd)) continue;
    if (IsResult(value) && !rec.UsedBeforeDefinition) frameMoves_[value] = rec.DefIndex + 1;
    value->ScopeClass = skLocal;
  }

  // The operands of library operations go to the high registers: the right operand of
  // -, / and mod from R20 on.
  for (int p : ClobberPositions) {
    const TinstQIR& inst = *Machine->Items(p);
    if (inst.Kind != qkAssign || IsOneOperandOperator(inst.Operator)) continue;
    if (inst.Operator == qoSub || inst.Operator == qoDiv || inst.Operator == qoMod) {
      if (IsTemporary(inst.Src2)) inst.Src2->RegClass = 4;
    } else {
      if (IsTemporary(inst.Src1)) inst.Src1->RegClass = 3;
      if (IsTemporary(inst.Src2)) inst.Src2->RegClass = 3;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Allocation.

void Toptimizer::AllocateLowRegisters(int routine) { Allocate(routine, false); }
void Toptimizer::AllocateHighRegisters(int routine) { Allocate(routine, true); }

namespace {

bool IsHighClass(const TIntermObj* v) { return v->RegClass == 3 || v->RegClass == 4 || v->RegClass == 16; }
bool InFrame(const TIntermObj* v) { return v->ScopeClass == skLocal || v->ScopeClass == skAbsolute; }

// Colours in use by the values of the records seen so far, each with the earliest
// definition among its records: the colours a range cannot take are those defined inside
// it. A tree over the colours keeps the largest such earliest definition of each span, so
// that the first free colour is found without walking all colours in use.
class ColoursInUse {
 public:
  explicit ColoursInUse(size_t colours) {
    while (size_ < colours) size_ *= 2;
    earliest_.assign(size_, INT_MAX);
    earliestWriting_.assign(size_, INT_MAX);
    tree_.assign(2 * size_, INT_MAX);
  }

  void Add(int colour, const TDefUsesObjs& rec) {
    const size_t c = size_t(colour);
    if (c >= size_) return;
    if (rec.OverlapsLastRead) earliestWriting_[c] = std::min(earliestWriting_[c], rec.DefIndex);
    if (rec.DefIndex >= earliest_[c]) return;
    earliest_[c] = rec.DefIndex;
    size_t k = c + size_;
    tree_[k] = rec.DefIndex;
    for (k /= 2; k > 0; k /= 2) tree_[k] = std::max(tree_[2 * k], tree_[2 * k + 1]);
  }

  // The first colour from `from` on that no record defined inside A's range holds.
  int FirstFree(int from, const TDefUsesObjs& a) const {
    const int end = a.LiveEnd;
    const bool atLastUse = end == a.LastUse();
    // A colour is free when all its records are defined after the end, or (at A's last
    // use) exactly at the end by instructions that read before they write.
    const int bound = atLastUse ? end : end + 1;
    for (size_t c = size_t(from);; ++c) {
      c = FirstAtLeast(c, bound);
      if (c >= size_) return int(c);
      if (earliest_[c] > end || earliestWriting_[c] > end) return int(c);
    }
  }

 private:
  // The first colour from `from` on whose earliest definition is at least `bound`.
  size_t FirstAtLeast(size_t from, int bound) const {
    if (from >= size_) return from;
    size_t k = from + size_;
    if (tree_[k] >= bound) return from;
    // Up until a right sibling holds such a colour, then down to its leftmost one.
    for (;;) {
      if (k == 1) return size_;
      if (k % 2 == 0 && tree_[k + 1] >= bound) {
        k = k + 1;
        break;
      }
      k /= 2;
    }
    while (k < size_) k = tree_[2 * k] >= bound ? 2 * k : 2 * k + 1;
    return k - size_;
  }

  size_t size_ = 1;
  std::vector<int> earliest_, earliestWriting_, tree_;
};

// First-fit colouring from the last record to the first: the value of each record that
// has no colour yet gets the first colour (from its start offset on) that no value of a
// later record overlapping it holds. Every later record's value is coloured by then, so
// the colours it must avoid are exactly those of the later records defined inside its
// range.
template <typename Colourable, typename Offset>
void ColourRanges(const std::vector<TIntermObj*>& keys, const std::vector<std::unique_ptr<TDefUsesObjs>>& values,
                  Colourable&& colourable, Offset&& startOffset, std::vector<int>& widths) {
  // First fit never needs more colours than there are values, plus the start offset.
  ColoursInUse inUse(values.size() + 2);
  for (size_t a = values.size(); a-- > 0;) {
    const TDefUsesObjs& ra = *values[a];
    if (ra.Dropped) continue;
    TIntermObj* v = keys[a];
    if (!colourable(v)) continue;
    if (v->Address < 0) {
      const int from = startOffset(v);
      const int c = ra.HasUses() ? inUse.FirstFree(from, ra) : from;
      v->Address = c;
      if (size_t(c) >= widths.size()) widths.resize(size_t(c) + 1, 0);
      widths[size_t(c)] = std::max(widths[size_t(c)], v->Size);
    }
    inUse.Add(v->Address, ra);
  }
}

std::vector<int> Offsets(const std::vector<int>& widths) {
  std::vector<int> offsets(widths.size() + 1, 0);
  for (size_t c = 0; c < widths.size(); ++c) offsets[c + 1] = offsets[c] + widths[c];
  return offsets;
}

uint32_t LowBits(int count) { return count >= 32 ? UINT32_MAX : (1u << count) - 1; }

bool OfClass(const TIntermObj* v, bool high) { return IsHighClass(v) == high; }
// A value of the class that the register colouring places.
bool Colourable(const TIntermObj* v, bool high) { return OfClass(v, high) && !InFrame(v) && !IsBlockValue(v); }
bool InFrameOfClass(const TIntermObj* v, bool high) { return OfClass(v, high) && InFrame(v); }

// Each tracked value once, in the order of its first record.
std::vector<TIntermObj*> ListHeads(const std::vector<TIntermObj*>& keys,
                                   const std::vector<std::unique_ptr<TDefUsesObjs>>& values) {
  std::vector<TIntermObj*> heads;
  std::unordered_set<const TIntermObj*> seen;
  for (size_t k = 0; k < keys.size(); ++k)
    if (!values[k]->Dropped && seen.insert(keys[k]).second) heads.push_back(keys[k]);
  return heads;
}

// The bytes of the routine's locals, laid out in the frame as the prologue lays them out.
int LocalsSize(const TIntermObj& owner) {
  int size = 0;
  for (const TIntermObj* local : owner.Locals)
    if (local && local->StorageClass == scRamVariable && local->TypeCode != otNone) size += local->Size;
  return size;
}

// Register colours of the class; the widths of the colours (the bytes of their widest
// member) are returned.
std::vector<int> ColourRegisters(const std::vector<TIntermObj*>& keys,
                                 const std::vector<std::unique_ptr<TDefUsesObjs>>& values, bool high) {
  auto colourable = [high](const TIntermObj* v) { return Colourable(v, high); };
  std::vector<int> widths;
  std::unordered_set<const TIntermObj*> neighbours;
  if (!high) {
    // Results come back from calls and library operations in R0 and up: colour 0. A value
    // that overlaps such a result starts its search at colour 1. The results' ranges seen
    // so far: the furthest end, and at each end whether some range ends there after its
    // last use (a record defined at such an end overlaps whatever defines it).
    int furthest = INT_MIN;
    std::unordered_map<int, bool> ends;
    for (size_t b = 0; b < values.size(); ++b) {
      const TDefUsesObjs& rb = *values[b];
      if (rb.Dropped) continue;
      TIntermObj* v = keys[b];
      if (colourable(v) && v->Address < 0) {
        auto at = ends.find(rb.DefIndex);
        if (rb.DefIndex < furthest || (at != ends.end() && (at->second || rb.OverlapsLastRead)))
          neighbours.insert(v);
      }
      if (!IsResult(v) || IsBlockValue(v) || !OfClass(v, high)) continue;
      v->Address = 0;
      if (widths.empty()) widths.push_back(0);
      if (colourable(v)) widths[0] = std::max(widths[0], v->Size);
      if (!rb.HasUses()) continue;
      furthest = std::max(furthest, rb.LiveEnd);
      bool& afterLastUse = ends[rb.LiveEnd];
      afterLastUse = afterLastUse || rb.LiveEnd != rb.LastUse();
    }
  }
  ColourRanges(keys, values, colourable, [&](const TIntermObj* m) { return neighbours.count(m) ? 1 : 0; },
               widths);
  return widths;
}

// Library operands start at R16 or R20: a colour of the upper registers that would put a
// left operand at R17..R19, or a right operand below R20, grows so that R20 lies inside it.
void AlignLibraryOperands(const std::vector<TIntermObj*>& heads, std::vector<int>& widths) {
  std::vector<std::vector<TIntermObj*>> byColour(widths.size());
  for (TIntermObj* v : heads)
    if (Colourable(v, true) && v->Address >= 0) byColour[size_t(v->Address)].push_back(v);
  int offset = 0;
  for (size_t s = 0; s < widths.size(); ++s) {
    for (TIntermObj* v : byColour[s]) {
      if (v->Size >= 4) continue;
      const int g = 4 - offset;
      if (g <= 0 || widths[s] >= v->Size + g) continue;
      if (v->RegClass == 4 || (v->RegClass == 3 && offset != 0)) widths[s] += g;
    }
    offset += widths[s];
  }
}

// The routine's frame area for `size` bytes of slots: an array of bytes.
std::unique_ptr<TIntermObj> FrameArea(int size) {
  auto area = std::make_unique<TIntermObj>();
  area->TypeCode = otArray;
  area->IsArray = true;
  area->Size = size;
  area->StorageClass = scRamVariable;
  area->ScopeClass = skLocal;
  area->Descriptor[kDescFrame] = kFrameMark;
  auto element = std::make_unique<TIntermObj>();
  element->TypeCode = otByte;
  element->Size = 1;
  element->SetTypeTemplate(kTemplateByte);
  area->AdoptChild(std::move(element));
  return area;
}

}  // namespace

void Toptimizer::Allocate(int routine, bool high) {
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  TIntermObj* owner = CurrentRoutine;
  const std::vector<TIntermObj*> heads = ListHeads(Keys, Values);

  // The frame holds the routine's locals as the prologue lays them out; the slots follow.
  int frameBase = 0;
  if (owner) {
    frameBase = LocalsSize(*owner);
    owner->Size = frameBase;
  }
  for (size_t k = 0; k < Values.size(); ++k)
    if (!Values[k]->Dropped && OfClass(Keys[k], high)) Keys[k]->Address = -1;

  std::vector<int> widths = ColourRegisters(Keys, Values, high);
  if (high) AlignLibraryOperands(heads, widths);
  const uint32_t mask = PlaceInRegisters(heads, Offsets(widths), high);
  if (owner) owner->FrameExtent = int(mask);

  const int total = PlaceInFrame(heads, high, frameBase, owner ? owner->DisplayName : std::string());
  if (owner) {
    owner->Size = frameBase + total;
    if (total > 0) owner->Locals.push_back(Own(FrameArea(total)));
  }
}

uint32_t Toptimizer::PlaceInRegisters(const std::vector<TIntermObj*>& heads, const std::vector<int>& offsets,
                                      bool high) {
  uint32_t mask = 0;
  std::vector<TIntermObj*>& overflow = high ? highOverflow_ : lowOverflow_;
  overflow.clear();
  std::vector<TIntermObj*> inRegisters;
  for (TIntermObj* v : heads) {
    if (!OfClass(v, high) || InFrame(v)) continue;
    if (IsBlockValue(v)) {
      v->Address = -1;
      v->ScopeClass = skAbsolute;
      continue;
    }
    bool fits = v->Address >= 0;
    int reg = 0;
    if (fits) {
      int off = offsets[size_t(v->Address)];
      if (high && v->Size < 4 &&
          ((v->RegClass == 4 && off < 4) || (v->RegClass == 3 && off >= 1 && off <= 3)))
        off = 4;
      reg = (high ? 16 : 0) + off;
      fits = reg + v->Size <= (high ? 25 : 15) &&
             // An assembler line (a delay loop, the user's code) writing these registers
             // while the value is live would destroy it.
             !AsmClobbersRegisters(v, reg, v->Size) &&
             // A register variable's register belongs to it for the whole run.
             (ReservedRegisters & (LowBits(v->Size) << reg)) == 0;
      // The mask tells which registers the routine's temporaries take; those a register
      // variable holds stay out of it, though values above them are counted from 0.
      if (fits) mask |= LowBits(off + v->Size) & ~ReservedRegisters;
    }
    if (fits) {
      v->Name = Joined("R", Decimal(reg));
      v->DisplayName = v->Name;
      inRegisters.push_back(v);
    } else {
      v->Address = -1;
      v->ScopeClass = skAbsolute;
      overflow.push_back(v);
    }
  }
  for (TIntermObj* v : inRegisters) v->Address = -1;
  return mask;
}

int Toptimizer::PlaceInFrame(const std::vector<TIntermObj*>& heads, bool high, int frameBase,
                             const std::string& routineName) {
  // Frame slots, coloured afresh.
  auto inFrameOfClass = [high](const TIntermObj* v) { return InFrameOfClass(v, high); };
  std::vector<int> frameWidths;
  for (size_t k = 0; k < Keys.size(); ++k)
    if (!Values[k]->Dropped && inFrameOfClass(Keys[k])) Keys[k]->Address = -1;
  ColourRanges(Keys, Values, inFrameOfClass, [](const TIntermObj*) { return 0; }, frameWidths);
  const std::vector<int> frameOffsets = Offsets(frameWidths);
  for (TIntermObj* v : heads) {
    if (!inFrameOfClass(v) || v->Address < 0) continue;
    const int off = frameOffsets[size_t(v->Address)];
    v->DisplayName = Joined("?FLOC_", routineName, "+", Decimal(off));
    v->Name = Joined("FLOC_", routineName, "+", Decimal(off + frameBase));
    v->SetConstValue(off + frameBase);
    v->Address = -1;
    auto move = frameMoves_.find(v);
    if (v->ScopeClass == skLocal && move != frameMoves_.end()) {
      auto r0 = std::make_unique<TIntermObj>();
      r0->AssignFrom(*v);
      r0->Name = "R0";
      r0->DisplayName = "R0";
      r0->ScopeClass = skTemporary;
      r0->StorageClass = scRamVariable;
      pending_.AddFirst(NewAssignment(qoMove, v, Own(std::move(r0)), Machine->Items(move->second - 1)),
                        move->second);
    }
  }
  return frameOffsets.back();
}

// ---------------------------------------------------------------------------------------
// Spills.

void Toptimizer::SpillOverflow() {
  for (std::vector<TIntermObj*>* list : {&lowOverflow_, &highOverflow_}) {
    for (TIntermObj* v : *list) {
      TDefUsesObjs* rec = FindRecord(v);
      if (!rec) continue;
      std::vector<int> positions = rec->UseIndices;
      bool spillDefinition = false;
      if (!rec->UsedBeforeDefinition) {
        const TinstQIR* def = Machine->Items(rec->DefIndex);
        spillDefinition = def && def->Kind == qkAssign && def->Dest == v;
        if (spillDefinition) positions.push_back(rec->DefIndex);
      }
      std::sort(positions.begin(), positions.end());
      positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
      for (int p : positions) {
        const bool isUse = std::binary_search(rec->UseIndices.begin(), rec->UseIndices.end(), p);
        SpillAround(p, v, isUse, spillDefinition && p == rec->DefIndex);
      }
    }
    list->clear();
  }
  pending_.ApplyTo(*Machine);
}

void Toptimizer::SpillAround(int position, TIntermObj* value, bool isUse, bool isDefinition) {
  TinstQIR* inst = Machine->Items(position);
  if (!inst) return;
  auto t = std::make_unique<TIntermObj>();
  t->AssignFrom(*value);
  t->Descriptor[kDescAccess] = kAccessVolatile;
  t->StorageClass = scRamVariable;
  t->ScopeClass = skTemporary;
  TIntermObj* temp = Own(std::move(t));

  auto replace = [&](TIntermObj*& slot) {
    if (!slot) return;
    if (slot == value) slot = temp;
    else if (slot->Parent() == value) slot = IndirectWithPointer(slot, temp);
  };
  replace(inst->Dest);
  replace(inst->Src1);
  replace(inst->Src2);
  replace(inst->Extra);

  auto even = [](int s) { return s + (s & 1); };
  uint32_t occupied = 0;
  auto occupy = [&](const TIntermObj* d) {
    if (!d || d == temp || !IsHeld(d)) return;
    const int n = RegisterNumber(d->Name);
    if (n < 0) return;
    occupied |= LowBits(std::min(32, n + even(d->Size))) & ~LowBits(n);
  };
  for (const TIntermObj* d : {inst->Dest, inst->Src1, inst->Src2, inst->Extra}) {
    occupy(d);
    if (d) occupy(d->Parent());
  }
  // A conditional jump leaves the block: no POP could follow it, so the scratch range must
  // hold no value live across the jump and is not saved.
  const bool jumps = inst->Kind == qkIfGoto;
  if (jumps) {
    for (size_t k = 0; k < Values.size(); ++k) {
      const TDefUsesObjs& rec = *Values[k];
      if (rec.Dropped || rec.DefIndex > position || rec.LiveEnd < position) continue;
      occupy(Keys[k]);
    }
  }
  const int size = even(std::max(1, value->Size));
  int reg = -1;
  auto search = [&](int low, int high) {
    for (int r = low; r + size - 1 <= high && reg < 0; ++r)
      if (!(occupied & (LowBits(r + size) & ~LowBits(r)))) reg = r;
  };
  search(16, 25);
  if (reg < 0) search(2, 11);
  if (reg < 0)
    throw std::runtime_error(Joined("No scratch register left for a spilled value at QIR instruction ",
                                    Decimal(position)));
  temp->Name = Joined("R", Decimal(reg));
  temp->DisplayName = temp->Name;

  auto make = [&](uint8_t op, TIntermObj* dest, TIntermObj* src) { return NewAssignment(op, dest, src, inst); };
  if (jumps) {
    pending_.Add(make(qoMove, temp, value), position);
    return;
  }
  pending_.Add(make(qoPush, nullptr, temp), position);
  if (isUse) pending_.Add(make(qoMove, temp, value), position);
  pending_.AddFirst(make(qoPop, temp, nullptr), position + 1);
  if (isDefinition) pending_.AddFirst(make(qoMove, value, temp), position + 1);
}
