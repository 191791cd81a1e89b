// The named record fields against the file layout: every maker fills exactly the slots the
// compiler, the code generator and the linker have always written (checked here slot by
// slot, the independent record of the layout), and the views read them back by name.
#include "UlbRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// One maker's result beside the full slot contents it must have. The ints include the kind in slot
// 0, so a record of the wrong kind fails like any other wrong slot.
struct LayoutCase {
  const char* what;
  UlbRecordPtr rec;
  std::array<int32_t, 7> ints;
  std::array<std::string, 7> strs;
};

std::vector<LayoutCase> Cases() {
  std::vector<LayoutCase> c;
  // Takes the record by value and moves it on, so the table ends up as the owner of each record. A
  // caller may move records out again, but then needs a fresh Cases() for further use.
  auto add = [&](const char* what, UlbRecordPtr rec, std::array<int32_t, 7> ints, std::array<std::string, 7> strs) {
    c.push_back({what, std::move(rec), ints, std::move(strs)});
  };
  add("instruction", MakeUlbInstruction(69, "R16", "5", 12, 3), {rkInstruction, 69, 12, 0, 0, 3, 0},
      {"R16", "5", "", "", "", "", ""});
  add("asm instruction", MakeUlbAsmInstruction(103, "R0"), {rkAsmInstruction, 103, 0, 0, 0, 0, 0},
      {"R0", "", "", "", "", "", ""});
  // A data word has no kind of its own: it is an rkInstruction with number 0 whose first text
  // starts with "DATA ". Its encoded word goes straight to Strs[5], the slot that Word() reads,
  // and its address 21 to Ints[6].
  add("data word", MakeUlbDataWord("_tbl", "0201", 21, 1), {rkInstruction, 0, 0, 0, 0, 1, 21},
      {"DATA _tbl", "", "", "", "", "0201", ""});
  // The maker adds the colon, so callers pass the bare name; UlbLabel::Name() takes it off again.
  add("label", MakeUlbLabel("L_main_3", 7, 2), {rkLabel, 0, 7, 0, 0, 2, 0}, {"L_main_3:", "", "", "", "", "", ""});
  add("routine start", MakeUlbRoutineStart("main"), {rkRoutineStart, 0, 0, 0, 0, 0, 0},
      {"main", "", "", "", "", "", ""});
  // The routine's name is stored behind a fixed prefix here, while the routine start record stores
  // it bare.
  add("routine end", MakeUlbRoutineEnd("main"), {rkRoutineEnd, 0, 0, 0, 0, 0, 0},
      {";---endproc---main", "", "", "", "", "", ""});
  // The third argument lands in Ints[3], not in Ints[5] where instructions and labels keep their
  // file index.
  add("source line", MakeUlbSourceLine("prog.apas", 40, 1), {rkSourceLine, 0, 40, 1, 0, 0, 0},
      {"prog.apas", "", "", "", "", "", ""});
  // References carry -1 in Ints[2], not the 0 that other kinds leave in a slot they do not use.
  add("global reference", MakeUlbGlobalReference("count", "prog.apas", "_count"),
      {rkRefGlobal, 0, -1, 0, 0, 0, 0}, {"count", "prog.apas", "_count", "", "", "", ""});
  add("constant reference", MakeUlbConstantReference("tbl", "prog.apas", "_tbl"),
      {rkRefConstant, 0, -1, 0, 0, 0, 0}, {"tbl", "prog.apas", "_tbl", "", "", "", ""});
  add("source date", MakeUlbSourceDate(0x5A2B3C4D, "fp"), {rkSourceDate, 0x5A2B3C4D, 0, 0, 0, 0, 0},
      {"fp", "", "", "", "", "", ""});
  add("source name", MakeUlbSourceName("prog.apas"), {rkSourceName, 0, 0, 0, 0, 0, 0},
      {"prog.apas", "", "", "", "", "", ""});
  // The flag goes to the last integer and the frequency text to Strs[1]; Strs[0] stays empty.
  add("clock", MakeUlbClock(true, "7.3728"), {rkClock, 0, 0, 0, 0, 0, 1}, {"", "7.3728", "", "", "", "", ""});
  add("device", MakeUlbDevice("ATmega32"), {rkDevice, 0, 0, 0, 0, 0, 0}, {"ATmega32", "", "", "", "", "", ""});
  add("uses", MakeUlbUses("lcd.apas", "abc"), {rkUses, 0, 0, 0, 0, 0, 0}, {"lcd.apas", "abc", "", "", "", "", ""});
  add("source file", MakeUlbSourceFile("lcd.apas", 2), {rkSourceFile, 2, 0, 0, 0, 0, 0},
      {"lcd.apas", "", "", "", "", "", ""});
  add("routine",
      MakeUlbRoutine({.resultType = rtByte, .position = 0x00050003, .index = 4, .frameExtent = 9, .fileIndex = 1,
                      .org = 14, .name = "tick", .fileName = "prog.apas", .asmName = "prog_tick"}),
      {rkRoutine, rtByte, 0x00050003, 4, 9, 1, 14}, {"tick", "prog.apas", "prog_tick", "", "", "", ""});
  // The two scope flags add up to 11 in Ints[4]. By reference is stored inverted: true writes "0"
  // to Strs[5], and the private global below, which leaves it unset, gets "1".
  add("parameter",
      MakeUlbVariable({.typeCode = rtWord, .position = 7, .owner = 4, .scope = usParameter + usFrameOrPrivate,
                       .address = -1, .displayName = "n", .fileName = "prog.apas", .asmName = "prog_tick_param_n",
                       .paramPosition = "2", .isVolatile = true, .byReference = true}),
      {rkVariable, rtWord, 7, 4, 11, 0, -1}, {"n", "prog.apas", "prog_tick_param_n", "2", "VLTL", "0", ""});
  // Shows what unset fields become: owner -1, usGlobal scope, parameter position "0" and the
  // by-reference mark "1". Only position, file index and the volatile mark fall back to zero or an
  // empty text.
  add("private global",
      MakeUlbVariable({.typeCode = rtByte, .address = 0x60, .displayName = "_hidden", .fileName = "prog.apas",
                       .asmName = "_hidden", .privateName = "hidden"}),
      {rkVariable, rtByte, 0, -1, usGlobal, 0, 0x60}, {"_hidden", "prog.apas", "_hidden", "0", "", "1", "hidden"});
  add("constant", MakeUlbConstant({.typeCode = rtArray, .address = 5, .displayName = "tbl", .asmName = "_tbl"}),
      {rkConstant, rtArray, 0, -1, usGlobal, 0, 5}, {"tbl", "", "_tbl", "0", "", "1", ""});
  add("type base", MakeUlbTypeBase(rtByte, 0x00020001, "p"), {rkTypeBase, rtByte, 0x00020001, 0, 0, 0, 0},
      {"p", "", "", "", "", "", ""});
  // The integers are size, count, low bound and high bound: bounds 1 to 5 give 5 - 1 + 1 = 5
  // elements in 10 bytes.
  add("array step", MakeUlbArrayStep(10, 5, 1, 5, "TRow"), {rkTypeStep, 10, 5, 1, 5, 0, 0},
      {"TRow", "", "", "", "", "", ""});
  // The record type's id 77 takes Ints[2], the slot that holds the element count in an array step,
  // so a reader must know which sort of step it has before using that slot.
  add("record step", MakeUlbRecordStep(6, 77), {rkTypeStep, 6, 77, 0, 0, 0, 0}, {"", "", "", "", "", "", ""});
  // Ints[2] is what ProgramMemory() reads and Ints[3] what TargetKind() reads; both are 1 here,
  // though the call passes only a flag after the size.
  add("pointer step to flash", MakeUlbPointerStep(4, true), {rkTypeStep, 4, 1, 1, 0, 0, 0},
      {"", "", "", "", "", "", ""});
  const uint8_t image[] = {1, 2, 3};
  // The bytes fill Ints[1] onwards, one per slot, and Ints[5] tells how many count. With three
  // bytes Ints[4] stays 0, and only the count 3 tells that 0 from a real fourth byte.
  add("array bytes", MakeUlbConstBytes(image), {rkConstData, 1, 2, 3, 0, 3, 0}, {"", "", "", "", "", "", ""});
  // The bytes are stored lowest first: 2 + 1 * 256 = 258, the number in the text. Unlike array
  // bytes, a simple value leaves the count in Ints[5] at 0.
  add("simple value", MakeUlbConstValue("k", "258", {2, 1, 0, 0}), {rkConstData, 2, 1, 0, 0, 0, 0},
      {"k", "258", "", "", "", "", ""});
  add("rom constant", MakeUlbRomConstant("tbl", "prog.apas", "_tbl", 21), {rkConstData, 0, 0, 0, 0, 0, 21},
      {"tbl", "prog.apas", "_tbl", "", "", "", ""});
  add("call edge",
      MakeUlbCallEdge({.resultType = rtWord, .position = 3, .caller = "main", .callerFile = "prog.apas",
                       .callee = "tick", .calleeFile = "prog.apas"}),
      {rkCallEdge, rtWord, 3, 0, 0, 0, 0}, {"main", "prog.apas", "tick", "prog.apas", "", "", ""});
  // With no callee given, the maker writes the marker "nil" to Strs[2], which HasCallee() looks
  // for, and leaves the callee's file empty.
  add("leaf edge", MakeUlbCallEdge({.org = 14, .caller = "isr", .callerFile = "prog.apas"}),
      {rkCallEdge, 0, 0, 0, 0, 0, 14}, {"isr", "prog.apas", "nil", "", "", "", ""});
  add("record type", MakeUlbRecordType("TPoint", 2, 77, true), {rkRecordType, 2, 77, 1, 0, 0, 0},
      {"TPoint", "", "", "", "", "", ""});
  add("record field", MakeUlbRecordField(), {rkRecordField, 0, 0, 0, 0, 0, 0}, {"", "", "", "", "", "", ""});
  add("enum value", MakeUlbEnumValue("red", 2, rtByte), {rkEnumValue, 2, rtByte, 0, 0, 0, 0},
      {"red", "", "", "", "", "", ""});
  // Strs[4] is skipped: the owner is in Strs[3], the pointee in Strs[5] and the local name in
  // Strs[6].
  add("debug local",
      MakeUlbDebugVariable({.typeCode = 3, .size = 2, .scopeStart = 14, .scopeEnd = 18, .frameOffset = 3,
                            .address = -1, .displayName = "x", .fileName = "prog.apas", .asmName = "prog_sub_x",
                            .owner = "sub", .pointee = "A", .localName = "x"}),
      {rkDebugVariable, 3, 2, 14, 18, 3, -1}, {"x", "prog.apas", "prog_sub_x", "sub", "", "A", "x"});
  add("memory summary", MakeUlbMemorySummary(0x120, 0x35F, 24, 4096), {rkMemorySummary, 0x120, 0x35F, 24, 4096, 0, 0},
      {"", "", "", "", "", "", ""});
  // The text is a constant that the maker supplies itself; the caller gives only the two numbers.
  add("stack info", MakeUlbStackInfo(0x45F, true), {rkStackInfo, 0x45F, 1, 0, 0, 0, 0},
      {"STACK INFO", "", "", "", "", "", ""});
  return c;
}

