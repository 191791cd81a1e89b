// The Edit Value dialog's texts and parsing, without widgets.
#include <gtest/gtest.h>

#include "EditValue.h"
#include "WatchFormat.h"
#include "unAVRSimulator.h"
#include "unIntermObj.h"

namespace {

// Builds a watch on data address 0x100 without a simulator or a debug file. SizeClass is size / 2,
// so 1, 2 and 4 bytes give classes 0, 1 and 2; other sizes have no meaning here.
TWatchClass Var(int size, bool isSigned, uint8_t rep = wrHex) {
  TWatchClass w;
  w.Address = 0x100;
  w.DisplayAddress = 0x100;
  w.Size = static_cast<uint8_t>(size);
  w.SizeClass = static_cast<uint8_t>(size / 2);
  w.Signed = isSigned;
  w.Representation = rep;
  return w;
}

}  // namespace

TEST(EditValue, ShowsTheValueInEachRepresentation) {
  TAVRSimulator sim;
  sim.Data[0x100] = 0x34;
  // The value is stored low byte first: 0x34 at 0x100 and 0x12 at 0x101 read as 0x1234, decimal
  // 4660. Hex and binary show it widened to 32 bits although the variable has two bytes.
  sim.Data[0x101] = 0x12;
  TWatchClass w = Var(2, false);
  TEditValueModel d;
  d.Open(&w, sim);
  EXPECT_EQ(d.Value, 0x1234);
  EXPECT_EQ(d.ShowValue(), "0000 1234");
  d.SetChoice(0);
  EXPECT_EQ(d.ShowValue(), "4660");
  d.SetChoice(2);
  EXPECT_EQ(d.ShowValue(), "0000 0000 0000 0000 0001 0010 0011 0100 ");
  EXPECT_FALSE(d.Signed);
  d.SetChoice(3);
  EXPECT_TRUE(d.Signed);  // Float ticks Signed
  // Float reads the integer as the bit pattern of a single. 0x1234 has a zero exponent field, so
  // it is the subnormal 4660 * 2^-149, about 6.53E-42, not 4660.0.
  EXPECT_EQ(d.ShowValue(), "6.530051E-042");

  // Size 1 describes the target here. The model must still read two bytes because the pointer
  // itself occupies 0x100 and 0x101; going by Size would give 0x34.
  TWatchClass p = Var(1, false, wrPointer);
  p.IsPointer = true;
  d.Open(&p, sim);
  EXPECT_EQ(d.Choice(), 4);  // Pointer opens as Char
  EXPECT_EQ(d.ShowValue(), "0");
  EXPECT_EQ(d.Value, 0x1234);  // a pointer's own two bytes

  TIntermObj type;
  type.TypeCode = otRecord;
  TWatchClass r = Var(4, false);
  // A record has no single number to edit, so its field shows a fixed text and is read-only.
  // Parsing that text back must succeed, so that OK can still change the representation.
  r.TypeInfo = &type;
  d.Open(&r, sim);
  EXPECT_EQ(d.ShowValue(), "{...}");
  EXPECT_TRUE(d.ReadOnly());
  d.SetChoice(0);
  EXPECT_EQ(d.ParseValue("{...}"), "");
  EXPECT_EQ(d.ResultRepresentation, 0);
}

TEST(EditValue, ParsesEachRepresentationWithItsMessage) {
  // Choices 0 to 4 are decimal, hexadecimal, binary, float and Char. Spaces are dropped ("1 2"
  // gives 12) and the range follows the size, so 256 fails for one byte. Decimal 4294967295 stays
  // positive, while hex FFFF FFFF, the same 32 bits, becomes -1. Float needs four bytes, and Char
  // ignores what was typed.
  struct Case {
    int choice;
    bool isSigned;
    int size;
    const char* text;
    int64_t value;     // expected Value on success
    const char* error;  // "" for success
  } cases[] = {
      {0, true, 4, "-5", -5, ""},
      {0, false, 4, "-5", -5, ""},
      {0, true, 4, "-2147483648", -2147483648LL, ""},
      {0, true, 4, "4294967295", 4294967295LL, ""},
      {0, true, 4, "4294967296", 0, "4294967296 is not a valid decimal number."},
      {0, false, 1, "256", 0, "256 is not a valid decimal number."},
      {0, false, 1, "1 2", 12, ""},
      {0, false, 4, "x", 0, "x is not a valid decimal number."},
      {1, false, 4, "1F", 31, ""},
      {1, false, 4, "0X1F", 31, ""},
      {1, false, 4, "$1F", 31, ""},
      {1, false, 4, "FFFF FFFF", -1, ""},
      {1, false, 4, "1F2G", 0, "1F2G is not a valid hexadecimal number."},
      {1, false, 4, "1 0000 0000", 0, "1 0000 0000 is not a valid hexadecimal number."},
      {1, false, 1, "1FF", 0, "1FF is not a valid hexadecimal number."},
      {2, false, 4, "0000 0101", 5, ""},
      {2, false, 4, "0102", 0, "0102 is not a valid binary number."},
      {2, false, 4, "1000000000000000000000000000000000000000000000000000000000000000", 0,
       "1000000000000000000000000000000000000000000000000000000000000000 is not a valid binary number."},
      {3, false, 4, "1.5", 0x3FC00000, ""},
      {3, false, 4, "-2", int32_t(0xC0000000), ""},
      {3, false, 4, "nan", 0x7FC00000, ""},
      {3, false, 4, "INF", 0x7F800000, ""},
      {3, false, 4, "-inf", int32_t(0xFF800000), ""},
      {3, false, 4, "1e39", 0, "1e39 is not a valid floating point number."},
      {3, false, 4, "1,5", 0, "1,5 is not a valid floating point number."},
      {3, false, 1, "1.5", 0, "1.5 is not a valid floating point number."},
      {4, false, 4, "whatever", 48, ""},
  };
  TAVRSimulator sim;
  for (const Case& c : cases) {
    TWatchClass w = Var(c.size, c.isSigned);
    TEditValueModel d;
    d.Open(&w, c.choice, 0, c.isSigned);
    // The model is opened with 0 and shown first, as the dialog does, so that each text is then
    // parsed as an edit of a displayed field.
    d.ShowValue();
    const std::string err = d.ParseValue(c.text);
    EXPECT_EQ(err, c.error) << c.text;
    if (err.empty()) {
      EXPECT_EQ(d.Value, c.value) << c.text;
      EXPECT_EQ(d.ResultRepresentation, c.choice) << c.text;
    } else {
      // A failed parse sets both results to -1. Value alone cannot signal failure, since FFFF FFFF
      // parses to -1 as well; the returned message or ResultRepresentation must be checked.
      EXPECT_EQ(d.Value, -1) << c.text;
      EXPECT_EQ(d.ResultRepresentation, -1) << c.text;
    }
  }
}

