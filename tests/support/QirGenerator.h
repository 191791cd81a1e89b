/*
 * Fills a TQIRmachine with pseudo-random routines. The constructor makes the global operands; each
 * call of Routine then makes fresh locals and emits statements until the asked size is reached. A
 * statement draws its shape and operands from one seeded sequence, so the order of the draws
 * decides the whole list. The seed and the name counters run on from routine to routine, so a
 * second routine differs from the first, and generated temporary and label names do not repeat
 * within one generator.
 */
#pragma once
// A generator of QIR in the shapes the parser emits (arithmetic through temporaries, ifs,
// counting loops, calls, indirect reads and writes, delay loops, bit reads, foldable
// constants), for the optimizer's benchmark and its whole-run tests. Deterministic: the
// same calls give the same list.
#include <memory>
#include <string>
#include <vector>

#include "unIntermObj.h"
#include "unOptimizerInternal.h"
#include "unQIR.h"

namespace qir_generator {

using optimizer_detail::Joined;
inline std::string Num(long n) { return optimizer_detail::Decimal(n); }

class Generator {
 public:
  explicit Generator(TQIRmachine& m) : m_(m) {
    // Indexes 2, 5, 8, 11 and 14 become words, the other eleven bytes, so operands of both widths
    // get mixed.
    for (int k = 0; k < 16; ++k) globals_.push_back(Var(Joined("_g", Num(k)), k % 3 == 2 ? otWord : otByte, skGlobal));
    pointer_ = Var("_p", otPointer, skGlobal);
    pointer_->Size = 2;
    array_ = Var("_arr", otByte, skGlobal);
    f_ = Var("_f", otRoutine, skGlobal);
  }

  // One routine with about `lines` instructions.
  void Routine(const std::string& name, int lines) {
    TIntermObj* r = Var(name, otRoutine, skGlobal);
    r->IsRoutine = true;
    // Drops the previous routine's locals from the choice of operands. The new ones must be in
    // place before the first statement, because AnyVar takes a remainder by the size of this list.
    locals_.clear();
    for (int k = 0; k < 12; ++k) {
      TIntermObj* l = Var(Joined("_", name, "_l", Num(k)), k % 4 == 3 ? otWord : otByte, skLocal);
      r->Locals.push_back(l);
      locals_.push_back(l);
    }
    m_.EmitRoutineBegin(r);
    // Taken after the routine's opening, which therefore does not count towards `lines`. The size
    // is tested between statements, so the last one is emitted whole and may exceed it.
    const int start = m_.Count();
    while (m_.Count() - start < lines) Statement();
    m_.EmitRoutineEnd(r);
  }