TEST(UlbRecords, MakersFillTheSlotsOfTheirKind) {
  for (const LayoutCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.rec->Id, 0);
    // Unused slots are compared too, so a maker that writes a stray value outside its kind's slots
    // fails.
    for (std::size_t k = 0; k < 7; ++k) {
      EXPECT_EQ(c.rec->Ints[k], c.ints[k]) << "Ints[" << k << "]";
      EXPECT_EQ(c.rec->Strs[k], c.strs[k]) << "Strs[" << k << "]";
    }
  }
}

// Each view over a record laid out by hand: the names answer the slots the writers fill.
TEST(UlbRecords, ViewsReadTheSlotsByName) {
  TULBStructure r(rkInstruction);
  r.Ints = {rkInstruction, 33, 6, 0, 0, 2, 10};
  r.Strs = {"prog_sub", "R1", "", "", "1", "D003", "0121"};
  const TULBStructure& cr = r;
  // The template argument is deduced from the const reference, which gives the read-only form of
  // the view.
  const UlbInstruction in(cr);
  EXPECT_EQ(in.Kind(), rkInstruction);
  EXPECT_EQ(in.Number(), 33);
  EXPECT_EQ(in.Line(), 6);
  EXPECT_EQ(in.FileIndex(), 2);
  EXPECT_EQ(in.Address(), 10);
  EXPECT_EQ(in.Op1(), "prog_sub");
  EXPECT_EQ(in.Op2(), "R1");
  // Strs[2] and Strs[3] have no name in this view, so the encoded mark, the word and the second
  // word come from Strs[4] to Strs[6].
  EXPECT_EQ(in.Encoded(), "1");
  EXPECT_EQ(in.Word(), "D003");
  EXPECT_EQ(in.Word2(), "0121");

  TULBStructure sym(rkVariable);
  sym.Ints = {rkVariable, rtInteger, 0x00090002, 3, 12, 1, 0x64};
  sym.Strs = {"_g", "lcd.apas", "_g", "0", "VLTL", "1", "g"};
  // The view refers to the record and holds no copy: the changes made to sym.Strs further down are
  // seen through this same s.
  const UlbSymbol s(std::as_const(sym));
  EXPECT_EQ(s.TypeCode(), rtInteger);
  EXPECT_EQ(s.Position(), 0x00090002);
  EXPECT_EQ(s.Owner(), 3);
  EXPECT_EQ(s.Scope(), 12);
  EXPECT_TRUE(s.IsGlobal());
  EXPECT_FALSE(s.IsLocal());
  EXPECT_FALSE(s.IsParameter());
  EXPECT_EQ(s.FileIndex(), 1);
  EXPECT_EQ(s.Address(), 0x64);
  // Address and ConstantSize are two names for Ints[6], so both answer 0x64.
  EXPECT_EQ(s.ConstantSize(), 0x64);
  EXPECT_EQ(s.DisplayName(), "_g");
  EXPECT_EQ(s.FileName(), "lcd.apas");
  EXPECT_EQ(s.AsmName(), "_g");
  EXPECT_EQ(s.ParamPosition(), "0");
  EXPECT_TRUE(s.Volatile());
  EXPECT_FALSE(s.ByReference());
  EXPECT_EQ(s.PrivateName(), "g");

  // Only the exact marks count: a damaged file's "VLTLx" or "00" is neither.
  sym.Strs[4] = "VLTLx";
  sym.Strs[5] = "00";
  EXPECT_FALSE(s.Volatile());
  EXPECT_FALSE(s.ByReference());

  // Name() drops one closing colon if there is one and accepts a text without it; a lone colon
  // gives an empty name.
  TULBStructure label(rkLabel);
  label.Strs[0] = "L1:";
  EXPECT_EQ(UlbLabel(label).Name(), "L1");
  label.Strs[0] = "L1";
  EXPECT_EQ(UlbLabel(label).Name(), "L1");
  label.Strs[0] = ":";
  EXPECT_EQ(UlbLabel(label).Name(), "");

  TULBStructure edge(rkCallEdge);
  edge.Strs[2] = "nil";
  EXPECT_FALSE(UlbCallEdge(edge).HasCallee());
  edge.Strs[2] = "Nil";  // the marker is exact, as it was written
  EXPECT_TRUE(UlbCallEdge(edge).HasCallee());

  TULBStructure dv(rkDebugVariable);
  // The pointee text doubles as the by-reference mark: "A" means by reference, and another text
  // such as "2" is returned by Pointee() as it stands.
  dv.Strs[5] = "A";
  EXPECT_TRUE(UlbDebugVariable(dv).ByReference());
  dv.Strs[5] = "2";
  EXPECT_FALSE(UlbDebugVariable(dv).ByReference());
  EXPECT_EQ(UlbDebugVariable(dv).Pointee(), "2");
}

