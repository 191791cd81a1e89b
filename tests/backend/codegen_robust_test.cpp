// Whatever QIR reaches the generator, it either writes records or reports the form it cannot
// translate (ECodeGenError); it never crashes, and never throws anything else.
#include <random>

#include "codegen_test_support.h"

using namespace cgtest;

namespace {

// The operand type is drawn first and then one of fourteen forms. Apart from the null of case 0,
// each result is owned by `u`, so it must not be used after that Unit is gone.
TIntermObj* RandomOperand(Unit& u, std::mt19937& rng) {
  const int types[] = {otByte, otWord, otDword, otShort, otInteger, otLongint, otReal};
  const int t = types[rng() % 7];
  switch (rng() % 14) {
    case 0: return nullptr;
    case 1: return u.R("R" + std::to_string(rng() % 25), t);
    case 2: return u.R("R26", otWord);
    case 3: return u.Local("x", int(rng() % 80), t);
    case 4: return u.Param("p", t);
    case 5: return u.Global("_g", t, int(rng() % 0x200));
    // Widening both draws before subtracting keeps the result signed, so it can be negative or too
    // large for the chosen type.
    case 6: return u.Const(int64_t(rng()) - int64_t(rng()), t);
    // The cast to int comes before the subtraction so that draws below 1000 go negative: 0 gives
    // -1000 / 7, about -142.86.
    case 7: return u.RealConst(double(int(rng() % 2000) - 1000) / 7.0);
    case 8: {
      TIntermObj* c = u.Const(0, otWord);
      // Child is set to an object `u` already owns, whereas case 9 hands its child over through
      // AdoptChild.
      c->Child = rng() % 2 ? u.Global("_buf") : u.Routine("unit_q", "q");
      return c;
    }
    case 9: {
      TIntermObj* c = u.Const(0, otByte);
      c->Name = "_table";
      // Only the type code changes here; Size stays 1 from the byte constant.
      c->TypeCode = otPointer;
      auto child = std::make_unique<TIntermObj>();
      child->Descriptor[kDescAccess] = kAccessReference;
      c->AdoptChild(std::move(child));
      return c;
    }
    case 10: return u.Ind(rng() % 2 ? u.R("R26", otWord) : u.R("R20", otLongint), t);
    case 11: {
      TIntermObj* o = u.R("T5", t);  // a temporary that got no register
      return o;
    }
    case 12: {
      TIntermObj* a = u.Global("_arr");
      a->TypeCode = otArray;
      // Sizes run from 0 to 299, covering an empty array and sizes that do not fit in a byte.
      a->Size = int(rng() % 300);
      return a;
    }
    default: {
      TIntermObj* o = u.R("R16", t);
      o->TypeCode = otNone;
      return o;
    }
  }
}

}  // namespace

TEST(CodegenRobust, RandomInstructionsNeverCrash) {
  std::mt19937 rng(4242);
  const int intArgs[] = {0, 1, 2, 3, 4, 5, 7, 13, 15, 16, 20, -1000, 99};
  const uint8_t kinds[] = {qkAssign, qkAssign, qkAssign, qkIfGoto, qkCall, qkReturn, qkLabel, qkAsm, qkGoto, 0, 42};
  const char* texts[] = {"", "local", "L1", "ldi r16, 5", "x:", "STACK_99+7", ";", "  ", "frob", "mov r1"};
  int thrown = 0;
  for (int i = 0; i < 4000; ++i) {
    // A fresh Unit for each case keeps records left by a case that threw out of the next one.
    Unit u;
    u.gen.IntVectorsSize = int(rng() % 40);
    TinstQIR* inst = u.qir.NewInstruction3(RandomOperand(u, rng), RandomOperand(u, rng), RandomOperand(u, rng));
    // Plain sizeof counts the elements only because they are one byte wide. Repeating qkAssign
    // weights the draw to 3 in 11.
    inst->Kind = kinds[rng() % (sizeof kinds)];
    inst->Operator = uint8_t(rng() % 33);
    inst->IntArg = intArgs[rng() % (sizeof intArgs / sizeof intArgs[0])];
    // The 10 must match the length of `texts`.
    inst->Text = texts[rng() % 10];
    inst->Line = int(rng() % 5) - 1;
    // Gives -1, 0 or 1, though Unit lists a single source file.
    inst->FileIndex = int(rng() % 3) - 1;
    if (rng() % 4 == 0) inst->Extra = RandomOperand(u, rng);
    if (rng() % 8 == 0) inst->Extra2 = RandomOperand(u, rng);
    if (rng() % 8 == 0) inst->Extra3 = RandomOperand(u, rng);
    if (inst->Kind == qkCall && !inst->Src1) inst->Src1 = u.Routine("unit_r", "r");
    TIntermObj* r = u.Routine("unit_p", "p");
    if (rng() % 2) r->Locals.push_back(u.Local("l", 0, otWord));
    if (rng() % 2) r->Address = int(rng() % 40);
    // Any other exception type escapes this handler and fails the test.
    try {
      u.RunInRoutine(r);
    } catch (const ECodeGenError&) {
      ++thrown;
    }
    // Records written before a throw are checked too.
    for (const auto& rec : u.gen.Output.Records()) {
      if (rec->Kind() == rkInstruction) {
        const int number = UlbInstruction(*rec).Number();
        EXPECT_TRUE(IsAvrInstruction(number) || (inst->Kind == qkAsm && number == 0))
            << "case " << i << ": " << Unit::Line(*rec);
      }
    }
  }
  // Most random forms are translatable; the rest are reported, not crashed on.
  EXPECT_LT(thrown, 4000);
}

// Generating the same QIR twice on two generators gives the same records: nothing depends
// on state outside the generator.
TEST(CodegenRobust, GenerationIsDeterministic) {
  auto build = [](Unit& u) {
    u.Op(qoMul, u.R("R4", otWord), u.R("R8", otWord), u.R("R10", otWord), otWord);
    u.Jump(qoLess, u.R("R16", otInteger), u.Const(-3, otShort), "T", otInteger);
    u.Op(qoShr, u.R("R16"), u.R("R20", otWord), u.Const(9, otByte), otWord);
    return u.Body();
  };
  Unit a, b;
  // Body() leaves out source-line records, so the comparison covers the printed labels and
  // instructions.
  EXPECT_EQ(build(a), build(b));
}
