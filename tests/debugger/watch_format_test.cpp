// Value texts, addresses, expansion and in-place edits of the watch window, without widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "WatchFormat.h"
#include "unAVRSimulator.h"
#include "unBinaryText.h"
#include "unIntermObj.h"

namespace {

// Builds a watch without scope, type or pointer flags; a test sets those itself. SizeClass follows
// from the size by halving, so sizes 1, 2 and 4 give 0, 1 and 2. Code that changes Size later has
// to change SizeClass with it.
TWatchClass Var(int address, int size, uint8_t rep, bool isSigned = false) {
  TWatchClass w;
  w.Address = address;
  w.DisplayAddress = address;
  w.Size = static_cast<uint8_t>(size);
  w.SizeClass = static_cast<uint8_t>(size / 2);
  w.Representation = rep;
  w.Signed = isSigned;
  return w;
}

// Stores the bytes at rising addresses, so callers list a value low byte first: 0x1234 is {0x34,
// 0x12}. It writes Data directly and sets no change mark; tests that need a mark set Changed
// themselves.
void Put(TAbstractDebuger& sim, int address, std::initializer_list<int> bytes) {
  for (int b : bytes) sim.Data[size_t(address++)] = uint8_t(b);
}

// The closing zero matters when a shorter text is put over a longer one, because the old
// characters behind it stay in memory.
void PutText(TAbstractDebuger& sim, int address, const std::string& s) {
  for (char c : s) sim.Data[size_t(address++)] = uint8_t(c);
  sim.Data[size_t(address)] = 0;
}

}  // namespace

TEST(WatchValue, TextsOfEveryRepresentationAndSize) {
  TAVRSimulator sim;
  struct Case {
    // The arrays behind these lists live as long as the table only because they are initialized in
    // place. Copies of a Case that outlive the table would point at dead bytes.
    std::initializer_list<int> bytes;
    // Given separately from the bytes, because some rows make the two differ on purpose: a size of
    // 0 with one byte stored, or a float of size 1 with four.
    int size;
    uint8_t rep;
    bool isSigned;
    // Compared exactly, blanks included: a nonzero binary text ends with a space after its last
    // group, while the zero text does not.
    const char* text;
  } cases[] = {
      {{0x80}, 1, wrDec, true, "-128"},
      {{0x80}, 1, wrDec, false, "128"},
      {{0x00, 0x80}, 2, wrDec, true, "-32768"},
      {{0x00, 0x00, 0x00, 0x80}, 4, wrDec, true, "-2147483648"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4, wrDec, false, "4294967295"},
      {{0x78, 0x56, 0x34, 0x12}, 4, wrHex, false, "0x1234 5678"},
      {{0x0A}, 1, wrHex, false, "0x0A"},
      {{0x34, 0x12}, 2, wrHex, false, "0x1234"},
      {{0x05}, 1, wrBin, false, "0b0000 0101 "},
      {{0x00}, 1, wrBin, false, "0b0000 0000"},
      {{0x00, 0x00, 0x00, 0x80}, 4, wrBin, false, "0b1000 0000 0000 0000 0000 0000 0000 0000 "},
      {{0x00, 0x00, 0xC0, 0x3F}, 4, wrFloat, false, "1.500000E+000"},
      {{0x00, 0x00, 0xC0, 0x7F}, 4, wrFloat, false, "NAN"},
      {{0x00, 0x00, 0x80, 0x7F}, 4, wrFloat, false, "INF"},
      {{0x00, 0x00, 0x80, 0xFF}, 4, wrFloat, false, "-INF"},
      {{0x00, 0x00, 0x00, 0x00}, 1, wrFloat, false, "0.000000E+000"},
      {{0x66, 0xE6, 0xF6, 0x42}, 4, wrFloat, false, "1.234500E+002"},
      {{0x00}, 0, wrDec, true, ""},  // no signed text without a size
      {{0x00}, 0, wrDec, false, "0"},
  };
  for (const Case& c : cases) {
    // All rows share address 0x100 and differ in length, so bytes left by a longer row must not
    // reach the next one.
    sim.Data.fill(0);
    Put(sim, 0x100, c.bytes);
    TWatchClass w = Var(0x100, c.size, c.rep, c.isSigned);
    EXPECT_EQ(FormatWatchValue(w, sim), c.text) << c.text;
  }
}

