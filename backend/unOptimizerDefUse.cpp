// Dead code, boolean jump threading, def-use chains, constant conditions and live-range
// splitting around clobbering instructions.
#include <algorithm>
#include <climits>
#include <deque>

#include "OperandDescriptors.h"
#include "unOptimizer.h"
#include "Paths.h"
#include "unOptimizerInternal.h"

using namespace optimizer_detail;

namespace {

// The pointer an operand reads through, or the operand itself.
TIntermObj* ReadValue(TIntermObj* d) { return d && d->Parent() ? d->Parent() : d; }

// Src2 counts as read only for two-operand operators. A destination counts only as a pointer: a
// store through v reads v, while a plain write to v does not.
bool ReadsValue(const TinstQIR& inst, const TIntermObj* v) {
  auto reads = [&](const TIntermObj* s) { return s && (s == v || s->Parent() == v); };
  return reads(inst.Src1) || (IsTwoOperandOperator(inst.Operator) && reads(inst.Src2)) ||
         (inst.Dest && inst.Dest->Parent() == v);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Dead code.

void Toptimizer::DeadCodeElimination(int routine) {
  // Mark and sweep over the routine. Instructions with an effect of their own start the work list,
  // and whatever they read makes the assignments to that value live in turn. Candidates never
  // reached are removed. Order in the code plays no part: one live read of a value keeps each of
  // its candidate definitions, even those after the read.
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  // The instructions at BeginIndex and EndIndex are left out, and the two vectors below are
  // indexed by i - first.
  const int first = r->BeginIndex + 1, last = r->EndIndex - 1;
  if (first > last) return;
  const int n = last - first + 1;
  std::vector<char> live(size_t(n), 0), candidate(size_t(n), 0);
  std::unordered_map<const TIntermObj*, std::vector<int>> candidatesByDest;
  std::deque<int> work;
  const TIntermObj* resultVariable = CurrentRoutine ? CurrentRoutine->ResultOperand : nullptr;

  for (int i = first; i <= last; ++i) {
    const TinstQIR& inst = *Machine->Items(i);
    bool isLive = false;
    if (inst.Kind == qkAssign) {
      const TIntermObj* d = inst.Dest;
      const uint8_t op = inst.Operator;
      // Besides the destinations that outlive the routine, keep what has an effect of its
      // own: instructions without destination, stack operations, device registers at fixed
      // addresses, and reads of volatile sources (reading some device registers clears
      // their flags).
      isLive = !d || d->Parent() || d->ScopeClass == skGlobal || d->ScopeClass == skParameter ||
               d->ScopeClass == skCallResult || d->ScopeClass == skAbsolute || d->IsVolatile() ||
               d == resultVariable || op == qoPush || op == qoPop || op == qoCheck ||
               IsVolatileOperand(inst.Src1) ||
               (IsTwoOperandOperator(op) && IsVolatileOperand(inst.Src2));
      if (!isLive) {
        candidate[size_t(i - first)] = 1;
        candidatesByDest[d].push_back(i);
      }
    } else if (inst.Kind == qkIfGoto) {
      isLive = true;
    } else if (inst.Kind == qkCall) {
      // Only assignments become candidates, so a call is never removed here. It enters the work
      // list just when it goes through a pointer, to keep the definitions of that pointer.
      isLive = IsIndirect(inst.Src1);
    } else if (inst.Kind == qkReturn) {
      isLive = inst.Dest != nullptr;  // it reads the value it returns
    }
    if (isLive) {
      live[size_t(i - first)] = 1;
      work.push_back(i);
    }
  }

  auto mark = [&](const TIntermObj* u) {
    if (!u) return;
    auto it = candidatesByDest.find(u);
    if (it == candidatesByDest.end()) return;
    for (int j : it->second) {
      live[size_t(j - first)] = 1;
      work.push_back(j);
    }
    // Erasing the entry means a value is expanded once. That ends the walk for cycles such as i :=
    // i + 1, whose definition reads its own destination.
    candidatesByDest.erase(it);
  };
  // Also keeps assignments to the byte-typed descriptors on the Child chain of a value that is
  // read. The step limit ends the walk on a chain that loops.
  auto markByteTargets = [&](const TIntermObj* u) {
    if (!u || candidatesByDest.empty()) return;
    int steps = 0;
    for (const TIntermObj* c = u->Child; c && steps < kMaxChildChain; c = c->Child, ++steps)
      if (c->TypeCode == otByte) mark(c);
  };

  while (!work.empty()) {
    const int i = work.front();
    work.pop_front();
    const TinstQIR& inst = *Machine->Items(i);
    // A store through a pointer writes memory but reads the pointer, so the pointer's definitions
    // must survive with it.
    if (inst.Kind == qkAssign && IsIndirect(inst.Dest)) mark(inst.Dest->Parent());
    if (inst.Kind == qkReturn) {
      mark(inst.Dest);
      continue;
    }
    // u becomes the value that the first source depends on: the pointer of an indirect operand,
    // the variable behind an address constant (its Child), or else the operand itself. Without the
    // address case, assignments to a variable reached only through its address would look unread.
    const TIntermObj* u = nullptr;
    if (inst.Kind == qkCall) {
      u = inst.Src1 ? inst.Src1->Parent() : nullptr;
    } else if (IsIndirect(inst.Src1)) {
      u = inst.Src1->Parent();
    } else if (inst.Operator == qoMove && inst.Src1 && inst.Src1->StorageClass == scConstValue &&
               inst.Src1->TypeCode == otPointer && inst.Src1->Child) {
      markByteTargets(inst.Src1);
      u = inst.Src1->Child;
    } else {
      u = inst.Src1;
    }
    mark(u);
    markByteTargets(u);
    if (inst.Kind != qkCall && IsTwoOperandOperator(inst.Operator) && inst.Src2) {
      const TIntermObj* s2 = ReadValue(inst.Src2);
      if (s2 != u) {
        mark(s2);
        markByteTargets(s2);
      }
    }
  }

  // Destinations that a surviving instruction still writes keep their type.
  std::unordered_set<const TIntermObj*> written;
  // A destination can have a dead assignment and still be written, for example by a call or by an
  // assignment kept for its volatile source. Such a descriptor must not be retired below.
  for (int i = first; i <= last; ++i) {
    if (candidate[size_t(i - first)] && !live[size_t(i - first)]) continue;
    const TinstQIR& inst = *Machine->Items(i);
    if (inst.Dest) written.insert(inst.Dest);
  }
  std::vector<int> dead;
  for (int i = first; i <= last; ++i) {
    if (!candidate[size_t(i - first)] || live[size_t(i - first)]) continue;
    dead.push_back(i);
    TIntermObj* d = Machine->Items(i)->Dest;
    // The otNone test matters when one destination has two dead assignments: a second pass through
    // here would overwrite the type code saved in ConstValue with otNone.
    if (d && d->TypeCode != otNone && !written.count(d)) {
      // Eliminated: later stages drop it, the compiler hints at removed locals, and a
      // view of its type still finds the former code in ConstValue.
      d->SetConstValue(d->TypeCode);
      d->TypeCode = otNone;
    }
  }
  // Removal waits until the scans are over, because they address instructions by index.
  RemoveInstructions(std::move(dead));
}

// ---------------------------------------------------------------------------------------
// Boolean jump threading.

void Toptimizer::ThreadBooleanJumps(int routine) {
  // Looks for a conditional jump on a flag that the code just above it sets, and sends the jumps
  // that chose the flag's value straight to where the test would lead. The scan runs from the
  // bottom up and only queues deletions, so indices hold throughout. BuildDefUse empties
  // DeleteList, so what is queued here has to be removed before that runs.
  TOptimRoutine* r = Routine(routine);
  if (!r || r->Blocks.empty()) return;
  const int low = r->Blocks.front()->First + 1;
  const int firstInstruction = r->BeginIndex + 1;
  int lowestRecorded = INT_MAX;
  for (int v = r->Blocks.back()->Last; v >= low; --v) {
    TinstQIR* marker = Machine->Items(v);
    TinstQIR* j = Machine->Items(v + 1);
    if (marker->Kind != qkBoolMarker || !j || j->Kind != qkIfGoto) continue;
    if (j->Operator != qoLogicalNot && j->Operator != qoMove) continue;
    // The pattern needs five instructions before the marker, none of them already taken
    // by a marker above.
    if (v - 5 < firstInstruction || v + 1 >= lowestRecorded - 1) continue;
    TinstQIR* jump = Machine->Items(v - 4);
    TinstQIR* label = Machine->Items(v - 3);
    TinstQIR* setter = Machine->Items(v - 2);
    // Expected shape: a jump at v - 4 that skips the setter, the label at v - 3 that other jumps
    // aim at, and at v - 2 the assignment of a constant to be used on arrival at that label.
    if ((jump->Kind != qkGoto && jump->Kind != qkIfGoto) || label->Kind != qkLabel ||
        setter->Kind != qkAssign || !IsConstant(setter->Src1))
      continue;
    // Copied before the test is turned into a label, since its Text is overwritten a few lines
    // below. With v = 20 and target L7 the new label is L20_ex_L7, and it stands at 21, where the
    // test was.
    const std::string target = j->Text;
    const std::string exitLabel = Joined("L", Decimal(v), "_ex_", target);
    const bool whenTrue = j->Operator == qoMove;
    j->Kind = qkLabel;
    j->Text = exitLabel;
    j->Operator = qoNone;
    j->Dest = j->Src1 = j->Src2 = j->Extra2 = j->Extra3 = nullptr;
    // o is where a true flag leads and nn where a false one leads. For "if flag goto L7" these are
    // L7 and the exit label; for the negated test they change places.
    const std::string o = whenTrue ? target : exitLabel;
    const std::string nn = whenTrue ? exitLabel : target;
    const std::string searched = label->Text;
    std::string replacement;
    // The setter gives the value for arrivals at the label, and the jump that skips it carries the
    // opposite one. If the setter stores 0, the jump at v - 4 goes to o and the jumps to the
    // searched label go to nn; if it stores 1, the reverse.
    if (setter->Src1->ConstValue() != 1) {
      jump->Text = o;
      replacement = nn;
    } else {
      jump->Text = nn;
      replacement = o;
    }
    for (int k : {v, v - 1, v - 2, v - 3, v - 5}) DeleteList.push_back(k);
    // After a match at v = 30 this is 25, so the next marker accepted is at 22 or above it in the
    // code, and its test at 23 or earlier stays clear of the deleted instructions.
    lowestRecorded = v - 5;
    int d = 0;
    // Redirects the conditional jumps that aimed at the removed label. d goes up at each inner
    // marker and down at each jump redirected; once it is negative, the first conditional jump
    // with another target ends the search.
    for (int k = v - 1; k >= r->BeginIndex; --k) {
      TinstQIR* x = Machine->Items(k);
      if (x->Kind == qkRoutineBegin) break;
      if (x->Kind == qkIfGoto) {
        if (x->Text == searched) {
          x->Text = replacement;
          --d;
        } else if (d < 0) {
          break;
        }
      } else if (x->Kind == qkBoolMarker) {
        ++d;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Def-use.

TDefUsesObjs* Toptimizer::FindRecord(const TIntermObj* value) const {
  // A value may have several records, for example one for each call that returns it. The oldest
  // one not dropped answers, so uses collect there.
  auto it = records_.find(value);
  if (it == records_.end()) return nullptr;
  for (size_t k : it->second)
    if (!Values[k]->Dropped) return Values[k].get();
  return nullptr;
}

TDefUsesObjs* Toptimizer::NewRecord(TIntermObj* value, int defIndex, int createdAt) {
  auto rec = std::make_unique<TDefUsesObjs>();
  rec->DefIndex = defIndex;
  rec->CreatedAt = createdAt;
  // Keys and Values grow in step: Keys[k] is the value that Values[k] describes, and records_
  // stores such positions. Dropped records are therefore flagged and never erased. Each record is
  // allocated on its own, so pointers to it survive growth of the vector.
  Keys.push_back(value);
  Values.push_back(std::move(rec));
  records_[value].push_back(Values.size() - 1);
  return Values.back().get();
}

void Toptimizer::DropRecord(const TIntermObj* value) {
  if (TDefUsesObjs* rec = FindRecord(value)) rec->Dropped = true;
}

void Toptimizer::BuildDefUse(int routine) {
  // One forward pass builds the records, then ComputeLiveEnds extends them over loops. Everything
  // from an earlier run goes first, including deletions still queued, and stays empty if the
  // routine has no instructions.
  Keys.clear();
  Values.clear();
  records_.clear();
  MultiDefined.clear();
  DeleteList.clear();
  ClobberPositions.clear();
  AsmClobbers.clear();
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  const int first = r->BeginIndex + 1, last = r->EndIndex - 1;
  if (first > last) return;
  // jumpsBefore[k]: gotos and conditional gotos at first .. first + k - 1.
  std::vector<int> jumpsBefore(size_t(last - first + 2), 0);
  for (int i = first; i <= last; ++i) {
    const uint8_t kind = Machine->Items(i)->Kind;
    jumpsBefore[size_t(i - first + 1)] =
        jumpsBefore[size_t(i - first)] + (kind == qkGoto || kind == qkIfGoto ? 1 : 0);
  }
  auto jumpBetween = [&](int a, int b) {  // strictly between a and b
    if (b - a < 2) return false;
    // Difference of two prefix counts. With first = 10, a = 12 and b = 15 it is entry 5 minus
    // entry 3, the jumps at 13 and 14.
    return jumpsBefore[size_t(b - first)] - jumpsBefore[size_t(a + 1 - first)] > 0;
  };
  // The dead first definition of a temporary may go only when removing it changes nothing
  // but that temporary.
  auto removable = [&](int index, const TIntermObj* v) {
    if (index < first || index > last) return false;
    const TinstQIR& d = *Machine->Items(index);
    if (d.Kind != qkAssign || d.Dest != v || IsClobbering(d)) return false;
    if (d.Operator == qoPush || d.Operator == qoPop || d.Operator == qoCheck || d.Operator == qoSetBit)
      return false;
    return !IsVolatileOperand(d.Src1) && !IsVolatileOperand(d.Src2);
  };

  // Values already counted for the current instruction. An operand that appears twice, as in t +
  // t, gives one use, so a single entry in UseIndices means a single reading instruction.
  std::vector<const TIntermObj*> usedHere;
  for (int i = first; i <= last; ++i) {
    TinstQIR* inst = Machine->Items(i);
    usedHere.clear();
    auto addUse = [&](TIntermObj* v) {
      if (!IsHeld(v)) return;
      if (std::find(usedHere.begin(), usedHere.end(), v) != usedHere.end()) return;
      usedHere.push_back(v);
      TDefUsesObjs* rec = FindRecord(v);
      if (!rec) {
        // A read with no definition above it: the range is taken to start at the routine's first
        // instruction, and the flag makes condition folding and range splitting leave the value
        // alone.
        rec = NewRecord(v, first, i);
        rec->UsedBeforeDefinition = true;
      }
      rec->UseInstructions.push_back(inst);
      rec->UseIndices.push_back(i);
    };
    switch (inst->Kind) {
      case qkAssign: {
        TIntermObj* d = inst->Dest;
        if (IsIndirect(d)) {
          addUse(d->Parent());
        } else if (IsClobbering(*inst)) {
          // Only values the allocators place become results; a variable stays what it is.
          if (IsHeld(d)) {
            // From here on the value is no longer a temporary for IsTemporary but is still held,
            // so its later definitions do not go through the multiple-definition test below.
            d->ScopeClass = skCallResult;
            NewRecord(d, i, i);
          }
        } else if (IsTemporary(d)) {
          TDefUsesObjs* rec = FindRecord(d);
          if (!rec) {
            NewRecord(d, i, i);
          } else {
            const bool afterLabel = i > first && Machine->Items(i - 1)->Kind == qkLabel;
            // The sources of this instruction are entered as uses only after the switch, so
            // HasUses does not yet show that t := t + 1 reads the earlier t. ReadsValue catches
            // that; otherwise the first definition would be deleted although it is needed.
            if (afterLabel || rec->HasUses() || ReadsValue(*inst, d)) {
              MultiDefined.insert(d);
            } else if (!jumpBetween(rec->DefIndex, i) && removable(rec->DefIndex, d)) {
              // With t := 1 followed by t := 2 and no read or jump between them, the first
              // assignment goes and the record now starts at the second.
              DeleteList.push_back(rec->DefIndex);
              rec->DefIndex = i;
            } else {
              MultiDefined.insert(d);
            }
          }
        }
        if (IsClobbering(*inst)) ClobberPositions.push_back(i);
        break;
      }
      case qkCall: {
        TIntermObj* d = inst->Dest;
        // ClobberBetween leaves out both ends of a range. Starting a structured result one
        // instruction early puts the call itself inside its range, so it counts as a clobber
        // there.
        if (IsHeld(d)) NewRecord(d, IsStructured(d) ? i - 1 : i, i);
        if (IsIndirect(inst->Src1)) addUse(inst->Src1->Parent());
        // Positions are appended in scan order and so stay ascending, which the binary search in
        // ClobberBetween requires.
        ClobberPositions.push_back(i);
        break;
      }
      case qkReturn:
        if (IsHeld(inst->Dest) && !IsStructured(inst->Dest)) NewRecord(inst->Dest, i, i);
        break;
      case qkIfGoto:
        // A destination on a conditional jump that nothing has defined so far counts as both
        // defined and used at the jump. Entering it in usedHere keeps addUse from counting it
        // twice.
        if (IsHeld(inst->Dest) && !FindRecord(inst->Dest)) {
          TDefUsesObjs* rec = NewRecord(inst->Dest, i, i);
          rec->UseInstructions.push_back(inst);
          rec->UseIndices.push_back(i);
          usedHere.push_back(inst->Dest);
        }
        break;
      case qkAsm: {
        const AsmLineEffect effect = InlineAsmEffect(inst->Text);
        if (effect.Calls) ClobberPositions.push_back(i);
        else if (effect.Writes) AsmClobbers.emplace_back(i, effect.Writes);
        break;
      }
      default:
        break;
    }
    if (inst->Kind == qkAssign || inst->Kind == qkIfGoto) {
      addUse(ReadValue(inst->Src1));
      if (IsTwoOperandOperator(inst->Operator)) addUse(ReadValue(inst->Src2));
      if ((inst->Operator == qoDeref || inst->Operator == qoMove) && IsHeld(inst->Src2)) {
        // Without this record, addUse would date the value from the start of the routine and mark
        // it as used before its definition.
        if (!FindRecord(inst->Src2)) NewRecord(inst->Src2, i, i);
        addUse(inst->Src2);
      }
    }
  }
  ComputeLiveEnds(routine);
}

// The range of a value ends at its last use; when a backward jump from further down
// returns to a label inside the range, the value is live up to that jump as well.
void Toptimizer::ComputeLiveEnds(int routine) {
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  const int first = r->BeginIndex + 1, last = r->EndIndex - 1;
  const int n = std::max(0, last - first + 1);
  std::unordered_map<std::string, int> labels;
  // Names are compared in upper case, so label and jump may differ in case. If a name occurs
  // twice, emplace keeps the first position.
  for (int i = first; i <= last; ++i) {
    const TinstQIR* inst = Machine->Items(i);
    if (inst->Kind == qkLabel) labels.emplace(platform::UpperCase(inst->Text), i);
  }
  // back[k]: the furthest instruction that jumps back to a label at first + k.
  std::vector<int> back(size_t(n), -1);
  bool any = false;
  for (int i = first; i <= last; ++i) {
    const TinstQIR* inst = Machine->Items(i);
    std::string target;
    if (inst->Kind == qkGoto || inst->Kind == qkIfGoto) target = inst->Text;
    else if (inst->Kind == qkAsm) target = InlineAsmEffect(inst->Text).JumpTarget;
    if (target.empty()) continue;
    auto it = labels.find(platform::UpperCase(target));
    // Forward jumps and jumps to labels outside the routine do not lengthen a range.
    if (it == labels.end() || it->second >= i) continue;
    int& b = back[size_t(it->second - first)];
    b = std::max(b, i);
    any = true;
  }
  // A sparse table answers "furthest back jump into first..last" in constant time.
  std::vector<std::vector<int>> table;
  if (any) {
    // Row j holds at k the maximum of 2^j entries starting at k. For n = 5 the rows have 5, 4 and
    // 2 entries.
    table.push_back(back);
    for (int w = 1; 2 * w <= n; w *= 2) {
      const std::vector<int>& prev = table.back();
      std::vector<int> next(size_t(n - 2 * w + 1));
      for (int k = 0; k + 2 * w <= n; ++k) next[size_t(k)] = std::max(prev[size_t(k)], prev[size_t(k + w)]);
      table.push_back(std::move(next));
    }
  }
  auto furthest = [&](int a, int b) {  // over instruction indices a..b
    a = std::max(a, first);
    b = std::min(b, last);
    if (!any || a > b) return -1;
    // Two windows of the largest power of two that fits cover the span, and their overlap does no
    // harm to a maximum. For len = 6 the level is 2: four entries from lo and four from lo + 2.
    const int lo = a - first, len = b - a + 1;
    int level = 0;
    while ((2 << level) <= len) ++level;
    return std::max(table[size_t(level)][size_t(lo)], table[size_t(level)][size_t(lo + len - (1 << level))]);
  };
  for (auto& rec : Values) {
    int end = rec->LastUse();
    if (end >= 0) {
      // Each extension can take in further labels, so the query repeats until the end stays put,
      // for at most 64 rounds. Definition at 10, last use at 20, a jump from 30 back to 15 and one
      // from 40 back to 25: the end moves to 30, then to 40. Labels at or before the definition do
      // not count, since such a loop runs the definition again.
      for (int guard = 0; guard < 64; ++guard) {
        const int jump = furthest(rec->DefIndex + 1, end);
        if (jump <= end) break;
        end = jump;
      }
    }
    rec->LiveEnd = end;
  }
}

bool Toptimizer::ClobberBetween(int from, int to) const {
  // Both ends are excluded: with a clobber at 12, the range 10 to 15 contains it, but 10 to 12 and
  // 12 to 15 do not.
  auto it = std::upper_bound(ClobberPositions.begin(), ClobberPositions.end(), from);
  return it != ClobberPositions.end() && *it < to;
}

// ---------------------------------------------------------------------------------------
// Constant conditions.

void Toptimizer::FoldConstantConditions(int routine) {
  // Works on the conditional jump that ends a block and relies on the records and MultiDefined
  // from BuildDefUse. A test of a constant becomes a goto or disappears; a test of a flag takes
  // over the comparison or negation that set the flag.
  TOptimRoutine* r = Routine(routine);
  if (!r) return;
  auto constantTest = [&](TinstQIR& q, int index) {
    if (q.Operator != qoMove && q.Operator != qoLogicalNot) return;
    // A constant with a Child or a Parent is an address or a read through one, so its value does
    // not decide the test.
    if (!q.Src1 || q.Src1->Parent() || q.Src1->StorageClass != scConstValue || q.Src1->Child) return;
    const bool nonZero = q.Src1->TypeCode == otReal ? FloatConstantValue(*q.Src1) != 0.0
                                                    : q.Src1->ConstValue() != 0;
    const bool taken = q.Operator == qoMove ? nonZero : !nonZero;
    // A jump that is always taken keeps its Text as the target. One that is never taken is marked
    // qkRemoved at once and leaves the list later, so the indices in the records still fit.
    if (taken) {
      q.Kind = qkGoto;
    } else {
      q.Kind = qkRemoved;
      DeleteList.push_back(index);
    }
  };
  // Nothing between the definition and the jump may change what the definition read.
  auto undisturbed = [&](const TinstQIR& d, int from, int to) {
    for (int k = from + 1; k < to; ++k) {
      const TinstQIR& x = *Machine->Items(k);
      if (x.Kind == qkRemoved || x.Kind == qkBoolMarker) continue;
      // A label, jump, call or store through a pointer ends the search, because the operands may
      // then differ from what the definition read.
      if (x.Kind != qkAssign || !x.Dest || IsIndirect(x.Dest)) return false;
      if (x.Dest == d.Src1 || x.Dest == d.Src2 || x.Dest == ReadValue(d.Src1) || x.Dest == ReadValue(d.Src2))
        return false;
    }
    return true;
  };
  for (const auto& block : r->Blocks) {
    const int index = block->Last;
    TinstQIR& q = *Machine->Items(index);
    if (q.Kind != qkIfGoto) continue;
    if (IsComparisonOperator(q.Operator) || IsIndirect(q.Src1)) continue;
    if (IsConstant(q.Src1)) {
      constantTest(q, index);
      continue;
    }
    if (IsTemporary(q.Src1) && !MultiDefined.count(q.Src1) &&
        (q.Operator == qoMove || q.Operator == qoLogicalNot)) {
      TDefUsesObjs* rec = FindRecord(q.Src1);
      // The jump must be the flag's sole reader, since the definition is deleted after the merge.
      if (rec && !rec->UsedBeforeDefinition && rec->UseIndices.size() == 1 && rec->UseIndices[0] == index &&
          rec->DefIndex >= r->BeginIndex + 1 && rec->DefIndex < index) {
        TinstQIR& d = *Machine->Items(rec->DefIndex);
        TIntermObj* flag = q.Src1;
        if (d.Kind == qkAssign && d.Dest == flag && undisturbed(d, rec->DefIndex, index)) {
          if (IsComparisonOperator(d.Operator)) {
            // For t := a < b, "if t" becomes "if a < b" and "if not t" becomes "if a >= b".
            q.Operator = q.Operator == qoLogicalNot ? InvertedComparison(d.Operator) : d.Operator;
            q.Src1 = d.Src1;
            q.Src2 = d.Src2;
            q.Extra2 = d.Extra2;
            q.Extra3 = d.Extra3;
            q.Dest = d.Dest;
            q.IntArg = d.IntArg;
            DeleteList.push_back(rec->DefIndex);
            DropRecord(flag);
          } else if (d.Operator == qoLogicalNot) {
            // Two negations cancel: after t := not a, "if not t" tests a directly, and "if t"
            // becomes "if not a".
            q.Operator = q.Operator == qoLogicalNot ? qoMove : qoLogicalNot;
            q.Src1 = d.Src1;
            q.Extra2 = d.Extra2;
            DeleteList.push_back(rec->DefIndex);
            DropRecord(flag);
          }
        }
      }
    }
    // Taking over a negation may have brought a constant into Src1, so the constant test gets
    // another chance.
    if (!IsComparisonOperator(q.Operator) && q.Kind == qkIfGoto && IsConstant(q.Src1)) constantTest(q, index);
  }
}

// ---------------------------------------------------------------------------------------
// Live-range splitting.

namespace {

// The instruction reads `from` (as an operand or as a pointer): make it read `to`.
template <typename IndirectCopy>
void ReplaceRead(TinstQIR& inst, TIntermObj* from, TIntermObj* to, IndirectCopy&& indirectWith) {
  auto swap = [&](TIntermObj*& slot) {
    if (!slot) return;
    if (slot == from) slot = to;
    else if (slot->Parent() == from) slot = indirectWith(slot, to);
  };
  swap(inst.Src1);
  swap(inst.Src2);
  // Extra and Dest change only when they go through `from`. A Dest that is `from` itself is
  // written, not read, and must keep its name.
  if (inst.Extra && inst.Extra->Parent() == from) inst.Extra = indirectWith(inst.Extra, to);
  if (inst.Dest && inst.Dest->Parent() == from) inst.Dest = indirectWith(inst.Dest, to);
}

}  // namespace

void Toptimizer::SplitLiveRanges(int routine) {
  // A value whose range crosses a clobber is copied to t right after its definition, and uses that
  // may come after a clobber read a fresh load of t placed just before them. This needs the
  // records, live ends and ClobberPositions of a BuildDefUse run on the same instruction list.
  TOptimRoutine* r = Routine(routine);
  if (!r || Values.empty()) return;
  const int firstClobber = ClobberPositions.empty() ? INT_MAX : ClobberPositions.front();
  TSortedInsertList inserts;
  auto indirectWith = [&](TIntermObj* ind, TIntermObj* p) { return IndirectWithPointer(ind, p); };
  std::unordered_set<const TIntermObj*> done;
  for (size_t k = 0; k < Values.size(); ++k) {
    TDefUsesObjs& rec = *Values[k];
    TIntermObj* x = Keys[k];
    if (rec.Dropped || !rec.HasUses() || rec.UsedBeforeDefinition || IsBlockValue(x)) continue;
    // Of several records for one value only the one FindRecord returns is split, and done keeps a
    // value from being split twice.
    if (FindRecord(x) != &rec || !done.insert(x).second) continue;
    const TinstQIR* def = Machine->Items(rec.DefIndex);
    if (!def || rec.DefIndex <= r->BeginIndex) continue;
    if (!ClobberBetween(rec.DefIndex, rec.LiveEnd)) continue;
    auto save = MakeLoad(x);
    save->FileIndex = def->FileIndex;
    save->Line = def->Line;
    TIntermObj* t = save->Dest;
    inserts.Add(std::move(save), rec.DefIndex + 1);
    if (x->ScopeClass != skCallResult) x->RegClass = 16;
    // Around a backward jump a use may follow a clobber of the previous pass: reload all.
    bool reloading = rec.LiveEnd > rec.LastUse();
    for (size_t u = 0; u < rec.UseIndices.size(); ++u) {
      const int at = rec.UseIndices[u];
      // The test uses the first clobber of the whole routine, not of this range. With clobbers at
      // 5 and 20, a definition at 10 and uses at 12 and 25, both uses get a reload.
      if (!reloading) reloading = firstClobber < at;
      if (!reloading) continue;
      TinstQIR& use = *rec.UseInstructions[u];
      auto reload = MakeLoad(t);
      reload->FileIndex = use.FileIndex;
      reload->Line = use.Line;
      TIntermObj* t2 = reload->Dest;
      inserts.Add(std::move(reload), at);
      ReplaceRead(use, x, t2, indirectWith);
    }
  }
  // Inserted together at the end, because the loop works with recorded indices. Afterwards those
  // indices still name the positions from before the insertion.
  inserts.ApplyTo(*Machine);
}
