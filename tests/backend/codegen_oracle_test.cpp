// The generated code against independent tools: avr-as must accept every operand text the
// generator writes, and simavr runs the inline sequences (arithmetic, shifts, comparisons,
// moves, block copies, program-memory loads) on values whose results C++ computes.
#include <random>

#include "codegen_oracle_support.h"
#include "unAVREncoders.h"

using namespace cgtest;
using namespace cgoracle;

namespace {

// The three programs are looked up each time, so a test can skip itself where the AVR tools are
// not installed.
bool HaveBinutils() { return HaveTool("avr-as") && HaveTool("avr-ld"); }
// SimProgram::Run turns the linked ELF file into HEX with avr-objcopy, so running programs needs
// that tool and libsimavr on top of the assembler and linker.
bool HaveSimavr() { return HaveBinutils() && HaveTool("avr-objcopy") && kHaveSimavr; }

// Setup lines that put `value` into registers r..r+bytes-1 (low registers through r30).
std::vector<std::string> Set(int r, uint32_t value, int bytes) {
  std::vector<std::string> out;
  for (int k = 0; k < bytes; ++k) {
    // The low byte goes to the lowest register: Set(4, 0x8001, 2) puts 1 into r4 and 128 into r5.
    const int v = int((value >> (8 * k)) & 0xFF);
    // LDI reaches just r16 to r31. A lower register is loaded through r30, so a setup that needs
    // its own value in Z must load Z after the lines from Set.
    if (r + k >= 16) {
      out.push_back("ldi r" + std::to_string(r + k) + ", " + std::to_string(v));
    } else {
      out.push_back("ldi r30, " + std::to_string(v));
      out.push_back("mov r" + std::to_string(r + k) + ", r30");
    }
  }
  return out;
}

// The first list is taken by value, so the caller's copy stays as it was. The lines run in list
// order, which matters when a later line reuses a register that an earlier one needed.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Picks the type code for an operand width in bytes. Widths other than 1 and 2 fall through to the
// four-byte types, so callers pass 1, 2 or 4.
int TypeOf(int bytes, bool isSigned) {
  if (bytes == 1) return isSigned ? otShort : otByte;
  if (bytes == 2) return isSigned ? otInteger : otWord;
  return isSigned ? otLongint : otDword;
}

// Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. For two bytes
// the result is (1 << 16) - 1 = 0xFFFF.
uint32_t Mask(int bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// Moves the value's sign bit up to bit 31 and shifts it back arithmetically. For 0x9C in one byte
// the shift is 24: 0x9C000000 comes back as 0xFFFFFF9C, which is -100. The width must be 1 to 4,
// since 0 would shift by 32.
int64_t AsSigned(uint32_t v, int bytes) {
  const int shift = 32 - 8 * bytes;
  return int64_t(int32_t(v << shift) >> shift);
}

// Generates one instruction list in a routine of its own (labels stay distinct per case).
struct Case {
  Unit u;
  explicit Case(int n) : name("c" + std::to_string(n) + "_p") {}
  std::string name;
  // The answer refers to the output held by this case's own unit, so it must be used while the
  // Case is alive. SimProgram::AddCase turns the records into text at once, which is why the test
  // loops can drop the Case afterwards.
  const TULBFile& Generate() {
    u.RunInRoutine(u.Routine(name, name));
    return u.gen.Output;
  }
};

// Resolves names the way the final assembler does, from the layout of the avr-as program.
class Layout : public IOperandLookup {
 public:
  // Program addresses in words, filled in by SameAsAvrAs before the first instruction is encoded,
  // so forward references resolve too.
  std::map<std::string, int> labels;
  // Borrowed, and read without a null check by the symbol lookups. It must be set first, and the
  // writer must already have taken in all records, because it gives data symbols their addresses
  // as it meets them.
  const AsmWriter* w = nullptr;
  int LabelAddress(const std::string& name) const override {
    auto it = labels.find(name);
    return it == labels.end() ? -1 : it->second;
  }
  // Splits "name+offset" and adds the offset to the symbol's address: with _g at 0x300, "_g+2"
  // gives 0x302. I/O symbols are answered as data-space addresses, while the assembler source
  // defines the same names 0x20 lower. An unknown name gives -1.
  int SymbolAddress(const std::string& name) const override {
    const std::string base = name.substr(0, name.find('+'));
    const int off = name.find('+') == std::string::npos ? 0 : std::stoi(name.substr(name.find('+') + 1));
    if (auto it = w->io.find(base); it != w->io.end()) return it->second + off;
    if (auto it = w->data.find(base); it != w->data.end()) return it->second + off;
    return -1;
  }
  int SymbolAddressByte(const std::string& text) const override {
    // An interrupt routine's frame address, which the linker writes into its LDIs.
    if (text.rfind("#IsrFrame", 0) == 0) {
      // A frame address without an entry counts as 0, the same number AsmWriter prints for it, so
      // both sides still encode equal operands.
      auto it = w->frameSizes.find(text);
      return it == w->frameSizes.end() ? 0 : it->second;
    }
    // "@@name" asks for the high byte and "@name" for the low one. A data symbol at 0x310 gives 3
    // and 0x10. For program symbols the bytes come from the word address, matching the pm_hi8 and
    // pm_lo8 that the writer puts into the source.
    const bool high = text.rfind("@@", 0) == 0;
    const std::string name = text.substr(high ? 2 : 1);
    const int a = w->program.count(name) ? LabelAddress(name) : SymbolAddress(name);
    if (a < 0) return -1;
    return high ? (a >> 8) & 255 : a & 255;
  }
  // Reads the same map the writer prints from, so "#Push_unit_f" with size 3 is 3 for the encoders
  // and for avr-as alike.
  int FrameAdjustValue(const std::string& text) const override {
    auto it = w->frameSizes.find(text);
    return it == w->frameSizes.end() ? -1 : it->second;
  }
};

// Every instruction record of `out` is encoded by the project's own encoders and assembled
// by avr-as; the two must agree word for word.
::testing::AssertionResult SameAsAvrAs(const TULBFile& out, AsmWriter w, [[maybe_unused]] const std::string& tag) {
  // The writer is a copy of the caller's: its symbol presets are kept, while text and labels of an
  // earlier block are dropped so that they cannot shift this block's addresses.
  w.text.clear();
  w.labelsDefined.clear();
  w.labelsUsed.clear();
  // Must come before any encoding: this pass assigns addresses to data symbols and collects the
  // labels in use, and the layout below depends on both.
  w.AddAll(out);
  const std::string suffix = "_table:\n  .byte 1, 2, 3, 4\n";
  // Word addresses as avr-as lays them out: the records, then the table, then the stubs.
  Layout layout;
  layout.w = &w;
  // Counts words, not bytes, from 0, where the linker places .text. Records that are neither
  // labels nor instructions take no space.
  int address = 0;
  std::vector<const TULBStructure*> code;
  for (const auto& rec : out.Records()) {
    if (rec->Kind() == rkLabel) {
      layout.labels[std::string(UlbLabel(*rec).Name())] = address;
    } else if (rec->Kind() == rkInstruction || rec->Kind() == rkAsmInstruction) {
      code.push_back(rec.get());
      // Two-word instructions such as CALL and LDS advance by 2. The count depends on the
      // instruction number alone, so the layout is complete before any operand is resolved.
      address += EncodedWordCount(UlbInstruction(*rec).Number());
    }
  }
  layout.labels["_table"] = address;
  // The table's four bytes fill two words.
  address += 2;
  // Source writes the stubs from the same sorted set, after the suffix, and each is a single
  // one-word RET. Walking the set in the same order therefore gives each stub its real address.
  for (const auto& l : w.labelsUsed) {
    if (!w.labelsDefined.count(l)) layout.labels[l] = address++;
  }
  std::vector<uint16_t> ours;
  for (const TULBStructure* rec : code) {
    const UlbInstruction instruction(*rec);
    // The words encoded so far are also this instruction's own word address, which relative jumps
    // and branches need to compute their distance.
    EncoderInput in{std::string(instruction.Op1()), std::string(instruction.Op2()), int32_t(ours.size())};
    EncoderOutput enc;
    const int r = EncodeInstruction(instruction.Number(), in, layout, enc);
    if (r != EncodeOk) {
      return ::testing::AssertionFailure() << "encoder result " << r << " for "
                                           << TAVRVirtualMachine::RecordText(*rec);
    }
    ours.push_back(uint16_t(std::stoi(enc.Word, nullptr, 16)));
    // The second word is empty for one-word instructions. Pushing it just when present keeps the
    // size of the list equal to the next instruction's address.
    if (!enc.Word2.empty()) ours.push_back(uint16_t(std::stoi(enc.Word2, nullptr, 16)));
  }
  const ::TempDir tmp;
  const std::filesystem::path dir = tmp.Path();
  std::ofstream(dir / "t.S") << w.Source("", suffix);
  std::string log;
  const std::string o = (dir / "t.o").string(), elf = (dir / "t.elf").string(), bin = (dir / "t.bin").string();
  // The comparison uses the linked image because branch distances, CALL targets and symbol bytes
  // may still be open relocations in the object file. The three commands stop at the first
  // failure.
  if (Run("avr-as -mmcu=atmega128 -o " + o + " " + (dir / "t.S").string(), log) != 0 ||
      Run("avr-ld -m avr51 -o " + elf + " " + o, log) != 0 || Run("avr-objcopy -O binary -j .text " + elf + " " + bin, log) != 0) {
    return ::testing::AssertionFailure() << log << "\n" << w.Source("", suffix);
  }
  std::ifstream f(bin, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The image may be longer than our list, since the table and the stubs follow the code. Too
  // short an image would make the loop below read past its end.
  if (bytes.size() < ours.size() * 2) return ::testing::AssertionFailure() << "avr-as output too short";
  size_t i = 0;
  for (const TULBStructure* rec : code) {
    // The records are walked again, not just the words, so that a mismatch can name the
    // instruction it belongs to.
    const int words = EncodedWordCount(UlbInstruction(*rec).Number());
    for (int k = 0; k < words; ++k, ++i) {
      // AVR program words are stored low byte first: bytes 0x0C 0x94 form the word 0x940C. The
      // casts to uint8_t keep a byte from 0x80 up from being sign-extended.
      const uint16_t theirs = uint16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
      if (theirs != ours[i]) {
        return ::testing::AssertionFailure() << "word " << i << " of " << TAVRVirtualMachine::RecordText(*rec)
                                             << ": encoders " << WordText(ours[i]) << ", avr-as " << WordText(theirs);
      }
    }
  }
  return ::testing::AssertionSuccess() << ours.size() << " words";
}

// Cases of one simavr program, each with the check of its dumped state.
class CheckedCases {
 public:
  // The program is held by reference and must outlive this object.
  explicit CheckedCases(SimProgram& sim) : sim_(sim) {}
  // Builds one case, generates it and hands its text to the program at once, but keeps the check
  // for later, since no state exists until the program has run. The check's captures must
  // therefore still be valid when Check is called.
  void Add(const std::vector<std::string>& setup, const std::function<void(Unit&)>& build,
           std::function<void(const std::vector<uint8_t>&)> check) {
    // The number of checks so far serves as the case number. It matches the index of the case's
    // dump as long as the program gets its cases through this method alone.
    Case c{int(checks_.size())};
    build(c.u);
    sim_.AddCase(setup, c.Generate());
    checks_.push_back(std::move(check));
  }
  // Call it after Run has succeeded: Run then guarantees one state for each case, and the states
  // are indexed here without a bounds check.
  void Check(const std::vector<std::vector<uint8_t>>& states) const {
    for (size_t i = 0; i < checks_.size(); ++i) {
      SCOPED_TRACE(i);
      checks_[i](states[i]);
    }
  }

 private:
  SimProgram& sim_;
  std::vector<std::function<void(const std::vector<uint8_t>&)>> checks_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// avr-as accepts everything

TEST(CodegenOracle, EncodersAndAvrAsAgreeOnEveryEmittedInstruction) {
  if (!HaveBinutils()) GTEST_SKIP() << "binutils-avr not installed";
  // A template with the symbols that the blocks share. SameAsAvrAs takes it by value, so what one
  // block adds does not reach the next.
  AsmWriter w;
  // Makes "@_table" a program-memory operand, written with pm_lo8 and pm_hi8. Without it the
  // writer would give _table a RAM address.
  w.program.insert("_table");
  // Data-space addresses. The source defines PINB as 0x36 - 0x20 = 0x16, the number that IN takes.
  w.io["PINB"] = 0x36;
  w.io["PORTB"] = 0x38;
  w.frameSizes = {{"#Push_unit_f", 3}, {"#Pop_unit_f", 5}};
  int n = 0;
  // Each block gets a fresh unit. `build` queues the operations, and `routine`, when given, makes
  // the routine they are generated in; otherwise a plain one with a numbered name is used.
  // Failures are EXPECTs, so the remaining blocks still run.
  auto add = [&](const std::function<void(Unit&)>& build, TIntermObj* (*routine)(Unit&) = nullptr) {
    Unit u;
    u.gen.IntVectorsSize = 32;
    build(u);
    TIntermObj* r = routine ? routine(u) : u.Routine("unit_g" + std::to_string(n), "g");
    // Raised before the trace is set, so messages count blocks from 1 while the routine names
    // count from 0.
    ++n;
    u.RunInRoutine(r);
    SCOPED_TRACE("block " + std::to_string(n));
    EXPECT_TRUE(SameAsAvrAs(u.gen.Output, w, "blk" + std::to_string(n)));
  };
  // Moves of every class and width.
  add([](Unit& u) {
    for (int t : {otByte, otWord, otLongint, otShort, otInteger, otDword, otReal}) {
      u.Op(qoMove, u.R("R16", t), u.R("R20", t), nullptr, t);
      u.Op(qoMove, u.R("R4", t), u.Local("x", 2, t), nullptr, t);
      u.Op(qoMove, u.Local("x", 2, t), u.R("R4", t), nullptr, t);
      u.Op(qoMove, u.Global("_g", t, 0x100), u.R("R16", t), nullptr, t);
      u.Op(qoMove, u.R("R8", t), u.Global("_g", t, 0x100), nullptr, t);
      // -300 does not fit in one byte, so the narrow types exercise truncation and the wide ones
      // sign extension. The low register is out of LDI's reach.
      u.Op(qoMove, u.R("R8", t), u.Const(-300, otInteger), nullptr, t);
      u.Op(qoMove, u.Local("y", 6, t), u.Const(77, otByte), nullptr, t);
      // R26 is the X pointer and can be used for the load directly. The next store has its pointer
      // in R20, which no load or store instruction can address through.
      u.Op(qoMove, u.R("R16", t), u.Ind(u.R("R26", otWord), t), nullptr, t);
      u.Op(qoMove, u.Ind(u.R("R20", otWord), t), u.R("R8", t), nullptr, t);
      u.Op(qoMove, u.R("R16", otLongint), u.R("R20", t), nullptr, otLongint);
    }
    u.Op(qoMove, u.R("R16"), u.Global("PINB", otByte, 0x36), nullptr, otByte);
    u.Op(qoMove, u.Global("PORTB", otByte, 0x38), u.R("R16"), nullptr, otByte);
    u.Op(qoMove, u.Global("PORTB", otByte, 0x38), u.Global("_g", otByte, 0x100), nullptr, otByte);
  });
  // Byte operations, addresses, pushes, swaps, dereferences, block copies.
  add([](Unit& u) {
    for (int k = 0; k < 4; ++k) {
      u.Op(qoGetByte, u.R("R16", otWord), u.Local("l", 1, otLongint), u.Const(k, otByte), otByte);
      u.Op(qoGetByte, u.R("R3"), u.Ind(u.R("R26", otWord), otLongint), u.Const(k, otByte), otByte);
      u.Op(qoGetByte, u.R("R3"), u.Global("_l", otLongint, 0x100), u.Const(k, otByte), otByte);
    }
    // ADIW adds at most 63, so 63 and 64 lie on either side of its limit. The destinations differ
    // too: R26 and R24 are pairs ADIW accepts, R20 takes other immediate instructions, and R2
    // takes none.
    for (int off : {0, 5, 63, 64, 300}) {
      for (const char* d : {"R26", "R24", "R20", "R2"}) u.Op(qoAddr, u.R(d, otWord), u.Local("x", off), nullptr, otWord);
    }
    u.Op(qoAddr, u.R("R26", otWord), u.Global("_buf"), nullptr, otWord);
    // A constant object given a name and a pointer type stands for the table in program memory.
    // The name has to match the label in the suffix that SameAsAvrAs appends.
    TIntermObj* table = u.Const(0, otByte);
    table->Name = "_table";
    table->TypeCode = otPointer;
    u.Op(qoAddr, u.R("R20", otLongint), table, nullptr, otLongint);
    for (int t : {otByte, otWord, otLongint}) {
      TinstQIR* i = u.Op(qoPush, u.Param("p", t), u.R("R16", t), nullptr, t);
      // Set on the queued instruction after Op returns it. That is early enough, because code is
      // generated later, in RunInRoutine.
      i->Text = "local";
      i = u.Op(qoPush, u.Param("p", otLongint), u.Const(-5, otShort), nullptr, t);
      i->Text = "local";
      i = u.Op(qoPush, u.Param("p", t), u.Local("x", 1, otShort), nullptr, t);
      i->Text = "local";
      u.Op(qoPush, nullptr, u.R("R18", t), nullptr, t);
      u.Op(qoPop, u.R("R18", t), nullptr, nullptr, t);
    }
    u.Op(qoSwap, u.R("R17"), u.R("R16"), nullptr, otByte);
    u.Op(qoSwap, u.Global("_g", otByte, 0x100), u.R("R16"), nullptr, otByte);
    TIntermObj* p = u.R("R20", otLongint);
    p->TypeCode = otPointer;
    TIntermObj* ind = u.Ind(p, otWord);
    // With this access kind the dereference reads program memory; the simavr test of the same
    // construct checks the values.
    ind->Descriptor[kDescAccess] = kAccessReference;
    u.qir.EmitDeref(u.R("R16", otWord), ind)->IntArg = otWord;
    u.qir.EmitDeref(u.Local("x", 3, otLongint), ind)->IntArg = otLongint;
    TIntermObj* arr = u.Global("_arr");
    arr->TypeCode = otArray;
    arr->Size = 400;
    TinstQIR* i = u.Op(qoMove, arr, u.Const(0, otByte), nullptr, 13);
    i->Text = "Hello";
    i = u.Op(qoMove, u.Ind(u.R("R26", otWord), otByte, "T1"), u.Ind(u.R("R8", otWord), otByte, "T2"), nullptr, 13);
    // Extra holds the number of bytes to copy. 300 is more than a one-byte counter can hold,
    // unlike the 20 bytes copied in the simavr test.
    i->Extra = u.Const(300, otWord);
    i = u.Op(qoMove, arr, u.Ind(u.R("R20", otLongint), otByte, "T3"), nullptr, 20);
  });
  // Arithmetic, logic and shifts of every width.
  add([](Unit& u) {
    for (int t : {otByte, otWord, otLongint, otShort, otInteger, otDword}) {
      for (int op : {qoAdd, qoSub, qoAnd, qoOr, qoXor}) {
        u.Op(op, u.R("R16", t), u.R("R16", t), u.R("R20", t), t);
        // The result lands in the right operand's registers. For a subtraction this is the
        // delicate shape, since a plain copy of the left operand into the destination would
        // destroy the right one.
        u.Op(op, u.R("R4", t), u.R("R8", t), u.R("R4", t), t);
        u.Op(op, u.R("R20", t), u.R("R16", t), u.Const(300, otInteger), t);
        // The immediate forms of subtract, AND and OR reach just r16 to r31, so a constant with an
        // operand in R4 needs another sequence.
        u.Op(op, u.R("R4", t), u.R("R4", t), u.Const(7, otByte), t);
      }
      u.Op(qoNot, u.R("R20", t), u.R("R16"), nullptr, t);
      for (int op : {qoShl, qoShr}) {
        // 0 leaves the value as it is, and 9 exceeds the width of a byte but not that of a word.
        for (int count : {0, 1, 2, 3, 9}) u.Op(op, u.R("R16", t), u.R("R20", t), u.Const(count, otByte), t);
        u.Op(op, u.R("R16", t), u.R("R16", t), u.R("R4"), t);
        u.Op(op, u.R("R4"), u.R("R20", t), u.Const(5, otByte), t);
      }
    }
  });
  // Run-time routines and conversions.
  add([](Unit& u) {
    for (int t : {otByte, otWord, otLongint, otShort, otInteger, otDword}) {
      // Calls to routines that the block does not define go to the RET stubs at its end. This
      // block proves the encoding of the code, not the results of the arithmetic.
      for (int op : {qoMul, qoDiv, qoMod}) {
        u.Op(op, u.R("R4", t), u.R("R8", t), u.R("R12", t), t);
        u.Op(op, u.R("R16", t), u.R("R20", t), u.R("R16", t), t);
        u.Op(op, u.Local("x", 1, t), u.R("R21"), u.R("R16", t), t);
        u.Op(op, u.R("R4", t), u.R("R8", t), u.Const(8, otByte), t);
      }
      u.Op(qoTypeCast, u.R("R4", t), u.R("R16", otReal), nullptr, otReal);
      u.Op(qoTypeCast, u.R("R16", otReal), u.R("R8", t), nullptr, otReal);
    }
    for (int op : {qoAdd, qoSub, qoMul, qoDiv}) {
      u.Op(op, u.R("R4", otReal), u.R("R8", otReal), u.R("R12", otReal), otReal);
      u.Op(op, u.R("R16", otReal), u.R("R20", otReal), u.R("R16", otReal), otReal);
    }
  });
  // Comparisons and jumps.
  add([](Unit& u) {
    for (int t : {otByte, otWord, otLongint, otShort, otInteger, otDword, otReal}) {
      for (int op : {qoEqual, qoNotEqual, qoGreater, qoLess, qoGreaterEqual, qoLessEqual}) {
        u.Op(op, u.R("R24"), u.R("R16", t), u.R("R20", t), t);
        // The result overlaps the left operand in R4, so the comparison must be finished before
        // the result is written.
        u.Op(op, u.R("R4", otWord), u.R("R4", t), u.Const(3, otByte), t);
        u.Jump(op, u.R("R16", t), u.R("R20", t), "unit_L_1", t);
        u.Jump(op, u.R("R16", t), u.Const(1000, otWord), "unit_L_1", t);
      }
      u.Jump(qoMove, u.R("R16", t), nullptr, "unit_L_1", t);
      u.Jump(qoLogicalNot, u.R("R16", t), nullptr, "unit_L_1", t);
      u.Jump(qoMove, u.Local("b", 2, t), nullptr, "unit_L_1", t);
    }
    // Placed after all the jumps, so the first ones have to cross far more than the 63 words that
    // a conditional branch reaches forward.
    u.qir.EmitLabel("unit_L_1");
  });
  // Frames, returns, inline assembler and calls.
  add(
      [](Unit& u) {
        // The inline lines mix upper and lower case, a tab, a trailing comment and a label, and
        // the BRNE goes backwards to that label.
        u.qir.EmitAsm("MOV\tR30, R28", 1);
        u.qir.EmitAsm("ldi r16, 5 ; five", 1);
        u.qir.EmitAsm("lbl1:", 1);
        u.qir.EmitAsm("DEC R16", 1);
        u.qir.EmitAsm("BRNE lbl1", 1);
        u.qir.EmitCall(nullptr, u.Routine("unit_q", "q"), "");
        u.qir.EmitReturn(nullptr);
        // Code after the return, so the return is not the last thing in the routine's body.
        u.Op(qoMove, u.R("R16"), u.R("R17"), nullptr, otByte);
      },
      [](Unit& u) {
        // The name has to be unit_f, because the frame markers are looked up as "#Push_unit_f" and
        // "#Pop_unit_f" in the sizes set above.
        TIntermObj* r = u.Routine("unit_f", "f");
        r->Address = 3;
        r->Locals.push_back(u.Local("a", 0, otByte));
        r->Params.push_back(u.Param("p", otWord));
        return r;
      });
  add([](Unit& u) { u.qir.EmitReturn(nullptr); }, [](Unit& u) { return u.Routine("main", "main"); });
}

// ---------------------------------------------------------------------------------------
// simavr runs the inline sequences

TEST(CodegenOracle, AddSubtractAndLogicInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  struct Vec {
    int op;
    int bytes;
    uint32_t a, b;
    int shape;  // 0: d := a op b, 1: a := a op b, 2: b := a op b, 3: d := a op constant
  };
  std::vector<Vec> vecs;
  // A fixed seed gives the same operands on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int op : {qoAdd, qoSub, qoAnd, qoOr, qoXor}) {
    for (int bytes : {1, 2, 4}) {
      for (int shape = 0; shape < 4; ++shape) {
        vecs.push_back({op, bytes, uint32_t(rng()) & Mask(bytes), uint32_t(rng()) & Mask(bytes), shape});
      }
      // Carries and borrows across every byte.
      vecs.push_back({op, bytes, Mask(bytes), 1, 0});
      // 0 - 1 borrows up to the top byte, giving 0xFFFF in two bytes, while the result overwrites
      // the right operand.
      vecs.push_back({op, bytes, 0, 1, 2});
    }
  }
  SimProgram sim;
  std::vector<uint32_t> want;
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    Case c{int(i)};
    const int t = TypeOf(v.bytes, false);
    TIntermObj* a = c.u.R("R4", t);
    // The constant is typed as four bytes whatever the width of the operation, so the generator
    // has to take just the bytes it needs.
    TIntermObj* b = v.shape == 3 ? c.u.Const(v.b, TypeOf(4, false)) : c.u.R("R8", t);
    TIntermObj* d = v.shape == 1 ? c.u.R("R4", t) : v.shape == 2 ? c.u.R("R8", t) : c.u.R("R20", t);
    c.u.Op(v.op, d, a, b, t);
    sim.AddCase(Cat(Set(4, v.a, v.bytes), Set(8, v.b, v.bytes)), c.Generate());
    uint32_t r = 0;
    switch (v.op) {
      case qoAdd: r = v.a + v.b; break;
      case qoSub: r = v.a - v.b; break;
      case qoAnd: r = v.a & v.b; break;
      case qoOr: r = v.a | v.b; break;
      default: r = v.a ^ v.b; break;
    }
    // Results wrap at the operand width: 0xFF + 1 is 0x100, which becomes 0 in one byte.
    want.push_back(r & Mask(v.bytes));
  }
  std::vector<std::vector<uint8_t>> states;
  ASSERT_TRUE(sim.Run(states));
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    // Has to follow the choice of destination made when the case was built: R4, R8 or R20.
    const int reg = v.shape == 1 ? 4 : v.shape == 2 ? 8 : 20;
    EXPECT_EQ(Reg(states[i], reg, v.bytes), want[i])
        << "op " << v.op << " bytes " << v.bytes << " shape " << v.shape << " a " << v.a << " b " << v.b;
  }
}

// Shifts by constants and by counts in registers. A count wider than a byte counts in
// full: any bit set above its low byte makes it at least the value's width, so every bit
// is shifted out (a signed right shift leaves the sign), whatever the low byte says.
TEST(CodegenOracle, ShiftsInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  struct Vec {
    bool left;
    bool isSigned;
    int bytes;
    int destBytes;
    uint32_t a;
    uint32_t count;
    int countBytes;  // 0: a constant count
    bool countSigned = false;
  };
  std::vector<Vec> vecs;
  for (bool left : {true, false}) {
    for (bool sgn : {false, true}) {
      for (int bytes : {1, 2, 4}) {
        // The top bit is set in the one-byte value 0xF7 and in the four-byte one, but not in
        // 0x31F7. Signed right shifts thus meet both negative and positive values.
        const uint32_t a = 0x8A5C31F7u & Mask(bytes);
        // The count's parity picks its form: 0 and 2 are constants, while 1, 3, 7 and 9 sit in a
        // one-byte register.
        for (uint32_t count : {0u, 1u, 2u, 3u, 7u, 9u}) vecs.push_back({left, sgn, bytes, bytes, a, count, int(count % 2)});
        // 256 and 512 have a zero low byte and 257 has 1 there. Code that looked at the low byte
        // alone would shift by 0 or 1 instead of clearing the value.
        for (uint32_t count : {3u, 15u, 31u, 256u, 257u, 512u, 0xFF00u, 0xFFFFu})
          vecs.push_back({left, sgn, bytes, bytes, a, count, 2});
        for (uint32_t count : {2u, 65536u, 65537u, 0x01000002u, 0x80000001u, 0xFFFFFFFFu})
          vecs.push_back({left, sgn, bytes, bytes, a, count, 4});
      }
    }
  }
  // Into a narrower destination (right shift needs the upper bytes) and a wider one.
  vecs.push_back({false, false, 2, 1, 0xBEEF, 8, 0});
  vecs.push_back({false, true, 4, 2, 0x80123456, 12, 1});
  // Signed 0x85 is extended to 0xFF85 first and then shifted to 0xFF0A. Shifting before the
  // extension would lose the upper byte.
  vecs.push_back({true, true, 1, 2, 0x85, 1, 0});
  vecs.push_back({true, false, 2, 4, 0xF00F, 3, 0});
  vecs.push_back({false, false, 2, 1, 0xBEEF, 0x0103, 2});
  vecs.push_back({false, true, 4, 2, 0x80123456, 0x00010001, 4});
  vecs.push_back({true, false, 1, 2, 0x85, 0x0101, 2});
  vecs.push_back({true, false, 2, 4, 0xF00F, 0x0102, 2});
  // A negative count (an integer -1) shifts everything out as well.
  vecs.push_back({true, false, 2, 2, 0x8001, 0xFFFF, 2, true});
  vecs.push_back({false, true, 2, 2, 0x8001, 0xFFFF, 2, true});
  SimProgram sim;
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    Case c{int(i)};
    TIntermObj* a = c.u.R("R4", TypeOf(v.bytes, v.isSigned));
    TIntermObj* d = c.u.R("R20", TypeOf(v.destBytes, v.isSigned));
    TIntermObj* n = v.countBytes ? c.u.R("R12", TypeOf(v.countBytes, v.countSigned)) : c.u.Const(v.count, otByte);
    c.u.Op(v.left ? qoShl : qoShr, d, a, n, TypeOf(v.destBytes, v.isSigned));
    // A constant count is loaded into R12 as well, though the code does not read it, so the check
    // that R12 is unchanged holds for each case.
    sim.AddCase(Cat(Set(4, v.a, v.bytes), Set(12, v.count, std::max(v.countBytes, 1))), c.Generate());
  }
  std::vector<std::vector<uint8_t>> states;
  ASSERT_TRUE(sim.Run(states));
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    // The source is extended to the destination's width first (by its signedness); a count
    // from 63 up (a negative one too) shifts the 64-bit model as far as it goes.
    const int64_t value = v.isSigned ? AsSigned(v.a, v.bytes) : int64_t(v.a);
    const bool negative = v.countSigned && AsSigned(v.count, v.countBytes) < 0;
    // Shifting a 64-bit value by 64 or more is undefined in C++, so the model stops at 63. That is
    // enough: a right shift by 63 leaves 0 or -1, just what shifting everything out leaves.
    const int count = negative || v.count > 63 ? 63 : int(v.count);
    // A left shift by 63 would still keep bit 63, so a full shift is written as 0. The shift
    // itself is done unsigned because the value may be negative.
    const int64_t r = v.left ? (count >= 63 ? 0 : int64_t(uint64_t(value) << count)) : (value >> count);
    SCOPED_TRACE(::testing::Message() << (v.left ? "shl" : "shr") << " signed " << v.isSigned << " bytes "
                                      << v.bytes << " dest " << v.destBytes << " count " << v.count << " in "
                                      << v.countBytes << " bytes");
    EXPECT_EQ(Reg(states[i], 20, v.destBytes), uint32_t(r) & Mask(v.destBytes));
    // Source, count and destination are in separate registers, so neither input may be used up as
    // a scratch register or loop counter.
    EXPECT_EQ(Reg(states[i], 4, v.bytes), v.a) << "the source changed";
    const int cb = std::max(v.countBytes, 1);
    EXPECT_EQ(Reg(states[i], 12, cb), v.count & Mask(cb)) << "the count register changed";
  }
}

