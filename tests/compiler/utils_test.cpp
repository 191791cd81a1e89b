// Instruction numbering, instruction text, assembler line splitting and real layouts.
#include "InstructionUtils.h"
#include "RealBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "utils_test_support.h"

namespace {

// Numbers between 1 and 136 that hold a slot in the instruction table but have no mnemonic of
// their own. There are 22 of them, and the table test requires an empty name for exactly these.
const std::set<int> kVariants = {72, 73, 74, 75, 76, 78, 79, 80, 81, 84, 85, 86, 87,
                                 88, 90, 91, 92, 93, 95, 96, 98, 99};

// Walks the whole number range and looks each name up again. Two numbers sharing one name would
// fail here, because the reverse lookup can return only one of them.
TEST(InstructionTable, EveryNamedNumberRoundTripsAndVariantsHaveNoName) {
  int named = 0;
  for (int n = 1; n <= 136; ++n) {
    std::string m(MnemonicOf(n));
    // Variants leave the loop early, so they are neither looked up by name nor counted in named.
    if (kVariants.count(n)) {
      EXPECT_TRUE(m.empty()) << n;
      continue;
    }
    ++named;
    ASSERT_FALSE(m.empty()) << n;
    EXPECT_EQ(MnemonicToOpcode(m), n) << m;
    std::string lower = m;
    // The cast matters because std::tolower has undefined behaviour for a negative char other than
    // EOF.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(MnemonicToOpcode(lower), n) << lower;
  }
  // 136 numbers less the 22 variants leaves 114 named instructions, so adding or removing a table
  // entry means changing this figure too.
  EXPECT_EQ(named, 114);
  // Fixed points of the numbering that the encoders and the simulator key on.
  const std::map<int, std::string> anchors = {
      {1, "ADD"},   {29, "RJMP"}, {32, "JMP"}, {36, "CALL"}, {47, "BRBS"}, {66, "BRID"},
      {67, "MOV"},  {70, "LDS"},  {71, "LD"},  {77, "LDD"},  {82, "STS"},  {83, "ST"},
      {89, "STD"},  {94, "LPM"},  {97, "ELPM"}, {100, "SPM"}, {101, "IN"}, {111, "BSET"},
      {117, "SEC"}, {132, "CLH"}, {133, "BREAK"}, {134, "NOP"}, {136, "WDR"}};
  for (const auto& [n, m] : anchors) EXPECT_EQ(MnemonicOf(n), m) << n;
  // Ties the ai constants to the same numbers as the table. Inserting an instruction in the middle
  // would shift them and break both checks.
  EXPECT_EQ(aiWDR, 136);
  EXPECT_EQ(aiLDD, 77);
}

// The lookup ignores case but otherwise needs an exact match: a trailing space is not trimmed, and
// a text that matches nothing gives 0, which is no instruction number.
TEST(InstructionTable, LookupsOfNonInstructions) {
  EXPECT_EQ(MnemonicToOpcode("ldd"), 77);
  EXPECT_EQ(MnemonicToOpcode("lds"), 70);
  EXPECT_EQ(MnemonicToOpcode("Ld"), 71);
  EXPECT_EQ(MnemonicToOpcode("nosuch"), 0);
  EXPECT_EQ(MnemonicToOpcode(""), 0);
  EXPECT_EQ(MnemonicToOpcode("ADD "), 0);
  // Covers a variant, zero, a negative number, the first number past the end and one far beyond
  // it.
  for (int n : {72, 0, -1, 137, 100000}) {
    std::string text = "keep";
    // For a number without a name the output string must stay as it was, so a caller sees its
    // earlier text and not an empty one. MnemonicOf reports the same case with an empty result.
    OpcodeToMnemonic(n, text);
    EXPECT_EQ(text, "keep") << n;
    EXPECT_TRUE(MnemonicOf(n).empty()) << n;
  }
  std::string text = "x";
  OpcodeToMnemonic(3, text);
  EXPECT_EQ(text, "ADIW");
}

TEST(InstructionTable, FamiliesAndWordCounts) {
  // The family is the named instruction a variant belongs to, and it is not simply the nearest
  // named number below: 78 and 80 map to 71 although 77 lies between, while 81 maps to 77. A named
  // instruction is its own family, and a number outside the table gives 0.
  const std::map<int, int> family = {{71, 71}, {72, 71}, {76, 71}, {77, 77}, {81, 77},
                                     {84, 83}, {88, 83}, {93, 89}, {95, 94}, {96, 94},
                                     {98, 97}, {99, 97}, {100, 100}, {1, 1}, {136, 136},
                                     {74, 71}, {78, 71}, {80, 71}, {90, 83}, {92, 83},
                                     {0, 0},   {137, 0}};
  for (const auto& [n, f] : family) EXPECT_EQ(InstructionFamily(n), f) << n;
  for (int n = 1; n <= 136; ++n) {  // every variant finds a named instruction of its own form
    const int f = InstructionFamily(n);
    // Stops before f is used as a table number, since a family of 0 would make the two lookups
    // below meaningless.
    ASSERT_GT(f, 0) << n;
    EXPECT_FALSE(MnemonicOf(f).empty()) << n;
    EXPECT_EQ(AvrInstructionOf(f).Form, AvrInstructionOf(n).Form) << n;
  }
  for (int n = 1; n <= 136; ++n) {
    // JMP, CALL, LDS and STS carry an address in a second 16-bit word; the other instructions fit
    // in one. Code that computes jump distances or addresses from word counts depends on this.
    int expected = (n == 32 || n == 36 || n == 70 || n == 82) ? 2 : 1;
    EXPECT_EQ(InstructionWords(n), expected) << n;
  }
  EXPECT_EQ(InstructionWords(0), 0);
  EXPECT_EQ(InstructionWords(137), 0);
}

// One assembler line per named instruction, with operands avr-as accepts, and the
// mnemonic avr-objdump prints back where the table's name is an alias it does not keep.
struct OracleLine {
  // Instruction number in the table, from which the mnemonic to assemble is taken.
  int number;
  // Operand text placed after the mnemonic. A branch target of .+0 means the following
  // instruction, so it needs no label and stays in range.
  const char* operands;
  const char* disassembled;  // nullptr: the table's mnemonic in lower case
};

// The order of entries is significant: the oracle test emits them in this order and pairs the i-th
// disassembled instruction with the i-th entry. Aliases name what the disassembler prints, for
// example BRBS with bit 1 tests the zero flag and comes back as breq.
const std::vector<OracleLine>& OracleLines() {
  static const std::vector<OracleLine> lines = {
      {1, "r1, r2", nullptr},    {2, "r1, r2", nullptr},    {3, "r24, 1", nullptr},
      {4, "r1, r2", nullptr},    {5, "r16, 1", nullptr},    {6, "r1, r2", nullptr},
      {7, "r16, 1", nullptr},    {8, "r24, 1", nullptr},    {9, "r1, r2", nullptr},
      {10, "r16, 1", nullptr},   {11, "r1, r2", nullptr},   {12, "r16, 1", nullptr},
      {13, "r1, r2", nullptr},   {14, "r1", nullptr},       {15, "r1", nullptr},
      {16, "r16, 1", "ori"},     {17, "r16, 1", "andi"},    {18, "r1", nullptr},
      {19, "r1", nullptr},       {20, "r1", "and"},         {21, "r1", "eor"},
      {22, "r16", "ldi"},        {23, "r1, r2", nullptr},   {24, "r16, r17", nullptr},
      {25, "r16, r17", nullptr}, {26, "r16, r17", nullptr}, {27, "r16, r17", nullptr},
      {28, "r16, r17", nullptr}, {29, ".+0", nullptr},      {30, "", nullptr},
      {31, "", nullptr},         {32, "0x100", nullptr},    {33, ".+0", nullptr},
      {34, "", nullptr},         {35, "", nullptr},         {36, "0x100", nullptr},
      {37, "", nullptr},         {38, "", nullptr},         {39, "r1, r2", nullptr},
      {40, "r1, r2", nullptr},   {41, "r1, r2", nullptr},   {42, "r16, 1", nullptr},
      {43, "r1, 1", nullptr},    {44, "r1, 1", nullptr},    {45, "0x10, 1", nullptr},
      {46, "0x10, 1", nullptr},  {47, "1, .+0", "breq"},    {48, "1, .+0", "brne"},
      {49, ".+0", nullptr},      {50, ".+0", nullptr},      {51, ".+0", nullptr},
      {52, ".+0", nullptr},      {53, ".+0", "brcc"},       {54, ".+0", "brcs"},
      {55, ".+0", nullptr},      {56, ".+0", nullptr},      {57, ".+0", nullptr},
      {58, ".+0", nullptr},      {59, ".+0", nullptr},      {60, ".+0", nullptr},
      {61, ".+0", nullptr},      {62, ".+0", nullptr},      {63, ".+0", nullptr},
      {64, ".+0", nullptr},      {65, ".+0", nullptr},      {66, ".+0", nullptr},
      {67, "r1, r2", nullptr},   {68, "r2, r4", nullptr},   {69, "r16, 1", nullptr},
      {70, "r16, 0x100", nullptr}, {71, "r1, X", nullptr},  {77, "r1, Y+1", nullptr},
      {82, "0x100, r1", nullptr}, {83, "X, r1", nullptr},   {89, "Y+1, r1", nullptr},
      {94, "", nullptr},         {97, "", nullptr},         {100, "", nullptr},
      {101, "r16, 0x10", nullptr}, {102, "0x10, r16", nullptr}, {103, "r1", nullptr},
      {104, "r1", nullptr},      {105, "r1", "add"},        {106, "r1", nullptr},
      {107, "r1", "adc"},        {108, "r1", nullptr},      {109, "r1", nullptr},
      {110, "r1", nullptr},      {111, "1", "sez"},         {112, "1", "clz"},
      {113, "0x10, 1", nullptr}, {114, "0x10, 1", nullptr}, {115, "r1, 1", nullptr},
      {116, "r1, 1", nullptr},   {117, "", nullptr},        {118, "", nullptr},
      {119, "", nullptr},        {120, "", nullptr},        {121, "", nullptr},
      {122, "", nullptr},        {123, "", nullptr},        {124, "", nullptr},
      {125, "", nullptr},        {126, "", nullptr},        {127, "", nullptr},
      {128, "", nullptr},        {129, "", nullptr},        {130, "", nullptr},
      {131, "", nullptr},        {132, "", nullptr},        {133, "", nullptr},
      {134, "", nullptr},        {135, "", nullptr},        {136, "", nullptr},
  };
  return lines;
}

// Assembles every named instruction with avr-as and reads avr-objdump's listing back: the
// mnemonic must be a real AVR mnemonic for that instruction, and its size must match the
// word count of the table.
TEST(InstructionTable, MnemonicsAndSizesAgreeWithBinutils) {
  if (!testsupport::HaveProgram("avr-as") || !testsupport::HaveProgram("avr-objdump"))
    GTEST_SKIP() << "binutils-avr not installed";
  // Holds the source and object file, so the commands below build their paths from it.
  testsupport::TempDir dir("utils_oracle");
  std::ofstream src(dir.path / "all.s");
  std::set<int> covered;
  for (const OracleLine& l : OracleLines()) {
    std::string m(MnemonicOf(l.number));
    for (char& c : m) c = char(std::tolower(static_cast<unsigned char>(c)));
    src << m << ' ' << l.operands << '\n';
    covered.insert(l.number);
  }
  // Flushes the source to disk before the assembler, a separate process, opens it.
  src.close();
  // Checks both directions: a named number must have an entry, and a variant must not have one.
  for (int n = 1; n <= 136; ++n)
    EXPECT_EQ(covered.count(n) == 1, !MnemonicOf(n).empty()) << "oracle table misses " << n;

  // The avr6 architecture accepts the long jumps and ELPM, which smaller AVR cores reject. Error
  // output is merged into the captured text so that a failure shows the assembler's message.
  std::string as = "avr-as -mmcu=avr6 -o '" + (dir.path / "all.o").string() + "' '" +
                   (dir.path / "all.s").string() + "' 2>&1";
  std::string asOut;
  ASSERT_EQ(testsupport::RunCommand(as, asOut), 0) << asOut;
  std::string dump;
  ASSERT_EQ(testsupport::RunCommand("avr-objdump -d '" + (dir.path / "all.o").string() + "'", dump), 0);

  // Lines look like "   4:\t00 91 00 01 \tlds\tr16, 0x0100".
  std::vector<std::pair<std::string, int>> seen;  // mnemonic, bytes
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    size_t t1 = line.find('\t');
    // Keeps only lines with an address and colon before the first tab. Headings such as the
    // section label have no tab and are dropped; a line without a colon is dropped as well,
    // because npos is greater than t1.
    if (t1 == std::string::npos || line.find(':') > t1) continue;
    size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    // The text between the two tabs is the encoded bytes. For the sample line it is "00 91 00 01
    // ", and reading it by whitespace gives 4 despite the trailing space.
    std::string bytes = line.substr(t1 + 1, t2 - t1 - 1);
    int count = 0;
    std::istringstream bs(bytes);
    std::string b;
    while (bs >> b) ++count;
    std::string mnem = line.substr(t2 + 1);
    // Cuts the mnemonic at the first tab or space. Without operands find_first_of returns npos and
    // the whole rest is kept.
    mnem = mnem.substr(0, mnem.find_first_of("\t "));
    seen.emplace_back(mnem, count);
  }
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same
  // position and one missing line would shift all later pairs.
  ASSERT_EQ(seen.size(), OracleLines().size()) << dump;
  for (size_t i = 0; i < seen.size(); ++i) {
    const OracleLine& l = OracleLines()[i];
    std::string expected = l.disassembled ? l.disassembled : std::string(MnemonicOf(l.number));
    for (char& c : expected) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(seen[i].first, expected) << "instruction " << l.number;
    // The listing counts bytes and the table counts 16-bit words, hence the factor: LDS has 2
    // words and must show 4 bytes.
    EXPECT_EQ(seen[i].second, 2 * InstructionWords(l.number)) << "instruction " << l.number;
  }
}