TEST(WatchValue, CharTextsStopAtThirtyCharacters) {
  TAVRSimulator sim;
  TWatchClass w = Var(0x200, 1, wrChar);
  PutText(sim, 0x200, std::string(40, 'a'));
  EXPECT_EQ(FormatWatchValue(w, sim), "'" + std::string(30, 'a') + "...'");
  // The boundary case: the terminator stands right behind the thirtieth character, at 0x21E, and
  // the text still gets its dots.
  PutText(sim, 0x200, std::string(30, 'b'));
  EXPECT_EQ(FormatWatchValue(w, sim), "'" + std::string(30, 'b') + "...'");
  // Only the zero at 0x200 is new; the old characters from 0x201 on remain, so an empty result
  // shows that reading stops at the first zero.
  PutText(sim, 0x200, "");
  EXPECT_EQ(FormatWatchValue(w, sim), "''");
  // Bytes above 127 are Windows-1252 characters; the window shows them through this.
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
}

// The two bytes at 0x60 give the address 0x0100, low byte first. The target's size then decides
// how much is read there: 0x2A, 0x112A or 0x3322112A, the last without the blank that a plain
// four-byte hex value has.
TEST(WatchValue, PointerShowsAddressAndTarget) {
  TAVRSimulator sim;
  Put(sim, 0x60, {0x00, 0x01});
  Put(sim, 0x100, {0x2A, 0x11, 0x22, 0x33});
  TWatchClass p = Var(0x60, 1, wrPointer);  // Size describes the target
  p.IsPointer = true;
  EXPECT_EQ(FormatWatchValue(p, sim), "0x0100[0x2A]");
  p.Size = 2;
  p.SizeClass = 1;
  EXPECT_EQ(FormatWatchValue(p, sim), "0x0100[0x112A]");
  p.Size = 4;
  p.SizeClass = 2;
  EXPECT_EQ(FormatWatchValue(p, sim), "0x0100[0x3322112A]");
}

TEST(WatchValue, ByReferenceReadsTheWholeValueItRefersTo) {
  TAVRSimulator sim;
  Put(sim, 0x70, {0x00, 0x02});                 // the parameter holds 0x0200
  Put(sim, 0x200, {0x78, 0x56, 0x34, 0x12});
  // The size 4 is that of the value at 0x0200; the parameter itself takes only the two bytes at
  // 0x70 and 0x71.
  TWatchClass w = Var(0x70, 4, wrHex);
  w.ByReference = true;
  EXPECT_EQ(FormatWatchValue(w, sim), "0x1234 5678");
  w.Representation = wrDec;
  EXPECT_EQ(FormatWatchValue(w, sim), "305419896");
  // The red mark tests the parameter's own bytes, not its target's.
  sim.Changed[0x200] = 1;
  EXPECT_FALSE(WatchValueChanged(w, sim));
  // This is the high byte of the stored address, so the mark test has to cover both bytes of the
  // parameter.
  sim.Changed[0x71] = 1;
  EXPECT_TRUE(WatchValueChanged(w, sim));
}

TEST(WatchValue, LocalsInAndOutOfScope) {
  TAVRSimulator sim;
  // An address of -1 makes the watch frame-relative: its place is Y plus Offset, here 0x0400 + 3 =
  // 0x0403, and it can be read only while PC is in scope.
  TWatchClass w = Var(-1, 1, wrHex);
  w.DisplayAddress = -1;
  w.ScopeStart = 10;
  w.ScopeEnd = 20;
  w.Offset = 3;
  Put(sim, 28, {0x00, 0x04});  // Y = 0x0400
  Put(sim, 0x403, {0x5A});
  sim.Changed[0x403] = 1;
  // One before ScopeStart. The frame pointer, the value and its change mark are already in place,
  // so the scope test alone causes the results below.
  sim.PC = 9;
  EXPECT_EQ(FormatWatchValue(w, sim), "Inaccessible");
  EXPECT_EQ(WatchAddressText(w, sim), "Inaccessible");
  EXPECT_FALSE(WatchValueChanged(w, sim));
  // The largest int puts inaccessible rows behind every real address in an ascending sort.
  EXPECT_EQ(WatchAddressSortKey(WatchAddressText(w, sim)), 2147483647);
  // Never written outside its scope.
  EXPECT_FALSE(ApplyWatchText(w, sim, "0x11").Written);
  EXPECT_EQ(sim.Data[0x403], 0x5A);
  sim.PC = 15;
  EXPECT_EQ(FormatWatchValue(w, sim), "0x5A");
  EXPECT_EQ(WatchAddressText(w, sim), "0x0403");
  EXPECT_TRUE(WatchValueChanged(w, sim));
  EXPECT_EQ(WatchAddressSortKey("0x0403"), 0x403);

  TWatchClass g = Var(0x1234, 1, wrHex);
  EXPECT_EQ(WatchAddressText(g, sim), "0x1234");
  TWatchClass low = Var(0x60, 1, wrHex);
  EXPECT_EQ(WatchAddressText(low, sim), "0x0060");
}