TEST(CodegenOracle, ComparisonsInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  struct Vec {
    int op;
    int bytes;
    bool isSigned;
    uint32_t a, b;
    bool constant;
  };
  std::vector<Vec> vecs;
  // Values on both sides of the sign and width limits. Masking makes more of them: 0x7FFF becomes
  // 0xFF in one byte, which is -1 when signed.
  const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x12345678, 0x80000000, 0xFFFFFFFF};
  int pick = 0;
  for (int op : {qoEqual, qoNotEqual, qoGreater, qoLess, qoGreaterEqual, qoLessEqual}) {
    for (int bytes : {1, 2, 4}) {
      for (bool sgn : {false, true}) {
        for (int j = 0; j < 4; ++j) {
          // Steps of 7 and 5 modulo 11 each pass through all eleven values, and `pick` runs on
          // across the loops, so different operators and widths meet different pairs.
          const uint32_t a = values[(pick * 7 + 3) % 11] & Mask(bytes);
          // The first of each four pairs is equal, so equality is tested for each operator, width
          // and signedness. The last of the four uses a constant as its right operand.
          const uint32_t b = j == 0 ? a : values[(pick * 5 + j) % 11] & Mask(bytes);
          vecs.push_back({op, bytes, sgn, a, b, j == 3});
          ++pick;
        }
      }
    }
  }
  SimProgram sim;
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    Case c{int(i)};
    const int t = TypeOf(v.bytes, v.isSigned);
    TIntermObj* a = c.u.R("R4", t);
    // A signed constant is passed as its real value: 0xFF in one byte becomes -1, not 255.
    TIntermObj* b = v.constant ? c.u.Const(v.isSigned ? AsSigned(v.b, v.bytes) : int64_t(v.b), t) : c.u.R("R8", t);
    c.u.Op(v.op, c.u.R("R24", otWord), a, b, t);
    const std::string target = "T_" + std::to_string(i);
    // The jump reuses the operands of the comparison before it, so it also fails if that
    // comparison changed them. The target carries the case number because all cases share one
    // assembler source.
    c.u.Jump(v.op, a, b, target, t);
    // R23 records the path: 1 when the code falls through, 2 when the jump lands on the target.
    // AddCase registers the lines ending in a colon as defined labels, so no RET stub is added for
    // them.
    sim.AddCase(Cat(Cat(Set(4, v.a, v.bytes), Set(8, v.b, v.bytes)), {"ldi r23, 0"}), c.Generate(),
                {"ldi r23, 1", "rjmp E_" + std::to_string(i), target + ":", "ldi r23, 2",
                 "E_" + std::to_string(i) + ":"});
  }
  std::vector<std::vector<uint8_t>> states;
  ASSERT_TRUE(sim.Run(states));
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    const int64_t a = v.isSigned ? AsSigned(v.a, v.bytes) : int64_t(v.a);
    const int64_t b = v.isSigned ? AsSigned(v.b, v.bytes) : int64_t(v.b);
    bool holds = false;
    switch (v.op) {
      case qoEqual: holds = a == b; break;
      case qoNotEqual: holds = a != b; break;
      case qoGreater: holds = a > b; break;
      case qoLess: holds = a < b; break;
      case qoGreaterEqual: holds = a >= b; break;
      default: holds = a <= b; break;
    }
    SCOPED_TRACE(::testing::Message() << "op " << v.op << " bytes " << v.bytes << " signed " << v.isSigned << " a "
                                      << a << " b " << b << (v.constant ? " (constant)" : ""));
    // A true comparison gives all ones in the full result width, here 0xFFFF in R25:R24, not 1.
    EXPECT_EQ(Reg(states[i], 24, 2), holds ? 0xFFFFu : 0u);
    EXPECT_EQ(states[i][23], holds ? 2 : 1);
  }
}