// A view of a mutable record writes the slots; the setters of one kind leave the others'.
TEST(UlbRecords, ViewsWriteOnlyTheirSlot) {
  TULBStructure r(rkTypeStep);
  // The view itself may be const and still write, because the setters change the record it refers
  // to; only a const record type removes them.
  const UlbTypeStep step(r);
  step.SetSize(8);
  step.SetCount(4);
  // Bounds -2 to 1 match the count: 1 - (-2) + 1 = 4. The negative bound also shows that the slot
  // keeps its sign.
  step.SetLowBound(-2);
  step.SetHighBound(1);
  step.SetTypeName("TArr");
  EXPECT_EQ(r.Ints, (std::array<int32_t, 7>{rkTypeStep, 8, 4, -2, 1, 0, 0}));
  EXPECT_EQ(r.Strs[0], "TArr");
  // The names that share a slot in the record and pointer steps.
  EXPECT_EQ(step.RecordTypeId(), 4);
  EXPECT_EQ(step.ProgramMemory(), 4);
  EXPECT_EQ(step.TargetKind(), -2);

  TULBStructure c(rkConstData);
  const UlbConstData d(c);
  // Byte k goes to Ints[k + 1], since slot 0 holds the kind. The values 10 to 13 end at Ints[4],
  // and the count in Ints[5] must stay untouched.
  for (std::size_t k = 0; k < UlbConstData<TULBStructure>::kBytes; ++k) d.SetByte(k, static_cast<int32_t>(10 + k));
  EXPECT_EQ(c.Ints, (std::array<int32_t, 7>{rkConstData, 10, 11, 12, 13, 0, 0}));

  // Text set from a view of another record's text is copied, not aliased.
  TULBStructure a(rkLabel), b(rkLabel);
  a.Strs[0] = "Lx:";
  UlbLabel(b).SetText(UlbLabel(a).Text());
  a.Strs[0] = "changed";
  EXPECT_EQ(b.Strs[0], "Lx:");
}