 private:
  TIntermObj* Var(const std::string& name, int type, uint8_t scope) {
    TIntermObj* d = own_.New();
    d->Name = name;
    d->DisplayName = name;
    d->TypeCode = type;
    d->Size = type == otWord || type == otInteger ? 2 : type == otByte || type == otShort ? 1 : 2;
    d->ScopeClass = scope;
    return d;
  }
  TIntermObj* Temp(int type = otByte) { return Var(Joined("T", Num(temps_++)), type, skTemporary); }
  // The size is fixed at one byte, so `v` has to fit in one. Values below 128 get otShort, those
  // from 128 on otByte.
  TIntermObj* Const(int64_t v) {
    TIntermObj* d = own_.New();
    d->StorageClass = scConstValue;
    d->TypeCode = v < 128 ? otShort : otByte;
    d->Size = 1;
    d->SetConstValue(v);
    return d;
  }
  // A linear congruential step; unsigned arithmetic wraps, so overflow is harmless. The result is
  // bits 16 to 30, from 0 to 32767, as the low bits of such a generator repeat quickly. The first
  // draw from seed 12345 is 21468, and 21468 % 9 = 3 makes the first statement a call.
  unsigned Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) & 0x7FFF;
  }
  // One draw chooses both the list and the entry: 21 gives globals_[21 % 16], which is _g5, and 20
  // gives locals_[20 % 12], which is local 8.
  TIntermObj* AnyVar() {
    const unsigned k = Next();
    return k % 2 ? globals_[k % globals_.size()] : locals_[k % locals_.size()];
  }
  std::string Label() { return Joined("L", Num(labels_++)); }
  TinstQIR* Op(uint8_t op, TIntermObj* d, TIntermObj* a, TIntermObj* b) {
    TinstQIR* i = m_.NewInstruction3(d, a, b);
    i->Operator = op;
    // The instruction takes its type from the destination; a missing destination or a negative
    // type code gives 0.
    i->IntArg = d && d->TypeCode >= 0 ? d->TypeCode : 0;
    return i;
  }

  void Statement() {
    switch (Next() % 9) {
      case 0: {  // x := a + b * c
        TIntermObj* t1 = Temp();
        Op(qoMul, t1, AnyVar(), AnyVar());
        TIntermObj* t2 = Temp();
        Op(qoAdd, t2, AnyVar(), t1);
        m_.EmitMove(AnyVar(), t2);
        break;
      }
      case 1: {  // if a < b then x := c else y := d
        const std::string l2 = Label(), l3 = Label();
        TIntermObj* t = Temp();
        Op(qoLess, t, AnyVar(), AnyVar());
        m_.EmitIfNotGoto(t, l2);
        m_.EmitMove(AnyVar(), AnyVar());
        m_.EmitGoto(l3);
        m_.EmitLabel(l2);
        m_.EmitMove(AnyVar(), AnyVar());
        m_.EmitLabel(l3);
        break;
      }
      case 2: {  // for i := 0 to n do g := g + i
        TIntermObj* i = locals_[0];
        TIntermObj* limit = Temp();
        // The limit is copied once, before the counter is cleared, because AnyVar may return the
        // counter itself. With a limit of 3 the body runs for 0, 1, 2 and 3 and adds 6 to g.
        m_.EmitMove(limit, AnyVar());
        m_.EmitMove(i, Const(0));
        const std::string top = Label(), exit = Label();
        m_.EmitLabel(top);
        TIntermObj* c = Temp();
        Op(qoLessEqual, c, i, limit);
        m_.EmitIfNotGoto(c, exit);
        // Drawn from the globals alone, so the body cannot overwrite the counter, which is a
        // local.
        TIntermObj* g = globals_[Next() % globals_.size()];
        TIntermObj* s = Temp();
        Op(qoAdd, s, g, i);
        m_.EmitMove(g, s);
        TIntermObj* n = Temp();
        Op(qoAdd, n, i, Const(1));
        m_.EmitMove(i, n);
        m_.EmitGoto(top);
        m_.EmitLabel(exit);
        break;
      }
      case 3: {  // x := f() + y
        TIntermObj* r = Var(Joined("R", Num(temps_++)), otByte, skCallResult);
        m_.EmitCall(r, f_, "");
        TIntermObj* t = Temp();
        Op(qoAdd, t, r, AnyVar());
        m_.EmitMove(AnyVar(), t);
        break;
      }
      case 4: {  // x := arr[i]
        TIntermObj* base = Temp(otWord);
        Op(qoAddr, base, array_, nullptr);
        TIntermObj* at = Temp(otWord);
        // The elements are bytes, so the index is added to the base without scaling.
        Op(qoAdd, at, base, AnyVar());
        TIntermObj* ind = own_.New();
        ind->TypeCode = otByte;
        ind->Size = 1;
        // The parent holds the address, which makes this operand the byte it points to; the
        // pointer write below is built the same way.
        ind->SetParent(at);
        TIntermObj* v = Temp();
        m_.EmitDeref(v, ind);
        m_.EmitMove(AnyVar(), v);
        break;
      }
      case 5: {  // p^ := x
        TIntermObj* ind = own_.New();
        ind->TypeCode = otByte;
        ind->Size = 1;
        ind->SetParent(pointer_);
        m_.EmitMove(ind, AnyVar());
        break;
      }
      case 6: {  // delay
        const std::string l = Label();
        // The count is 1 to 200. Zero is kept out because DEC would wrap it to 255 and the loop
        // would run 256 times.
        m_.EmitAsm(Joined("LDI R16, ", Num(1 + Next() % 200)), 1);
        m_.EmitLabel(l);
        m_.EmitAsm("DEC R16", 1);
        // The label is referred to only inside this assembler text, not by a QIR jump.
        m_.EmitAsm(Joined("BRNE ", l), 1);
        break;
      }
      case 7: {  // y := x.2
        TIntermObj* x = AnyVar();
        TIntermObj* mask = Temp();
        m_.EmitMove(mask, Const(4));
        TIntermObj* t = Temp();
        Op(qoAnd, t, x, mask);
        // Bit 2 has the mask 4, and shifting right by 2 leaves 0 or 1: for x = 6, 6 and 4 is 4,
        // then 1. The temporary is both source and destination here.
        Op(qoShr, t, t, Const(2));
        m_.EmitMove(AnyVar(), t);
        break;
      }
      default: {  // x := 5; y := x + 3
        TIntermObj* x = AnyVar();
        m_.EmitMove(x, Const(5));
        TIntermObj* t = Temp();
        // Both operands are known at this point, so the sum can be folded to 8.
        Op(qoAdd, t, x, Const(3));
        m_.EmitMove(AnyVar(), t);
        break;
      }
    }
  }

  TQIRmachine& m_;
  TIntermObjList own_;
  std::vector<TIntermObj*> globals_, locals_;
  TIntermObj* pointer_ = nullptr;
  TIntermObj* array_ = nullptr;
  TIntermObj* f_ = nullptr;
  unsigned seed_ = 12345;
  int temps_ = 0;
  int labels_ = 0;
};

}  // namespace qir_generator
