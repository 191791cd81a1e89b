// The check of compiled-unit files, through the command-line build ("kestrel --build"): a unit
// file damaged on disk beside its source is compiled again and the build makes the very program
// of the clean build; without its source it is refused with a message that names the file, never
// built into another program that says "Success" or blamed on the program's source. The damages:
// cuts, a byte changed in a record of each kind, bytes added, the check of another version or
// changed, the check removed (a file as written before checks), and the shipped units.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuildCommand.h"
#include "linker_builder.h"
#include "unULBFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int32_t Int32At(const std::string& b, std::size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Where each record of a file's bytes begins, by kind: the first record of every kind.
std::map<int32_t, std::size_t> FirstRecordOfEachKind(const std::string& b) {
  std::map<int32_t, std::size_t> first;
  std::size_t at = 3;
  while (at + 32 <= b.size() - kULBCheckSize) {
    const int32_t kind = Int32At(b, at + 4);
    first.emplace(kind, at);
    at += 32;
    for (int i = 0; i < 7; ++i) at += 4 + static_cast<std::size_t>(Int32At(b, at));
  }
  return first;
}

// A unit whose file holds records of most kinds: the head records, call edges, uses, routines,
// a record type with its fields, a named type, variables and constants with their chains and
// data, code with inline assembler, labels, source lines and references.
const char* const kUnit =
    "unit ua;\n"
    "uses ub;\n"
    "type TPair = record lo, hi: byte; end;\n"
    "type PW = ^word;\n"
    "const K = 5;\n"
    "const T: array[3] of byte = (1, 2, 3);\n"
    "var ga: TPair;\n"
    "var gw: word;\n"
    "var gp: PW;\n"
    "procedure pa(x: byte);\n"
    "var i: byte;\n"
    "begin\n"
    "  ga.lo := x + K + gb;\n"
    "  ga.hi := T[1];\n"
    "  asm\n"
    "    nop\n"
    "  end;\n"
    "  for i := 0 to 2 do\n"
    "    gw := gw + T[i];\n"
    "  gp := @gw;\n"
    "end;\n"
    "end.\n";
const char* const kUsed = "unit ub;\nvar gb: byte;\nend.\n";
const char* const kProgram = "program p;\nuses ua;\nbegin\n  pa(3);\n  PORTB := ga.lo;\n  PORTC := lo(gw);\nend.\n";

// A program folder with the shipped units of the ATmega16 and a project using the unit above.
class Scene {
public:
  Scene() : app(folders_.app), dir(folders_.dir) {
    for (const char* f : {"ATmega16.apas", "ATmega16def.apas"})
      fs::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Defs/" + f, app + "Defs/" + f);
    for (const char* f : {"math.apas", "delays.apas"})
      fs::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Uses/" + f, app + "Uses/" + f);
    WriteBytes(dir + "p.app", "[DeviceName]\nValue=ATmega16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=p.apas\n");
    WriteBytes(dir + "p.apas", kProgram);
    WriteBytes(dir + "ua.apas", kUnit);
    WriteBytes(dir + "ub.apas", kUsed);
  }
  int Build() {
    std::ostringstream out, err;
    const int code = RunBuildCommand({"--build", dir + "p.app"}, app, out, err, CreatePascalFrontEnd());
    output = out.str() + err.str();
    return code;
  }

private:
  linker_builder::Folders folders_{"kulbcheck"};

public:
  std::string app, dir;
  std::string output;  // what the last build printed
};

// One damage: the bytes of a whole unit file in, the damaged bytes out.
struct Damage {
  std::string name;
  std::function<std::string(const std::string&)> apply;
};

std::string FlipByte(std::string b, std::size_t at) {
  b[at] = static_cast<char>(b[at] ^ 0x01);
  return b;
}

std::string WithVersion(std::string b, uint32_t version, bool fixCrc) {
  b.replace(b.size() - 8, 4, Le32(version));
  if (fixCrc) b.replace(b.size() - 4, 4, Le32(ULBCrc32(std::string_view(b).substr(0, b.size() - 4))));
  return b;
}