TEST(WatchValue, NumberTexts) {
  EXPECT_EQ(GroupedCount(16000), "16,000");
  EXPECT_EQ(GroupedCount(0), "0");
  EXPECT_EQ(GroupedCount(999), "999");
  EXPECT_EQ(GroupedCount(1234567), "1,234,567");
  // The value is -2^32, which does not fit 32 bits, so the count must be taken as a 64-bit number.
  EXPECT_EQ(GroupedCount(-4294967296), "-4,294,967,296");
  EXPECT_EQ(MicrosecondsText(1000), "1000.00 us");
  // The unit changes only above 1000: exactly 1000 stays in microseconds, and 1000.0625 becomes
  // 1.0000625 ms, shown as 1.00.
  EXPECT_EQ(MicrosecondsText(1000.0625), "1.00 ms");
  EXPECT_EQ(MicrosecondsText(0.5), "0.50 us");
  // A single this small has lost precision: the nearest value it can hold is about 9.999946E-41,
  // and the text shows that value instead of a rounded 1E-40.
  EXPECT_EQ(SingleText(1e-40f), "9.999946E-041");
  EXPECT_EQ(SingleText(-2.5e20f), "-2.500000E+020");
}

TEST(BinaryTextCases, GroupedBinAndBinaryReading) {
  EXPECT_EQ(IntToGroupedBin(5, 8), "0000 0101 ");
  EXPECT_EQ(IntToGroupedBin(0, 12), "");
  const std::string all = IntToGroupedBin(-1, 32);
  // The width pads but does not cut: -1 is widened with its sign to 64 bits and keeps all its
  // ones, although 32 digits were asked for.
  EXPECT_EQ(std::count(all.begin(), all.end(), '1'), 64);
  EXPECT_EQ(BinToInt64("101"), 5);
  EXPECT_EQ(BinToInt64(""), 0);
  try {
    BinToInt64("0b101");
    // Without this line the test would pass silently if nothing were thrown.
    FAIL();
  } catch (const EInvalidBinaryNumber& e) {
    // The reader takes bare digits and puts its own "0b" in front of the message, hence the double
    // prefix when the caller leaves one on.
    EXPECT_STREQ(e.what(), "Not a valid binary number: 0b0b101");
  }
}

// ---- Expansion ----

namespace {

// Type trees as the debug-file reader builds them: a variable object whose Child is the
// element type (array) or the record type with its members.
struct Types {
  // Owns every object of the trees. The raw pointers handed out stay valid while the vector grows,
  // since only the unique_ptrs move, but they end with this Types, so it must outlive the watches
  // that use them.
  std::vector<std::unique_ptr<TIntermObj>> objs;
  TIntermObj* Make(int code, int size, const std::string& name = "", int align = 1) {
    objs.push_back(std::make_unique<TIntermObj>());
    TIntermObj* o = objs.back().get();
    o->TypeCode = code;
    o->Size = size;
    o->DisplayName = name;
    o->Alignment = static_cast<uint8_t>(align);
    return o;
  }
  // record { a: byte; b: word (alignment 2) }
  TIntermObj* Record(const std::string& name = "r") {
    // Size 4 is one byte for a, one alignment byte and two bytes for b.
    TIntermObj* var = Make(otRecord, 4, name);
    TIntermObj* type = Make(otRecord, 4);
    type->Members = {Make(otByte, 1, "a", 1), Make(otWord, 2, "b", 2)};
    var->Child = type;
    return var;
  }
};

// Comparing the whole list checks count and order at once, so the tests assert it before they
// index into Children.
std::vector<std::string> Names(const TWatchNode& n) {
  std::vector<std::string> out;
  for (auto& c : n.Children) out.push_back(c->Watch->Name);
  return out;
}

}  // namespace