TEST(CodegenOracle, BooleanJumpsInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  struct Vec {
    bool whenTrue;
    int bytes;
    uint32_t value;
  };
  std::vector<Vec> vecs;
  for (bool whenTrue : {true, false}) {
    for (int bytes : {1, 2, 4}) {
      // 0x100 and 0x1000000 have a zero low byte yet count as true in the widths that hold them,
      // so the jump has to look at every byte. In narrower widths they are masked to 0.
      for (uint32_t value : {0u, 1u, 0x100u, 0x1000000u, 0xFFFFFFFFu}) vecs.push_back({whenTrue, bytes, value & Mask(bytes)});
    }
  }
  SimProgram sim;
  for (size_t i = 0; i < vecs.size(); ++i) {
    const Vec& v = vecs[i];
    Case c{int(i)};
    const std::string target = "T_" + std::to_string(i);
    c.u.Jump(v.whenTrue ? qoMove : qoLogicalNot, c.u.R("R4", TypeOf(v.bytes, false)), nullptr, target, otByte);
    sim.AddCase(Cat(Set(4, v.value, v.bytes), {"ldi r23, 0"}), c.Generate(),
                {"ldi r23, 1", "rjmp E_" + std::to_string(i), target + ":", "ldi r23, 2",
                 "E_" + std::to_string(i) + ":"});
  }
  std::vector<std::vector<uint8_t>> states;
  ASSERT_TRUE(sim.Run(states));
  for (size_t i = 0; i < vecs.size(); ++i) {
    const bool taken = (vecs[i].value != 0) == vecs[i].whenTrue;
    EXPECT_EQ(states[i][23], taken ? 2 : 1) << "case " << i;
  }
}