// The damages that do not depend on the file's records.
std::vector<Damage> FixedDamages() {
  return {
      {"cut in the middle", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
      {"cut inside its check", [](const std::string& b) { return b.substr(0, b.size() - 5); }},
      {"its check cut off, as written before checks",
       [](const std::string& b) { return b.substr(0, b.size() - kULBCheckSize); }},
      {"a byte added", [](const std::string& b) { return b + "x"; }},
      {"bytes added", [](const std::string& b) { return b + std::string(64, '\0'); }},
      {"the file written twice", [](const std::string& b) { return b + b; }},
      {"its check of another version", [](const std::string& b) { return WithVersion(b, 2, true); }},
      {"its version changed", [](const std::string& b) { return WithVersion(b, 0x101, false); }},
      {"its CRC changed", [](const std::string& b) { return FlipByte(b, b.size() - 1); }},
      {"its check's mark changed", [](const std::string& b) { return FlipByte(b, b.size() - kULBCheckSize); }},
      {"its magic changed", [](const std::string& b) { return FlipByte(b, 0); }},
  };
}

// A byte changed in the first record of each kind the file holds: its first integer after the
// kind, or, in a record of the code, the last byte of its first text (an operand).
std::vector<Damage> RecordDamages(const std::string& clean) {
  std::vector<Damage> out;
  for (const auto& [kind, at] : FirstRecordOfEachKind(clean)) {
    const std::size_t firstText = at + 32;
    const auto length = static_cast<std::size_t>(Int32At(clean, firstText));
    const std::size_t target = length > 0 ? firstText + 4 + length - 1 : at + 8;
    const char* name = UlbRecordKindName(kind);
    out.push_back({std::string("a byte changed in a record ") + (*name ? name : std::to_string(kind).c_str()),
                   [target](const std::string& b) { return FlipByte(b, target); }});
  }
  return out;
}

class UnitFileCheck : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.Build(), 0) << s.output;
    cleanUnit = ReadBytes(s.dir + "ua.ulb");
    cleanHex = ReadBytes(s.dir + "p.hex");
    ASSERT_FALSE(cleanHex.empty());
  }

  // Damages ua.ulb, builds, and expects the unit compiled again and the clean build's program.
  void ExpectRebuilt(const Damage& d) {
    SCOPED_TRACE(d.name);
    WriteBytes(s.dir + "ua.ulb", d.apply(cleanUnit));
    ASSERT_EQ(s.Build(), 0) << s.output;
    EXPECT_NE(s.output.find("Unit 'ua.apas' has been recompiled"), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("E-"), std::string::npos) << s.output;
    EXPECT_EQ(ReadBytes(s.dir + "p.hex"), cleanHex);
    TULBFile again;
    ASSERT_EQ(again.LoadFromFile(s.dir + "ua.ulb"), 0);
    EXPECT_EQ(again.Check(), TULBCheck::Matched);
  }

  // Damages ua.ulb with its source gone, builds, and expects a refusal naming the file.
  void ExpectRefused(const Damage& d) {
    SCOPED_TRACE(d.name);
    WriteBytes(s.dir + "ua.ulb", d.apply(cleanUnit));
    fs::remove(s.dir + "ua.apas");
    EXPECT_EQ(s.Build(), 1) << s.output;
    EXPECT_NE(s.output.find("Damaged unit file \"" + s.dir + "ua.ulb\": "), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("Success"), std::string::npos) << s.output;
    // That one error: nothing else is blamed.
    EXPECT_EQ(std::count(s.output.begin(), s.output.end(), '\n'), 1) << s.output;
    WriteBytes(s.dir + "ua.apas", kUnit);
  }

  Scene s;
  std::string cleanUnit, cleanHex;
};

}  // namespace

TEST_F(UnitFileCheck, ADamagedUnitFileBesideItsSourceIsCompiledAgainIntoTheSameProgram) {
  const std::vector<Damage> record = RecordDamages(cleanUnit);
  // Records of the head, the symbols and the code, each of them damaged.
  ASSERT_GE(record.size(), 18u);
  std::vector<Damage> all = FixedDamages();
  all.insert(all.end(), record.begin(), record.end());
  for (const Damage& d : all) ExpectRebuilt(d);
}

TEST_F(UnitFileCheck, ADamagedUnitFileWithoutItsSourceIsRefusedNamingTheFile) {
  std::vector<Damage> all = FixedDamages();
  const std::vector<Damage> record = RecordDamages(cleanUnit);
  all.insert(all.end(), record.begin(), record.end());
  for (const Damage& d : all) ExpectRefused(d);
  // The file as it was written still builds the program on its own.
  WriteBytes(s.dir + "ua.ulb", cleanUnit);
  fs::remove(s.dir + "ua.apas");
  ASSERT_EQ(s.Build(), 0) << s.output;
  EXPECT_EQ(ReadBytes(s.dir + "p.hex"), cleanHex);
}

// The units shipped in the program folder, compiled beside their sources there: a damaged one
// is compiled again like any other.
TEST_F(UnitFileCheck, DamagedShippedUnitsAreCompiledAgain) {
  for (const char* unit : {"Defs/ATmega16.ulb", "Uses/delays.ulb"}) {
    SCOPED_TRACE(unit);
    const std::string path = s.app + unit;
    const std::string clean = ReadBytes(path);
    ASSERT_FALSE(clean.empty());
    const auto kinds = FirstRecordOfEachKind(clean);
    ASSERT_TRUE(kinds.count(rkSourceName));
    WriteBytes(path, FlipByte(clean, kinds.at(rkSourceName) + 8));
    ASSERT_EQ(s.Build(), 0) << s.output;
    EXPECT_NE(s.output.find("has been recompiled"), std::string::npos) << s.output;
    EXPECT_EQ(ReadBytes(s.dir + "p.hex"), cleanHex);
    TULBFile again;
    ASSERT_EQ(again.LoadFromFile(path), 0);
    EXPECT_EQ(again.Check(), TULBCheck::Matched);
  }
}