TEST(WatchExpansion, RecordMembersAlignAndArraysOfRecordsNest) {
  TAVRSimulator sim;
  Types t;
  TWatchClass rec = Var(0x100, 4, wrHex);
  rec.TypeInfo = t.Record();
  auto node = MakeWatchNode(&rec);
  ASSERT_EQ(Names(*node), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(node->Children[0]->Watch->Address, 0x100);
  EXPECT_EQ(node->Children[1]->Watch->Address, 0x102);  // raised from the odd 0x101
  EXPECT_EQ(node->Children[0]->Watch->Representation, wrHex);
  EXPECT_EQ(FormatWatchValue(rec, sim), "{...}");

  // array[0..2] of record, at an even address: the second member of each element starts
  // after the alignment byte.
  TIntermObj* arr = t.Make(otArray, 12, "list");
  // Three elements in 12 bytes give a step of 4: [1] starts at 0x204 and [2] at 0x208.
  arr->Dimensions = {3};
  arr->Child = t.Record("");
  TWatchClass list = Var(0x200, 12, wrDec, true);
  list.TypeInfo = arr;
  auto ln = MakeWatchNode(&list);
  ASSERT_EQ(Names(*ln), (std::vector<std::string>{"[0]", "[1]", "[2]"}));
  EXPECT_EQ(ln->Children[1]->Watch->Address, 0x204);
  EXPECT_EQ(ln->Children[1]->Watch->Representation, wrDec);  // elements copy the parent's
  EXPECT_TRUE(ln->Children[1]->Watch->Signed);
  ASSERT_EQ(Names(*ln->Children[2]), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ln->Children[2]->Children[0]->Watch->Address, 0x208);
  EXPECT_EQ(ln->Children[2]->Children[1]->Watch->Address, 0x20A);  // 0x209 is odd
  EXPECT_FALSE(IsScalarArray(arr));

  // 7 is a, 0 is the alignment byte that must not show, and 0x34, 0x12 are b. The hint gives the
  // members in hex although the list itself is wrDec.
  Put(sim, 0x208, {7, 0, 0x34, 0x12});
  EXPECT_EQ(StructuredValueText(*ln->Children[2], sim), "{ 0x07, 0x1234 }");
}

TEST(WatchExpansion, OtherStructuredMembersOverlapAndLocalsStayFrameRelative) {
  TAVRSimulator sim;
  Types t;
  TIntermObj* var = t.Make(otStructured, 2, "u");
  TIntermObj* type = t.Make(otStructured, 2);
  type->Members = {t.Make(otByte, 1, "lo"), t.Make(otWord, 2, "w", 2)};
  var->Child = type;
  // The odd address is deliberate: if the members were aligned, w would move to 0x302.
  TWatchClass u = Var(0x301, 2, wrHex);
  u.TypeInfo = var;
  auto n = MakeWatchNode(&u);
  ASSERT_EQ(n->Children.size(), 2u);
  EXPECT_EQ(n->Children[0]->Watch->Address, 0x301);
  EXPECT_EQ(n->Children[1]->Watch->Address, 0x301);  // no growth, no alignment

  // A local record: members by frame offset, with the parent's scope.
  TWatchClass loc = Var(-1, 4, wrHex);
  loc.TypeInfo = t.Record("lr");
  loc.Offset = 2;
  loc.ScopeStart = 5;
  loc.ScopeEnd = 9;
  auto ln = MakeWatchNode(&loc);
  ASSERT_EQ(ln->Children.size(), 2u);
  const TWatchClass& b = *ln->Children[1]->Watch;
  EXPECT_EQ(b.Address, -1);
  EXPECT_EQ(b.DisplayAddress, -1);
  EXPECT_EQ(b.Offset, 4);  // 2 + one byte is odd: raised to 4
  EXPECT_EQ(b.ScopeStart, 5);
  EXPECT_EQ(b.ScopeEnd, 9);
  sim.PC = 4;
  EXPECT_EQ(FormatWatchValue(b, sim), "Inaccessible");
  EXPECT_FALSE(ApplyWatchText(b, sim, "0x1234").Written);
  sim.PC = 6;
  // Y becomes 0x0500, and b's offset 4 gives 0x0504.
  Put(sim, 28, {0x00, 0x05});
  EXPECT_EQ(WatchAddressText(b, sim), "0x0504");
}

TEST(WatchExpansion, DamagedCountsAndCharArraysHint) {
  TAVRSimulator sim;
  Types t;
  TIntermObj* arr = t.Make(otArray, 5, "s");
  arr->Dimensions = {5};
  arr->Child = t.Make(otByte, 1);
  EXPECT_TRUE(IsScalarArray(arr));
  TWatchClass s = Var(0x400, 5, wrChar);
  s.TypeInfo = arr;
  auto n = MakeWatchNode(&s);
  // Each element is read as a text from its own address: "ab", "b", then three empty ones.
  // Dropping quotes and commas leaves the separating blanks, which explains the four spaces before
  // the closing quote.
  PutText(sim, 0x400, "ab");
  // Each element's Char text, quotes and commas dropped, one pair of quotes around.
  EXPECT_EQ(StructuredValueText(*n, sim), "{' ab b    '}");

  TIntermObj* huge = t.Make(otArray, 0, "h");
  huge->Dimensions = {std::numeric_limits<int>::max()};
  huge->Child = t.Make(otByte, 1);
  TWatchClass h = Var(0x400, 0, wrHex);
  h.TypeInfo = huge;
  // The count from the type is limited by the size of data memory; otherwise this array would ask
  // for over two billion nodes.
  EXPECT_LE(MakeWatchNode(&h)->Children.size(), size_t(TAbstractDebuger::DataSize));
  TIntermObj* broken = t.Make(otRecord, 2, "x");  // record without its type
  h.TypeInfo = broken;
  EXPECT_TRUE(MakeWatchNode(&h)->Children.empty());
}

TEST(WatchHint, WrapsAfterCommaOrBrace) {
  EXPECT_EQ(WrapHintText("short", 50), "short");
  // A line may run past the width to reach its comma: "{ 0x01," has seven characters at width 5.
  // The blank after the comma starts the next line.
  EXPECT_EQ(WrapHintText("{ 0x01, 0x02, 0x03 }", 5), "{ 0x01,\r\n 0x02,\r\n 0x03\r\n }");
  // Without a comma or brace the text is cut at the width itself.
  EXPECT_EQ(WrapHintText("abcdefgh", 3), "abc\r\ndef\r\ngh");
}

// ---- Writing ----

TEST(WatchEdit, InPlaceTextsWriteTheValuesBytes) {
  TAVRSimulator sim;
  TWatchClass w = Var(0x100, 2, wrHex);
  EXPECT_TRUE(ApplyWatchText(w, sim, "0x1234").Written);
  EXPECT_EQ(sim.Data[0x100], 0x34);
  EXPECT_EQ(sim.Data[0x101], 0x12);
  EXPECT_TRUE(ApplyWatchText(w, sim, "0b1010").Written);
  EXPECT_EQ(sim.Data[0x100], 10);
  // The high byte is cleared too: a short number still fills the whole size of the value.
  EXPECT_EQ(sim.Data[0x101], 0);
  TWatchEditResult bad = ApplyWatchText(w, sim, "12a");
  EXPECT_FALSE(bad.Written);
  EXPECT_EQ(bad.Error, "Not a valid input number: 12a");
  EXPECT_EQ(ApplyWatchText(w, sim, "0b12").Error, "Not a valid binary number: 0b12");
  // "$" also means hex and blanks are ignored, so 0xFF00 is stored as 0x00, 0xFF.
  EXPECT_TRUE(ApplyWatchText(w, sim, "$FF 00").Written);
  EXPECT_EQ(sim.Data[0x101], 0xFF);
  EXPECT_TRUE(ApplyWatchText(w, sim, "-1").Written);
  EXPECT_EQ(sim.Data[0x100], 0xFF);
  // The shown text itself writes nothing.
  sim.ClearChangeMarks();
  sim.Data[0x100] = 0x12;
  EXPECT_FALSE(ApplyWatchText(w, sim, FormatWatchValue(w, sim)).Written);
  // A number that fits the value's bytes neither signed nor unsigned is refused whole.
  TWatchClass b = Var(0x110, 1, wrDec);
  // One byte takes -128 to 255, the signed and unsigned ranges together; 256 and -129 are the
  // first numbers outside.
  for (const char* text : {"256", "-129", "0x1FF", "0b100000000"}) {
    TWatchEditResult r = ApplyWatchText(b, sim, text);
    EXPECT_FALSE(r.Written) << text;
    EXPECT_EQ(r.Error, std::string("Not a valid input number: ") + text);
  }
  EXPECT_TRUE(ApplyWatchText(b, sim, "-128").Written);
  EXPECT_EQ(sim.Data[0x110], 0x80);
  EXPECT_TRUE(ApplyWatchText(b, sim, "255").Written);
  // The neighbouring byte is still zero, so a one-byte value writes one byte only.
  EXPECT_EQ(sim.Data[0x111], 0);
}

TEST(WatchEdit, PointerWritesItsTwoBytesAndByReferenceItsTarget) {
  TAVRSimulator sim;
  TWatchClass p = Var(0x60, 4, wrPointer);  // points to a four-byte value
  p.IsPointer = true;
  Put(sim, 0x60, {0x00, 0x01, 0x77, 0x77});
  EXPECT_TRUE(ApplyWatchText(p, sim, "0x0200").Written);
  EXPECT_EQ(sim.Data[0x60], 0x00);
  EXPECT_EQ(sim.Data[0x61], 0x02);
  EXPECT_EQ(sim.Data[0x62], 0x77);  // the bytes after the pointer are untouched
  // The limit is the pointer's own two bytes, not the four of its target, which could hold this
  // number.
  EXPECT_EQ(ApplyWatchText(p, sim, "0x10000").Error, "Not a valid input number: 0x10000");

  TWatchClass r = Var(0x70, 2, wrHex);
  r.ByReference = true;
  Put(sim, 0x70, {0x00, 0x03});
  EXPECT_TRUE(ApplyWatchText(r, sim, "0xBEEF").Written);
  EXPECT_EQ(sim.Data[0x300], 0xEF);
  EXPECT_EQ(sim.Data[0x301], 0xBE);
  // The address in the parameter is intact; a write to the parameter itself would have left 0xEF
  // here.
  EXPECT_EQ(sim.Data[0x70], 0x00);
}

TEST(WatchEdit, FloatValuesTakeDecimalFractions) {
  TAVRSimulator sim;
  TWatchClass f = Var(0x100, 4, wrFloat);
  EXPECT_TRUE(ApplyWatchText(f, sim, "1.5").Written);
  EXPECT_EQ(FormatWatchValue(f, sim), "1.500000E+000");
  // Far above the largest single, about 3.4E38, so it is refused instead of being stored as
  // infinity.
  EXPECT_FALSE(ApplyWatchText(f, sim, "1e99").Written);
  TWatchClass b = Var(0x100, 1, wrFloat);
  // The float representation alone is not enough: a one-byte value has no room for a single, and
  // the fraction is refused.
  EXPECT_FALSE(ApplyWatchText(b, sim, "2.5").Written);
}

TEST(WatchHint, HoverFindsLocalsGlobalsAndUnitGlobals) {
  TAVRSimulator sim;
  auto add = [&](const std::string& name, int address, int start, int end) {
    auto w = std::make_unique<TWatchClass>();
    *w = Var(address, 1, wrHex);
    w->Name = name;
    w->DecoratedName = name;
    w->ScopeStart = start;
    w->ScopeEnd = end;
    // The simulator's variable list takes ownership; the returned pointer is for comparing and for
    // later changes to the watch.
    return sim.Variables().Add(name, std::move(w));
  };
  TWatchClass* local = add("count", -1, 10, 20);
  local->Offset = 1;
  TWatchClass* global = add("count", 0x100, 0, 0);
  add("lcd_main_global_pos", 0x102, 0, 0);
  sim.Data[0x100] = 0x42;
  sim.Data[0x102] = 0x07;
  sim.PC = 30;
  // PC 30 is outside the local's scope 10 to 20, so the global of the same name is found, whatever
  // the letter case.
  EXPECT_EQ(FindHoverWatch(sim, "COUNT", "/p/main.apas"), global);
  EXPECT_EQ(HoverHintText(sim, "count", "main.apas"), "count = 0x42");
  sim.PC = 15;
  // In scope both watches match the name, and the local wins.
  EXPECT_EQ(FindHoverWatch(sim, "count", "main.apas"), local);
  // No watch is called "pos"; the file name supplies the unit, which leads to lcd_main_global_pos.
  // From main.apas the same word finds nothing and the hint stays empty.
  EXPECT_EQ(HoverHintText(sim, "pos", "/src/lcd.apas"), "pos = 0x07");
  EXPECT_EQ(HoverHintText(sim, "pos", "/src/main.apas"), "");
  EXPECT_EQ(HoverHintText(sim, "", "/src/lcd.apas"), "");
}