TEST(AsmText, NormaliseRegister) {
  // Spaces go, letters become upper case and a numeric offset is added to the register number, so
  // r24+1 gives R25. When the offset or the number cannot be evaluated, as in r24+x or a number
  // too large to convert, the text is kept in upper case without folding.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"r16", "R16"},   {"R16", "R16"}, {"r24+1", "R25"}, {"R28+3", "R31"}, {"r0", "R0"},
      {"", "R"},        {"r", "R"},     {"r 24 + 1", "R25"}, {"r24+x", "R24+X"},
      {"rx", "RX"},     {"r99999999999999999999+1", "R99999999999999999999+1"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(NormaliseRegister(in), out) << in;
}

TEST(AsmText, FormatAsmInstruction) {
  // Instruction number, the two operands as passed in, and the full text expected.
  struct Case {
    int n;
    const char* first;
    const char* second;
    const char* text;
  };
  // The instruction number decides which operand is treated as a register and normalised. LDD
  // turns r24+1 into R25 but keeps Y+3, while STD does the reverse. The tab follows the mnemonic
  // even when there are no operands, and the comma appears only with a second operand.
  const Case cases[] = {
      {67, "r16", "r17+1", "MOV\tR16, R18"},   // both registers, offset folded
      {68, "r24", "r30+0", "MOVW\tR24, R30"},
      {1, "r26+1", "r0", "ADD\tR27, R0"},
      {82, "0x60", "r0", "STS\t0x60, R0"},     // second operand the register
      {89, "Y+3", "r16+2", "STD\tY+3, R18"},
      {83, "-Z", "r1", "ST\t-Z, R1"},
      {102, "0x3F", "r16+1", "OUT\t0x3F, R17"},
      {77, "r24+1", "Y+3", "LDD\tR25, Y+3"},   // first operand the register, second kept
      {69, "r16", "@@_buf", "LDI\tR16, @@_buf"},
      {3, "r28", "#Push_main", "ADIW\tR28, #Push_main"},
      {70, "r16+3", "_x+3", "LDS\tR19, _x+3"},
      {14, "r5", "", "COM\tR5"},
      {94, "r0", "Z+", "LPM\tR0, Z+"},
      {94, "", "", "LPM\t"},                   // R0 implied: no operand text
      {97, "", "", "ELPM\t"},
      {37, "", "", "RET\t"},                   // no operands: ends with the TAB
      {29, "L12", "", "RJMP\tL12"},
      {47, "1", "lbl", "BRBS\t1, lbl"},
      {113, "PORTB", "3", "SBI\tPORTB, 3"},
      {72, "r1", "x+", "\tr1, x+"},            // a variant has no mnemonic
      {0, "a", "", "\ta"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatAsmInstruction(c.n, c.first, c.second), c.text) << c.n << " " << c.first;
}

// The first blank ends the mnemonic and commas separate the operands. Blanks around an operand are
// removed but those inside it stay, so "_x + 1" survives as one operand.
TEST(AsmText, SplitAsmLine) {
  struct Case {
    const char* line;
    const char* m;
    const char* a;
    const char* b;
    const char* c;
  };
  const Case cases[] = {
      {"ldi r16 , 5", "ldi", "r16", "5", ""},
      {"NOP", "NOP", "", "", ""},
      {"ret   ", "ret", "", "", ""},
      {"st -Z, r1", "st", "-Z", "r1", ""},
      {"ldi\tr16,\t@@_buf", "ldi", "r16", "@@_buf", ""},
      {"lds r16, _x + 1", "lds", "r16", "_x + 1", ""},
      {"op a,b,c", "op", "a", "b", "c"},
      {"op a , b , c , d", "op", "a", "b", "c"},   // a fourth operand is dropped
      {"op ,b", "op", "", "b", ""},
      {" nop", "", "nop", "", ""},                 // callers trim first
      {"x a\r", "x", "a", "", ""},
  };
  for (const Case& c : cases) {
    // Filled with a marker beforehand, so a part the line does not supply must be cleared and
    // cannot keep a value from an earlier line.
    AsmLineParts p{"old", "old", "old", "old"};
    EXPECT_TRUE(SplitAsmLine(c.line, p));
    EXPECT_EQ(p.mnemonic, c.m) << c.line;
    EXPECT_EQ(p.op1, c.a) << c.line;
    EXPECT_EQ(p.op2, c.b) << c.line;
    EXPECT_EQ(p.op3, c.c) << c.line;
  }
  AsmLineParts p{"m", "1", "2", "3"};
  // An empty line is the failing case: it returns false and leaves the earlier parts in place,
  // unlike a short line, which clears the parts it lacks.
  EXPECT_FALSE(SplitAsmLine("", p));
  EXPECT_EQ(p.mnemonic, "m");
  EXPECT_EQ(p.op3, "3");

  std::string m = "m", a = "a", b = "b", c = "c";
  // The variants with separate strings follow the same rule, so after an empty line the caller
  // still holds the previous values.
  SplitAsmLine2("", m, a, b);
  EXPECT_EQ(m + a + b, "mab");
  SplitAsmLine2("sts 0x60, r0", m, a, b);
  EXPECT_EQ(m + "|" + a + "|" + b, "sts|0x60|r0");
  SplitAsmLine3("x 1,2,3", m, a, b, c);
  EXPECT_EQ(m + "|" + a + "|" + b + "|" + c, "x|1|2|3");
}

// ---------------------------------------------------------------------------------------
// Real values.

FloatBytes B(uint32_t bits) {
  // Splits a 32-bit pattern into bytes, lowest first: 0x3F800000 becomes 00 00 80 3F. The cast to
  // uint8_t drops the higher bits.
  return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

std::string Hex(const FloatBytes& b) {
  // Four two-digit bytes with three spaces need 11 characters plus the terminator, which fits in
  // 16.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
  return buf;
}

TEST(RealLayout, SingleBytesOfNotableValues) {
  const double maxSingle = std::numeric_limits<float>::max();
  // For floating types min() is the smallest positive normal value, not the most negative one.
  const double minNormal = std::numeric_limits<float>::min();
  const double minSub = std::numeric_limits<float>::denorm_min();
  struct Case {
    double v;
    uint32_t bits;
  };
  // Expected patterns are written as ordinary IEEE single words, highest byte first, and B
  // reorders them. Note the two negative cases near zero: -0.0 must lose its sign and give all
  // zero bits, while -1e-50 underflows to zero but keeps the sign bit.
  const Case cases[] = {
      {1.0, 0x3F800000},
      {-2.5, 0xC0200000},
      {0.1, 0x3DCCCCCD},
      {0.0, 0x00000000},
      {-0.0, 0x00000000},
      {maxSingle, 0x7F7FFFFF},                 // largest single: not halved
      {-maxSingle, 0xFF7FFFFF},
      {minNormal, 0x00800000},                 // smallest normal: not halved
      {minSub, 0x00000001},                    // smallest subnormal
      {minNormal - minSub, 0x007FFFFF},        // largest subnormal
      {5e-39, 0x003671F7},                     // subnormal, once halved
      {3.4028235e38, 0x7F7FFFFF},              // above the largest single, rounds down
      {3.402823872035e38, 0x7F800000},         // rounds beyond: infinity
      {1e39, 0x7F800000},
      {-1e39, 0xFF800000},
      {std::ldexp(1.0, -150), 0x00000000},     // half the smallest subnormal: ties to even
      {std::ldexp(1.5, -150), 0x00000001},
      {-1e-50, 0x80000000},
      {16777217.0, 0x4B800000},                // 2^24 + 1 rounds to even
      {std::numeric_limits<double>::infinity(), 0x7F800000},
      {-std::numeric_limits<double>::infinity(), 0xFF800000},
      {std::numeric_limits<double>::quiet_NaN(), 0x7FC00000},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(SingleBytes(c.v)), Hex(B(c.bits))) << c.v;
}

TEST(RealLayout, ValuesReadBackExactly) {
  for (double v : {1.0, -2.5, 0.1, 1e-45, 1.1754943508222875e-38, 3.4028234663852886e38,
                   -123456.789, 5e-39}) {
    // The expected value is v rounded to single precision, not v itself, because a value like 0.1
    // has no exact single form.
    EXPECT_EQ(SingleValue(SingleBytes(v)), double(float(v))) << v;
    EXPECT_EQ(TargetFloatValue(TargetFloatBytes(v)), double(float(v))) << v;
  }
  EXPECT_TRUE(std::isinf(SingleValue(B(0x7F800000))));
  EXPECT_LT(SingleValue(B(0xFF800000)), 0);
  EXPECT_TRUE(std::isnan(SingleValue(B(0x7FC00000))));
  // A NaN with the sign bit and another fraction must still be recognised, so the test cannot rely
  // on one fixed pattern.
  EXPECT_TRUE(std::isnan(SingleValue(B(0xFFC00001))));
  EXPECT_TRUE(std::isnan(TargetFloatValue(TargetFloatBytes(std::nan("")))));
}

// This layout keeps the exponent alone in the last byte and puts the sign above the top seven
// fraction bits in the third. For -2.5, IEEE C0200000, the exponent is 80 and the third byte is 80
// + 20 = A0, giving 00 00 A0 80.
TEST(RealLayout, TargetFloatLayout) {
  EXPECT_EQ(Hex(TargetFloatBytes(1.0)), "00 00 00 7F");
  EXPECT_EQ(Hex(TargetFloatBytes(-2.0)), "00 00 80 80");
  EXPECT_EQ(Hex(TargetFloatBytes(-2.5)), "00 00 A0 80");
  EXPECT_EQ(Hex(TargetFloatBytes(std::numeric_limits<float>::max())), "FF FF 7F FE");
  EXPECT_EQ(Hex(TargetFloatBytes(std::numeric_limits<float>::denorm_min())), "01 00 00 00");
  EXPECT_EQ(TargetFloatValue(TargetFloatBytes(-2.0)), -2.0);
  // The two layouts carry the same bits: converting there and back loses nothing.
  for (uint32_t bits : {0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800001u, 0x7F7FFFFFu,
                        0x00800000u, 0x00FFFFFFu, 0x7F800000u, 0xFFC00000u, 0x12345678u,
                        0xFEDCBA98u, 0x01000000u, 0x80800000u}) {
    // Here the pattern is read as IEEE first; the next line reads the same bytes as the target
    // layout first. Together they show for these patterns that neither direction drops a bit,
    // including signed zero, infinity and NaN.
    EXPECT_EQ(Hex(TargetFloatToIeee(IeeeToTargetFloat(B(bits)))), Hex(B(bits)));
    EXPECT_EQ(Hex(IeeeToTargetFloat(TargetFloatToIeee(B(bits)))), Hex(B(bits)));
  }
}

// avr-gcc lays out float exactly as the run-time routines and the compiler must: compile
// the same constants and compare the bytes.
TEST(RealLayout, MatchesAvrGcc) {
  if (!testsupport::HaveProgram("avr-gcc") || !testsupport::HaveProgram("avr-objcopy"))
    GTEST_SKIP() << "gcc-avr not installed";
  // Each text is used twice, as a C constant with an f suffix and as input to strtod, so it must
  // be valid for both and contain a point or an exponent.
  const std::vector<std::string> texts = {
      "1.0",    "-2.5",        "0.1",          "3.4028234663852886e38", "1.17549435e-38",
      "1.4e-45", "5e-39",      "-123456.789",  "6.02214076e23",         "1e-40",
      "0.5",    "1e30",        "-3.25e-20",    "65535.0"};
  testsupport::TempDir dir("utils_float");
  {
    // The enclosing block ends the stream's life, which closes and flushes f.c before the compiler
    // reads it.
    std::ofstream c(dir.path / "f.c");
    c << "const float v[] = {";
    for (const std::string& t : texts) c << t << "f, ";
    c << "};\n";
  }
  std::string out;
  // Changing into the directory lets the file names stay relative, and && stops at the first
  // failing step. The objcopy step writes only the raw .rodata bytes, so the output file is the
  // array and nothing else.
  ASSERT_EQ(testsupport::RunCommand("cd '" + dir.path.string() +
                                        "' && avr-gcc -mmcu=atmega328p -c f.c -o f.o 2>&1 && "
                                        "avr-objcopy -O binary -j .rodata f.o f.bin 2>&1",
                                    out),
            0)
      << out;
  std::ifstream bin(dir.path / "f.bin", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration; the empty braces
  // are the end-of-stream iterator.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(bin)), {});
  // 14 constants of 4 bytes make 56. The test stops on any other size because the loop reads four
  // bytes per constant by index.
  ASSERT_EQ(bytes.size(), 4 * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    FloatBytes gcc{bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
    EXPECT_EQ(Hex(SingleBytes(std::strtod(texts[i].c_str(), nullptr))), Hex(gcc)) << texts[i];
  }
}

}  // namespace