TEST(CodegenOracle, MovesAndByteOperationsInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  SimProgram sim;
  CheckedCases cases(sim);
  // The frame starts at 0x340, inside the dumped window from 0x300 to 0x37F, so a local at offset
  // 4 can be read back at 0x344.
  const int frame = SimProgram::kFrame;
  // Sign and zero extension into registers and into the frame.
  cases.Add(Set(4, 0x9C, 1), [](Unit& u) { u.Op(qoMove, u.R("R20", otLongint), u.R("R4", otShort), nullptr, otLongint); },
      [](const auto& s) { EXPECT_EQ(Reg(s, 20, 4), 0xFFFFFF9Cu); });
  cases.Add(Set(4, 0x9C, 1), [](Unit& u) { u.Op(qoMove, u.R("R20", otDword), u.R("R4", otByte), nullptr, otDword); },
      [](const auto& s) { EXPECT_EQ(Reg(s, 20, 4), 0x9Cu); });
  cases.Add(Set(4, 0x8001, 2), [](Unit& u) { u.Op(qoMove, u.Local("x", 4, otLongint), u.R("R4", otInteger), nullptr, otLongint); },
      [frame](const auto& s) { EXPECT_EQ(Ram(s, frame + 4, 4), 0xFFFF8001u); });
  // Constants into low registers and into memory, memory to memory.
  cases.Add({}, [](Unit& u) { u.Op(qoMove, u.R("R3", otInteger), u.Const(-2, otShort), nullptr, otInteger); },
      [](const auto& s) { EXPECT_EQ(Reg(s, 3, 2), 0xFFFEu); });
  // Writes 0x1234 to the literal address 0x300, so _g must be the first data symbol this program's
  // writer meets. A case using another global before this one would move _g to 0x310.
  cases.Add({"ldi r16, 0x34", "sts 0x300, r16", "ldi r16, 0x12", "sts 0x301, r16"},
      [](Unit& u) {
        TIntermObj* g = u.Global("_g", otWord, 0x300);
        u.gen.SourceFiles = {"t"};
        u.Op(qoMove, u.Local("x", 2, otWord), g, nullptr, otWord);
      },
      [frame](const auto& s) {
        EXPECT_EQ(Ram(s, frame + 2, 2), 0x1234u);
        // The setup leaves 0x12 in R16. Finding it there shows that the move between two memory
        // places restored any register it borrowed.
        EXPECT_EQ(Reg(s, 16, 1), 0x12u) << "R16 restored to its value before the move";
      });
  // Get byte beyond the width, swap into another register, address of a local.
  cases.Add(Set(4, 0xAB, 1), [](Unit& u) { u.Op(qoGetByte, u.R("R20", otWord), u.R("R4"), u.Const(1, otByte), otWord); },
      [](const auto& s) { EXPECT_EQ(Reg(s, 20, 2), 0u); });
  cases.Add(Set(4, 0xAB, 1), [](Unit& u) { u.Op(qoSwap, u.R("R5"), u.R("R4"), nullptr, otByte); },
      [](const auto& s) {
        EXPECT_EQ(s[5], 0xBA);
        EXPECT_EQ(s[4], 0xAB);
      });
  for (int off : {0, 7, 63, 64, 200, 300}) {
    for (const char* d : {"R26", "R20", "R2"}) {
      const int r = std::atoi(d + 1);
      // The check runs after the loops have ended, so it captures the offset and register number
      // by value.
      cases.Add({}, [off, d](Unit& u) { u.Op(qoAddr, u.R(d, otWord), u.Local("x", off), nullptr, otWord); },
          [frame, off, r](const auto& s) { EXPECT_EQ(Reg(s, r, 2), uint32_t(frame + off)) << "offset " << off; });
    }
  }
  // Argument stores through Z, with a narrower signed source.
  cases.Add(Cat(Set(4, 0xF0, 1), {"ldi r30, lo8(0x360)", "ldi r31, hi8(0x360)"}),
      [](Unit& u) {
        TinstQIR* i = u.Op(qoPush, u.Param("p", otLongint), u.R("R4", otShort), nullptr, otLongint);
        i->Text = "local";
      },
      [](const auto& s) {
        // Z starts at 0x360 and ends four bytes lower, at the first byte of the stored argument.
        // The signed byte 0xF0 is widened to 0xFFFFFFF0.
        EXPECT_EQ(Ram(s, 0x35C, 4), 0xFFFFFFF0u);
        EXPECT_EQ(Reg(s, 30, 2), 0x35Cu);
      });
  std::vector<std::vector<uint8_t>> states;
  ASSERT_TRUE(sim.Run(states));
  cases.Check(states);
}