// A view of a const record has no setters.
template <class V>
concept CanSetAddress = requires(const V& v) { v.SetAddress(1); };
// Keeps the two refusals below meaningful: if the setter were renamed, the concept would be false
// for every view and they would pass without testing anything.
static_assert(CanSetAddress<UlbInstruction<TULBStructure>>);
static_assert(!CanSetAddress<UlbInstruction<const TULBStructure>>);
static_assert(!CanSetAddress<UlbSymbol<const TULBStructure>>);

TEST(UlbRecords, MadeRecordsSurviveTheFile) {
  TULBFile out;
  // Moves the records out of this temporary table, which is why the expected values come from a
  // second call to Cases(). Order matters, as records are compared by index after loading.
  for (LayoutCase& c : Cases()) out.Add(std::move(c.rec));
  TULBFile in;
  ASSERT_EQ(in.LoadFromBuffer(out.SaveToBuffer()), 0);
  const std::vector<LayoutCase> expected = Cases();
  ASSERT_EQ(in.Count(), expected.size());
  for (std::size_t i = 0; i < in.Count(); ++i) {
    SCOPED_TRACE(expected[i].what);
    EXPECT_EQ(in[i].Ints, expected[i].ints);
    EXPECT_EQ(in[i].Strs, expected[i].strs);
  }
}

}  // namespace
