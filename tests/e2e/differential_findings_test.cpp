// Programs found giving wrong globals, reduced to what shows the fault: most by the
// differential tester (tools/progen), others by reading the compiler or by checks from
// outside. Each is built with the optimizer on, off, and with operand preparation off, run
// in simavr, and its globals compared with the bytes that the program's C twin (built by
// avr-gcc) leaves, or, for the others, the values the program's own arithmetic gives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e/found";

struct Global {
  const char* name;
  std::vector<uint8_t> bytes;  // least significant first
};

// Byte globals that each hold 1.
std::vector<Global> Ones(std::initializer_list<const char*> names) {
  std::vector<Global> out;
  for (const char* n : names) out.push_back({n, {1}});
  return out;
}

std::vector<Global> Joined(std::vector<Global> a, const std::vector<Global>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Finding {
  const char* name;
  std::vector<Global> globals;
};

struct Case {
  Finding finding;
  OptimizerSetting setting;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.finding.name << "/" << c.setting.Name; }

const std::vector<Finding>& Findings() {
  static const std::vector<Finding> findings = {
      // (-70) shr 16 into a dword; a short shifted into a word and into an integer.
      {"shiftconst", {{"d", {0xFF, 0xFF, 0x00, 0x00}}, {"w", {0xE7, 0x3F}}, {"i", {0xE7, 0xFF}}}},
      // A byte compared with byte(longint) that the optimizer reads through a view.
      {"viewcompare", {{"r1", {1}}, {"r2", {1}}, {"r3", {1}}}},
      // (-113) div and mod a dword 47: signed.
      {"signeddivide", {{"q", {0xFE}}, {"m", {0xED}}, {"l", {0xFE, 0xFF, 0xFF, 0xFF}}}},
      // The sign bits of a short, an integer and a longint read as 1.
      {"signbit", {{"b7", {1}}, {"b15", {1}}, {"b31", {1}}, {"x", {6, 0}}}},
      // x.n := x sets the bit of a non-zero x and clears it of a zero one.
      {"bitself", {{"q", {0x0D, 0, 0, 0x04}}, {"w", {0x08, 0x01}}, {"z", {0}}}},
      // Left shifts of two constants: a longint shifted keeps its sign, like a variable's.
      {"shlfold",
       {{"q", {0xA0, 0x05, 0x5A, 0x00}},
        {"v", {0xA0, 0x05, 0x5A, 0x00}},
        {"r", {0x00, 0x00, 0xB3, 0xCD}},
        {"s", {0xFA, 0x00, 0x00, 0x00}},
        {"u", {0x00, 0x00, 0xFF, 0xFF}}}},
      // Signed divisions whose operands the optimizer knows stay signed.
      {"signedfold",
       {{"x", {0x00, 0x00}}, {"m", {0xFF, 0xFF}}, {"a", {0x00, 0x00}}, {"q", {0x00, 0x00, 0x00, 0x00}}}},
      // Signed divisions and comparisons whose operands the optimizer knows or reads as
      // another type.
      {"signedknown", {{"q", {0xFE}}, {"n", {0x01}}, {"m", {0x01}}}},
      // An array copied back after one element changed.
      {"copyback", {{"ac", {0x00, 0x00, 0x9B, 0x00}}, {"bc", {0x00, 0x00, 0x9B, 0x00}}}},
      // A record field read again after the record was copied whole.
      {"recordcopy", {{"a", {0xFE, 0x00}}, {"r", {0x00, 0x00, 0xB1, 0xFF}}}},
      // Signed values compared with constants their own type does not hold.
      {"signedcompare", {{"b1", {0x00}}, {"b2", {0xFF}}, {"b3", {0x00}}, {"n", {0x02}}}},
      // A dword from 2^31 up converted to real.
      {"dwordreal",
       {{"r1", {0x00, 0x00, 0x80, 0x4F}},
        {"r2", {0x00, 0x00, 0x80, 0x4F}},
        {"r3", {0x00, 0x50, 0xC3, 0x47}},
        {"r4", {0x00, 0xFF, 0x7F, 0x47}}}},
      // A device register and a variable that an interrupt changes, each read twice:
      // the second read sees the new value.
      {"volatileread", {{"timerMoved", {1}}, {"ticked", {1}}, {"bufChanged", {1}}}},
      // A pointer, a word and an integer combined with a byte or a short variable.
      {"narrowoperand",
       {{"r", {5}},
        {"r0", {9}},
        {"wsum", {0xEB, 0x03}},
        {"wdiff", {0xE5, 0x03}},
        {"wand", {0x00, 0x00}},
        {"wor", {0xEB, 0x03}},
        {"isum", {0xE6, 0x03}},
        {"idiff", {0xEA, 0x03}},
        {"below", {1}},
        {"above", {1}}}},
      // Negative elements of constant arrays declared in a unit, read by the program.
      {"unitconst",
       {{"l", {0x3F, 0x00, 0x00, 0x00}}, {"i", {0x01, 0x80}}, {"s", {0x80}}, {"w", {0xF8, 0xFF}}}},
      // For loops of routines whose control variables share a name: each loop's limit in its
      // own place and width (10, 300 and 65530..65540 passes; a byte j to 5, then a word j to 300).
      {"forlimits", {{"nb", {10, 0}}, {"nw", {0x2C, 0x01}}, {"nl", {11, 0}}, {"nj", {0x31, 0x01}}}},
      // Case branches whose second and third labels are computed match them too.
      {"caselabels", {{"r1", {1}}, {"r2", {1}}, {"r3", {1}}, {"r4", {1}}, {"r5", {2}}}},
      // Records declared inline in a unit (a field's record, a global's record), read by the
      // program through the unit: 1000, -7, 3 + 1000 + 9 and $1234.
      {"unitrecord", {{"x", {0xE8, 0x03}}, {"y", {0xF9, 0xFF}}, {"sum", {0xF4, 0x03}}, {"both", {0x34, 0x12}}}},
      // Pointer, array and alias types that units declare (pointers to records and to arrays,
      // arrays of records, aliases of aliases, types of another unit), used by the program:
      // 101 + .. + 104, 7 through a pointer, 8 and 9 through aliases, (10 + 30) div 2, -5
      // through a record array of the other unit, a[3], 10 + 7, 1234 + 30, table[1] and the
      // program's own constants of the unit's types, 300 + 8.
      {"unittypes",
       {{"sum", {0x9A, 0x01}},
        {"got", {7, 0}},
        {"w2", {8, 0}},
        {"w3", {9, 0}},
        {"half", {0x14, 0}},
        {"fromrow", {0xFB, 0xFF}},
        {"viaarr", {0x68, 0}},
        {"viaptr", {0x11, 0}},
        {"konst", {0xF0, 0x04}},
        {"cell", {0x66, 0}},
        {"own", {0x34, 0x01}}}},
      // A list of records that point to their own type, walked from its head: 1, 300, 4000, 20.
      {"listnodes", {{"sum", {0xE1, 0x10}}, {"order", {0x3E, 0x05}}, {"k", {4}}}},
      // Reads through one pointer or var parameter after a read through another had loaded
      // the X pair, or after a word read through a copy of the same pointer had stepped it:
      // 1000 + 7, 1000 + 6, 1000 + 2, then 11, 22:11 and 11 again.
      {"xpairreuse",
       {{"r1", {0xEF, 0x03}},
        {"r2", {0xEE, 0x03}},
        {"r3", {0xEA, 0x03}},
        {"b1", {0x0B}},
        {"w1", {0x0B, 0x16}},
        {"b2", {0x0B}}}},
      // Absolute variables that share bytes, each read after a store to the other:
      // $12FF, $1235, $0035, $0034, $0035, 5, 10, $55663344 and $5566.
      {"absoluteoverlap",
       {{"r1", {0xFF, 0x12}},
        {"r2", {0x35, 0x12}},
        {"r3", {0x35, 0x00}},
        {"r4", {0x34, 0x00}},
        {"r5", {0x35, 0x00}},
        {"b1", {0x05}},
        {"b2", {0x0A}},
        {"l1", {0x44, 0x33, 0x66, 0x55}},
        {"r6", {0x66, 0x55}}}},
      // "@" of pointer variables (a global, a local, a field of a global and of a local
      // record, an array element): the variable's address, written through twice.
      {"pointeraddress",
       {{"w", {5}}, {"v", {6}}, {"u", {7}}, {"t", {8}}, {"s", {9}}, {"same", {1}}, {"same2", {1}}}},
      // Parameters and locals named like earlier routines and built-ins: 4 counted, 4 + 11,
      // 6 + 3 and 4 + 4.
      {"localname", {{"cnt", {4}}, {"viaOther", {15}}, {"spanned", {9}}, {"total", {8}}}},
      // Routines inside routines with their own parameters and locals and globals: 86, 13.
      {"nestedroutines", {{"res", {86}}, {"res2", {13}}}},
      // Routines declared forward, called before their bodies: 2001, 2 + 2 and 30; in a
      // unit, 100 and the one call of the forward routine.
      {"forwardbody",
       {{"r", {0xD1, 0x07}}, {"q", {4}}, {"s", {0x1E, 0x00}}, {"u", {0x64, 0x00}}, {"halves", {1}}}},
      // Routines with locals declared forward and called before their bodies: a var
      // parameter's 3, two locals' 5 + 300, a function's result $F64F77D9 beside its loop
      // counter, and a procedure's local apart from the main block's 0 (called twice: 14).
      {"forwardlocals",
       {{"r1", {3, 0, 0, 0}},
        {"r2", {3, 0, 0, 0}},
        {"r3", {0x31, 0x01, 0, 0}},
        {"r4", {0xD9, 0x77, 0x4F, 0xF6}},
        {"r5", {0xD9, 0x77, 0x4F, 0xF6}},
        {"r6", {0, 0, 0, 0}},
        {"r7", {14, 0, 0, 0}}}},
      // Copies between absolute variables that share bytes, the destination above the
      // source (a longint one byte up, a word into a longint, an integer's sign widened, an
      // array two bytes up) and below it: every source byte is read before it is overwritten.
      {"absolutecopy",
       {{"b", {0x11, 0x22, 0x33, 0x44}},
        {"a", {0x11, 0x11, 0x22, 0x33}},
        {"l", {0xAA, 0xBB, 0x00, 0x00}},
        {"w", {0xAA, 0xAA}},
        {"d", {0x11, 0x22, 0x33, 0x44}},
        {"c", {0x22, 0x33, 0x44, 0x44}},
        {"li", {0xFE, 0xFF, 0xFF, 0xFF}},
        {"s", {0xFE, 0xFE}},
        {"qb", {0x11, 0x22, 0x33, 0x44}},
        {"qa", {0x11, 0x22, 0x11, 0x22}},
        {"qd", {0x11, 0x22, 0x33, 0x44}},
        {"qc", {0x22, 0x33, 0x44, 0x44}}}},
      // A comparison nested in a comparison's left side is the byte 255 whatever receives the
      // outer one: 255 + 32640 is the integer -32641, below -24561, in a byte, a short, an
      // integer, a longint, a Boolean and two conditions.
      {"nestedcompare",
       {{"rb", {0}},
        {"rs", {0}},
        {"ri", {0, 0}},
        {"rl", {0, 0, 0, 0}},
        {"ok", {0}},
        {"qb", {7}},
        {"qs", {1}}}},
      // Comparisons of byte arithmetic with a wider side compute it in the wider type (a
      // word, a function result, an integer, a longint, a dword, a short's integer), on
      // either side, with every operator and in a side nested in a side; two byte sides stay
      // in a byte. A Boolean's receiver does not type the sides (a real stays real).
      {"comparewidth",
       Joined(Ones({"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"}),
              {{"wn", {0x2C, 0x01}}, {"wn2", {0x2C, 0x01}}, {"ok", {0xFF}}, {"ok2", {0xFF}}})},
      // Case labels at the limits of the selector's type match; computed labels are tested
      // by their values as "=" does, so the same bits of another type do not match.
      {"caselimits", Ones({"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11"})},
      // Shifts by counts held in words, integers, longints and dwords: a count at or beyond
      // the value's width shifts every bit out, whatever its low byte holds (257, 256, 65537,
      // $01000002, 1024, a word 255 + 1); 15 and 3 still shift.
      {"shiftcount",
       {{"rw1", {0x00, 0x00}},
        {"rb1", {0x00}},
        {"rw2", {0x00, 0x00}},
        {"ri1", {0xFF, 0xFF}},
        {"rl1", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"rs1", {0xFF}},
        {"rb2", {0x00}},
        {"rd1", {0x00, 0x00, 0x00, 0x00}},
        {"rd2", {0x00, 0x00, 0x00, 0x00}},
        {"rl2", {0x00, 0x00, 0x00, 0x00}},
        {"ri2", {0x00, 0x00}},
        {"rw3", {0x00, 0x00}},
        {"rw4", {0x01, 0x00}},
        {"rw5", {0x08, 0x00}}}},
  };
  return findings;
}

std::vector<Case> Cases() {
  const std::vector<OptimizerSetting> settings = {
      {"on", {}}, {"off", {"--no-optimize"}}, {"noprep", {"--no-prepare-operands"}}};
  std::vector<Case> out;
  for (const Finding& f : Findings())
    for (const OptimizerSetting& s : settings) out.push_back({f, s});
  return out;
}

class DifferentialFindings : public testing::TestWithParam<Case> {};

TEST_P(DifferentialFindings, GlobalsMatchTheCTwin) {
  const Case& c = GetParam();
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, c.finding.name, c.setting);
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(2000000)) << p.Error();
  for (const Global& g : c.finding.globals) {
    ASSERT_NE(p.Global(g.name), nullptr) << g.name;
    EXPECT_EQ(p.Bytes(g.name), g.bytes) << g.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DifferentialFindings, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.finding.name) + "_" + info.param.setting.Name;
                         });

}  // namespace