TEST(CodegenOracle, BlockCopiesAndProgramMemoryInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  SimProgram sim;
  // Needed before the first case is added, because the writer decides between program and data
  // memory while it translates each operand.
  sim.w.program.insert("_table");
  CheckedCases cases(sim);
  // A recognisable value in Z. The copies need Z or another pointer for their work, and the check
  // afterwards shows that it was put back.
  const std::vector<std::string> zMarker = {"ldi r30, 0x5A", "ldi r31, 0xA5"};
  auto zKept = [](const std::vector<uint8_t>& s) { EXPECT_EQ(Reg(s, 30, 2), 0xA55Au) << "Z changed"; };
  // A string image into a global array: the symbol writer puts _s at 0x300.
  cases.Add(zMarker,
      [](Unit& u) {
        TIntermObj* s = u.Global("_s");
        s->TypeCode = otArray;
        s->Size = 6;
        TinstQIR* i = u.Op(qoMove, s, u.Const(0, otByte), nullptr, 20);
        // The explicit length 4 keeps the zero byte, which a plain C string would drop. In memory
        // the bytes are 48 69 21 00, read back low byte first as 0x00216948.
        i->Text = std::string("Hi!\0", 4);
      },
      [zKept](const auto& s) {
        EXPECT_EQ(Ram(s, 0x300, 4), 0x00216948u);
        zKept(s);
      });
  // RAM to RAM through two pointers, 20 bytes.
  {
    std::vector<std::string> setup = zMarker;
    // Fills 0x320 to 0x333 with 1 to 20. The target at 0x340 does not overlap it, and no two bytes
    // are equal, so a misplaced byte shows up.
    for (int k = 0; k < 20; ++k) {
      setup.push_back("ldi r16, " + std::to_string(k + 1));
      setup.push_back("sts " + std::to_string(0x320 + k) + ", r16");
    }
    setup = Cat(setup, {"ldi r26, lo8(0x340)", "ldi r27, hi8(0x340)", "ldi r16, lo8(0x320)", "mov r8, r16",
                        "ldi r16, hi8(0x320)", "mov r9, r16"});
    cases.Add(setup,
        [](Unit& u) {
          TinstQIR* i = u.Op(qoMove, u.Ind(u.R("R26", otWord), otByte, "T1"), u.Ind(u.R("R8", otWord), otByte, "T2"),
                             nullptr, 13);
          i->Extra = u.Const(20, otByte);
        },
        [zKept](const auto& s) {
          for (int k = 0; k < 20; ++k) EXPECT_EQ(Ram(s, 0x340 + k, 1), uint32_t(k + 1)) << k;
          EXPECT_EQ(Reg(s, 26, 2), 0x340u) << "X restored";
          zKept(s);
        });
  }
  // Program memory to RAM: the constant array itself, and through a byte-address pointer.
  cases.Add(zMarker,
      [](Unit& u) {
        TIntermObj* a = u.Global("_a");
        a->TypeCode = otArray;
        // The array's size sets the length of this copy: five of the table's six bytes, 0x11 to
        // 0x55.
        a->Size = 5;
        TIntermObj* table = u.Const(0, otByte);
        table->Name = "_table";
        table->TypeCode = otPointer;
        auto child = std::make_unique<TIntermObj>();
        child->Descriptor[kDescAccess] = kAccessReference;
        table->AdoptChild(std::move(child));
        u.Op(qoMove, a, table, nullptr, 20);
      },
      [zKept](const auto& s) {
        EXPECT_EQ(Ram(s, 0x310, 4), 0x44332211u);  // _a is the second data symbol
        EXPECT_EQ(Ram(s, 0x314, 1), 0x55u);
        zKept(s);
      });
  // lo8 and hi8 give a byte address, unlike the word addresses of pm_lo8 and pm_hi8. Starting one
  // byte in, at an odd address, the word read is 0x22 and 0x33, that is 0x3322.
  cases.Add(Cat(zMarker, {"ldi r20, lo8(_table+1)", "ldi r21, hi8(_table+1)", "clr r22", "clr r23"}),
      [](Unit& u) {
        TIntermObj* p = u.R("R20", otLongint);
        p->TypeCode = otPointer;
        TIntermObj* ind = u.Ind(p, otWord);
        ind->Descriptor[kDescAccess] = kAccessReference;
        u.qir.EmitDeref(u.R("R4", otWord), ind)->IntArg = otWord;
        // A second read through the same pointer. It expects 0x22 again, so the first read must
        // not have advanced the pointer.
        u.qir.EmitDeref(u.R("R0", otByte), ind)->IntArg = otByte;
      },
      [zKept](const auto& s) {
        EXPECT_EQ(Reg(s, 4, 2), 0x3322u);
        EXPECT_EQ(s[0], 0x22);
        zKept(s);
      });
  // The address-of operator gives the byte address LPM reads.
  cases.Add({},
      [](Unit& u) {
        TIntermObj* table = u.Const(0, otByte);
        table->Name = "_table";
        table->TypeCode = otPointer;
        // The address taken here is used by the dereference below through a new object for the
        // same registers, so the two operations must agree on the form of the address.
        u.Op(qoAddr, u.R("R20", otLongint), table, nullptr, otLongint);
        TIntermObj* p = u.R("R20", otLongint);
        p->TypeCode = otPointer;
        TIntermObj* ind = u.Ind(p, otLongint);
        ind->Descriptor[kDescAccess] = kAccessReference;
        u.qir.EmitDeref(u.R("R8", otLongint), ind)->IntArg = otLongint;
      },
      [](const auto& s) { EXPECT_EQ(Reg(s, 8, 4), 0x44332211u); });
  std::vector<std::vector<uint8_t>> states;
  // The table is added after the last case and before Run. The jump is needed because the cases
  // run straight on, and the processor would otherwise execute the table's bytes. Its six bytes
  // are an even number, which keeps the code after it on a word boundary.
  sim.w.text.push_back("  rjmp after_table");
  sim.w.text.push_back("_table:");
  sim.w.text.push_back("  .byte 0x11, 0x22, 0x33, 0x44, 0x55, 0x66");
  sim.w.text.push_back("after_table:");
  ASSERT_TRUE(sim.Run(states));
  cases.Check(states);
}

// Generated code that never ends its case is a failure within the cycle limit, not a hang.
TEST(CodegenOracle, ProgramThatNeverEndsFailsInSimavr) {
  if (!HaveSimavr()) GTEST_SKIP() << "binutils-avr or libsimavr not installed";
  SimProgram sim;
  Case c{0};
  c.u.Op(qoMove, c.u.R("R20", otByte), c.u.Const(7, otByte), nullptr, otByte);
  // The loop stands between the generated code and the dump, so the program neither prints a state
  // nor reaches the final sleep.
  sim.AddCase({}, c.Generate(), {"forever:", "rjmp forever"});
  std::vector<std::vector<uint8_t>> states;
  const ::testing::AssertionResult ran = sim.Run(states);
  ASSERT_FALSE(ran);
  // The text is checked because Run also fails when a tool rejects the source or the program
  // cannot be loaded, and those failures would not show that the cycle limit works.
  EXPECT_NE(std::string(ran.message()).find("no end within the cycle limit"), std::string::npos) << ran.message();
}