TEST(EditValue, UnchangedFieldKeepsTheValueExactly) {
  TAVRSimulator sim;
  // A single that seven digits cannot carry, and a negative four-byte value.
  const int64_t values[] = {0x3F9E0652, -5, 0x7FC00001, int64_t(0xFFFFFFFB)};
  // Char is left out because its parsed value does not depend on the text. The other choices lose
  // information when parsed afresh: "nan" gives 0x7FC00000 rather than 0x7FC00001, and -5 and
  // 0xFFFFFFFB share their low 32 bits. Text equal to what was shown must therefore keep the
  // opened value.
  for (int choice = 0; choice < 4; ++choice)
    for (int64_t v : values) {
      TWatchClass w = Var(4, true);
      TEditValueModel d;
      d.Open(&w, choice, v, true);
      const std::string shown = d.ShowValue();
      EXPECT_EQ(d.ParseValue(shown), "") << choice << " " << shown;
      EXPECT_EQ(d.Value, v) << choice << " " << shown;
      EXPECT_EQ(d.ResultRepresentation, choice);
    }
}

TEST(EditValue, CancelChangesNothingAndOkWrites) {
  TAVRSimulator sim;
  TWatchClass w = Var(2, false);
  auto node = MakeWatchNode(&w);
  // One model serves every call below, so Open has to clear the choice, value and cancelled state
  // left by the previous use.
  TEditValueModel d;
  // Opens the dialog on a node, chooses, types and presses OK (or Cancel).
  auto use = [&](TWatchNode& n, int choice, const std::string& text, bool ok = true) {
    d.Open(n.Watch, sim);
    d.SetChoice(choice);
    d.ShowValue();
    const std::string err = d.ParseValue(text);  // the field lost the focus, or OK
    if (!ok) d.Cancel();
    // Apply runs after Cancel too: the model itself carries the decision whether anything is
    // written. The cancelled 00AB below parses without error, yet memory and representation stay
    // as they were.
    ApplyEditValue(n, sim, d);
    return err;
  };
  EXPECT_EQ(use(*node, 1, "00AB", false), "");
  EXPECT_EQ(sim.Data[0x100], 0);
  EXPECT_EQ(w.Representation, wrHex);

  EXPECT_EQ(use(*node, 0, "4660"), "");
  EXPECT_EQ(sim.Data[0x100], 0x34);
  EXPECT_EQ(sim.Data[0x101], 0x12);
  // 4660 is 0x1234 and fills exactly two bytes; a write of the full 32-bit value would reach this
  // one.
  EXPECT_EQ(sim.Data[0x102], 0);
  EXPECT_EQ(w.Representation, wrDec);

  // Char changes the representation only.
  EXPECT_EQ(use(*node, 4, "0"), "");
  EXPECT_EQ(w.Representation, wrChar);
  EXPECT_EQ(sim.Data[0x100], 0x34);

  // A pointer writes its own two bytes, not its target's four.
  TWatchClass p = Var(4, false, wrPointer);
  p.IsPointer = true;
  // A marker just behind the pointer. Writing four bytes of 0x00000200, as Size 4 suggests, would
  // clear it.
  sim.Data[0x102] = 0x55;
  auto pn = MakeWatchNode(&p);
  EXPECT_EQ(use(*pn, 1, "0000 0200"), "");
  EXPECT_EQ(sim.Data[0x101], 0x02);
  EXPECT_EQ(sim.Data[0x102], 0x55);
  // 0x10000 needs 17 bits, so a pointer refuses it although a four-byte variable would take it.
  // The refused text leaves the 0x0200 written before in place.
  EXPECT_EQ(use(*pn, 1, "0001 0000"), "0001 0000 is not a valid hexadecimal number.");
  EXPECT_EQ(sim.Data[0x100], 0x00);
  EXPECT_EQ(sim.Data[0x101], 0x02);
}
