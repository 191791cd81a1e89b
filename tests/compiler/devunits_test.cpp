// The device units under Defs/: one per supported chip and its "def" unit, their device
// constants against avrdude's chip database, their registers against avr-libc as avr-gcc
// selects it, the memory layout that the start-up code and the linker derive from them,
// and that the scanner and the compiler accept them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AvrBackEnd.h"
#include "ChipTable.h"
#include "NumberText.h"
#include "Paths.h"
#include "SynHighlighterPas.h"
#include "unPascalParser.h"
#include "utils_test_support.h"

#if __has_include("unPascalCompilerAVR.h") && __has_include("unProcessor.h")
// Set only when both compiler headers can be found. Without it the compile test at the end drops
// out of the build, and the tests that read units as tokens still run.
#define DEVUNITS_HAVE_COMPILER 1
#include "unCompilerClasses.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"
#endif

namespace fs = std::filesystem;

namespace {

// The chips of the chip list that kestrel and chipburn share, in its order.
const std::vector<std::string> kChips = [] {
  // These names serve as file names, as avrdude descriptions and, lower-cased, as avr-gcc device
  // names, so their spelling must match the first two exactly.
  std::vector<std::string> names;
  for (const TChipInfo& c : ChipTable()) names.push_back(c.Name);
  return names;
}();

const fs::path kDefs = fs::path(KESTREL_SOURCE_DIR) / "Defs";

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error; the callers notice through a missing unit header, a low token count or an empty part
// list.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---------------------------------------------------------------------------------------------
// What a device unit declares, read through the compiler's token stream.

struct Register {
  // The address is a data-space address, so I/O registers already include the 0x20 offset.
  // AsRegister builds the same form from avr-libc, which lets the two be compared directly.
  std::string name;
  int64_t address = 0;
  int width = 0;  // bytes
};

// Keys are lower-case because Pascal names ignore case. The C macros of avr-libc do not, so
// `spelling` keeps the declared form of each constant for looking them up.
struct DeviceUnit {
  std::string unitName;
  std::map<std::string, int64_t> constants;  // by lower-case name
  std::map<std::string, std::string> spelling;  // lower-case name -> name as declared
  std::map<std::string, Register> registers;  // by lower-case name
  std::vector<std::string> problems;          // declarations the reader did not understand

  bool Has(const std::string& name) const { return constants.count(platform::LowerCase(name)) > 0; }
  // Answers -1 for a name that is not declared. The tests rely on this to fail a comparison with a
  // missing constant, and to recognise optional constants such as the vector numbers.
  int64_t Const(const std::string& name) const {
    auto it = constants.find(platform::LowerCase(name));
    return it == constants.end() ? -1 : it->second;
  }
  bool HasRegister(const std::string& name) const {
    return registers.count(platform::LowerCase(name)) > 0;
  }
};

// Reads "unit X;", then sections of "NAME = number;" constants and
// "NAME : type; absolute number; volatile;" variables, up to "implementation end.".
DeviceUnit ReadDeviceUnit(const std::string& text) {
  // Oddities are collected in `problems` and reading goes on, so one run can report several. It
  // stops early only where the next declaration could no longer be found.
  DeviceUnit u;
  TPascalParser p;
  p.SetText(text);
  p.Prime();
  // Looks up the current token anew on every call. Text needed after an Advance must therefore be
  // copied first, as is done with `word`, `name` and `key` below.
  auto cur = [&]() -> const TToken& { return *p.CurToken; };
  // Accepts only decimal and hex number tokens. A name or a sign gives no value, and the callers
  // then record a problem and store -1.
  auto number = [&](const TToken& t) -> std::optional<int64_t> {
    if (t.Kind != tokNumber && t.Kind != tokHex) return std::nullopt;
    return platform::TextToInt(t.Text);
  };
  auto problem = [&](const std::string& what) {
    u.problems.push_back(what + " at line " + std::to_string(cur().Line) + " ('" + cur().Text + "')");
  };
  while (cur().Kind == tokComment) p.Advance();  // the stream keeps leading comments
  if (cur().LowerText != "unit") {
    problem("no unit header");
    return u;
  }
  p.Advance();
  u.unitName = cur().Text;
  p.Advance();
  if (cur().Text != ";") problem("header not ended by ;");
  p.Advance();
  std::string section;
  // Each pass handles one section word or one whole declaration. The guard ends the loop even if
  // the token stream never reports its end.
  for (int guard = 0; cur().Kind != tokEnd && guard < 100000; ++guard) {
    const std::string word = cur().LowerText;
    // The section stays in force until the next "const" or "var", so one keyword covers many
    // declarations. It starts empty, which sends a declaration before the first keyword to the
    // error branch.
    if (word == "const" || word == "var") {
      section = word;
      p.Advance();
      continue;
    }
    // The only way out without a problem: "end", "." and then nothing more.
    if (word == "implementation") {
      p.Advance();
      if (cur().LowerText != "end") problem("implementation not followed by end");
      p.Advance();
      if (cur().Text != ".") problem("end not followed by .");
      p.Advance();
      if (cur().Kind != tokEnd) problem("text after the end");
      return u;
    }
    if (cur().Kind != tokIdentifier) {
      problem("not an identifier");
      return u;
    }
    const std::string name = cur().Text;
    const std::string key = platform::LowerCase(name);
    // Constants and registers share one name space, so both maps are searched. The later
    // declaration then replaces the earlier one if it is of the same sort.
    if (u.constants.count(key) || u.registers.count(key)) problem("declared twice: " + name);
    p.Advance();
    if (section == "const") {
      if (cur().Text != "=") problem("constant without =");
      p.Advance();
      auto v = number(cur());
      if (!v) problem("constant value is no number");
      // The name is entered even when its value cannot be read, so Has answers true while Const
      // gives -1. The recorded problem is what fails the test.
      u.constants[key] = v.value_or(-1);
      u.spelling[key] = name;
      p.Advance();
    } else if (section == "var") {
      // For "PORTB : byte; absolute $38; volatile;" the steps below give width 1 and address 0x38,
      // and leave the last ";" to the check shared with constants.
      Register r{name, -1, 0};
      if (cur().Text != ":") problem("variable without :");
      p.Advance();
      r.width = cur().LowerText == "byte" ? 1 : cur().LowerText == "word" ? 2 : 0;
      if (!r.width) problem("register type neither byte nor word");
      p.Advance();
      // Skipped without a check. If it were missing, "absolute" would be skipped in its place and
      // the next test would report it.
      p.Advance();  // ";"
      if (cur().LowerText != "absolute") problem("register without absolute");
      p.Advance();
      auto a = number(cur());
      if (!a) problem("absolute address is no number");
      r.address = a.value_or(-1);
      p.Advance();
      p.Advance();  // ";"
      if (cur().LowerText != "volatile") problem("register not volatile");
      p.Advance();
      u.registers[key] = r;
    } else {
      problem("declaration outside const and var");
      return u;
    }
    if (cur().Text != ";") problem("declaration not ended by ;");
    p.Advance();
  }
  // Reached when the tokens or the guard run out before "implementation" was seen.
  problem("no implementation part");
  return u;
}

// Each unit is read once and kept for all tests. Elements of a std::map do not move when others
// are added, so callers may hold the reference while asking for further chips.
const DeviceUnit& Unit(const std::string& chip) {
  static std::map<std::string, DeviceUnit> cache;
  auto it = cache.find(chip);
  if (it == cache.end()) it = cache.emplace(chip, ReadDeviceUnit(ReadText(kDefs / (chip + ".apas")))).first;
  return it->second;
}

// ---------------------------------------------------------------------------------------------
// avrdude's chip database: the few values the device units take from it.

struct AvrdudePart {
  // Each key leads to the tokens between it and the ";". A comma would be a token of its own, so
  // at(1) is the second value only in lists separated by blanks, as the signature is.
  std::map<std::string, std::vector<std::string>> values;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> memories;
};

// Turns `signature = 0x1e 0x95 0x02;` into six tokens: the key, "=", three values and ";". Strings
// lose their quotes, comments and blanks vanish, and other characters stand alone.
std::vector<std::string> AvrdudeTokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      // The backslash itself stays in the token.
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      out.push_back(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      out.push_back(text.substr(i, j - i));
      i = j;
    } else {
      out.push_back(std::string(1, c));
      ++i;
    }
  }
  return out;
}

// Parts by their description, parents merged in.
std::map<std::string, AvrdudePart> ReadAvrdude(const std::string& path) {
  // Two indexes are built: by id, because "parent" refers to ids, and by description, which is
  // what the chip names are matched with. A parent must come before its children in the file,
  // since each part is merged as it is read.
  const std::vector<std::string> t = AvrdudeTokens(ReadText(path));
  std::map<std::string, AvrdudePart> byId, byDesc;
  size_t i = 0;
  // Collects tokens up to the ";" and answers the index after it, so the caller goes on with the
  // next item.
  auto values = [&](size_t j, std::vector<std::string>& vals) {
    while (j < t.size() && t[j] != ";") vals.push_back(t[j++]);
    return j + 1;
  };
  // Reads "key = values;" and also "key values;" without the equals sign. Assigning to the key
  // replaces an inherited value, which is how a child overrides its parent.
  auto item = [&](size_t j, std::map<std::string, std::vector<std::string>>& into) {
    const std::string key = t[j];
    std::vector<std::string> vals;
    j = values(j + 1 < t.size() && t[j + 1] == "=" ? j + 2 : j + 1, vals);
    into[key] = vals;
    return j;
  };
  while (i < t.size()) {
    const std::string w = t[i];
    if (w == "part" || w == "programmer" || w == "serialadapter") {
      ++i;
      AvrdudePart part;
      // A child starts as a full copy of its parent and then changes single items. Programmers can
      // have parents too, but nothing is kept of them, so those two tokens are just skipped.
      if (i < t.size() && t[i] == "parent") {
        if (w == "part") part = byId[t[i + 1]];
        i += 2;
      }
      while (i < t.size() && t[i] != ";") {
        if (t[i] == "memory") {
          const std::string name = t[i + 1];
          i += 2;
          // An assignment straight after the memory name, instead of a block, removes the memory
          // inherited from the parent. The values helper swallows the "=" along with the rest up
          // to the ";".
          if (t[i] == "=") {
            std::vector<std::string> ignored;
            i = values(i, ignored);
            part.memories.erase(name);
            continue;
          }
          // Refers to the inherited memory if there is one, so keys that the child's block does
          // not name keep the parent's values.
          auto& mem = part.memories[name];
          while (i < t.size() && t[i] != ";") i = item(i, mem);
          ++i;
        } else {
          i = item(i, part.values);
        }
      }
      ++i;
      if (w == "part" && part.values.count("id") && part.values.count("desc")) {
        byId[part.values["id"].at(0)] = part;
        byDesc[part.values["desc"].at(0)] = part;
      }
    } else if (w == ";") {
      ++i;
    } else {
      // A global setting outside any block: skipped up to its ";".
      std::vector<std::string> ignored;
      i = values(i, ignored);
    }
  }
  return byDesc;
}

const std::map<std::string, AvrdudePart>& Avrdude() {
  static const std::map<std::string, AvrdudePart> parts = ReadAvrdude("/etc/avrdude.conf");
  return parts;
}

// Base 0 lets the prefix decide, so "0x45F" gives 1119 and "32" gives 32. Text that does not begin
// with a number throws, which fails the running test.
int64_t Int(const std::string& s) { return std::stoll(s, nullptr, 0); }

struct ChipData {
  int64_t signature[3];
  int64_t flash;       // bytes
  int64_t eeprom;      // bytes
  int64_t flashPage;   // bytes, 0 when written byte by byte
  int64_t interrupts;  // vectors, reset included
};

// Two chips are missing from avrdude's database; their data sheets give these.
const std::map<std::string, ChipData> kNotInAvrdude = {
    {"AT90S2323", {{0x1E, 0x91, 0x02}, 2048, 128, 0, 3}},
    {"ATmega323", {{0x1E, 0x95, 0x01}, 32768, 1024, 128, 21}},
};

// No value means that avrdude has no part with exactly this description. A part that lacks one of
// the required keys throws from at() instead of passing as zero.
std::optional<ChipData> FromAvrdude(const std::string& chip) {
  auto it = Avrdude().find(chip);
  if (it == Avrdude().end()) return std::nullopt;
  const AvrdudePart& p = it->second;
  ChipData d{};
  const auto& sig = p.values.at("signature");
  for (int k = 0; k < 3; ++k) d.signature[k] = Int(sig.at(k));
  const auto& flash = p.memories.at("flash");
  d.flash = Int(flash.at("size").at(0));
  d.eeprom = Int(p.memories.at("eeprom").at("size").at(0));
  // A page size counts only when the memory is marked as paged; otherwise 0 stands for writing
  // byte by byte, as in the table above.
  const bool paged = flash.count("paged") && flash.at("paged").at(0) == "yes";
  d.flashPage = paged && flash.count("page_size") ? Int(flash.at("page_size").at(0)) : 0;
  d.interrupts = Int(p.values.at("n_interrupts").at(0));
  return d;
}

// ---------------------------------------------------------------------------------------------
// avr-libc as avr-gcc selects it for a chip: the macros of <avr/io.h>.

// Runs avr-gcc once per chip (a few at a time) on first use.
const std::map<std::string, std::string>& AvrGccMacros(const std::string& chip) {
  // The first call fills the cache for all chips with one shell command. A chip that avr-gcc does
  // not know leaves an empty file and so an empty entry, which the tests check for before they use
  // the macros.
  static std::map<std::string, std::map<std::string, std::string>> cache;
  if (cache.empty()) {
    testsupport::TempDir dir("devunits_gcc");
    std::string list, out;
    // avr-gcc expects device names in lower case; the output files carry the same form and are
    // read back by it.
    for (const std::string& c : kChips) list += platform::LowerCase(c) + " ";
    const std::string cmd = "cd '" + dir.path.string() + "' && printf '%s\\n' " + list +
                            "| xargs -P 4 -I{} sh -c \"printf '#include <avr/io.h>\\n' | "
                            "avr-gcc -mmcu={} -E -dM -x c - > {}.txt 2>/dev/null\"";
    testsupport::RunCommand(cmd, out);
    for (const std::string& c : kChips) {
      auto& macros = cache[c];
      std::ifstream in(dir.path / (platform::LowerCase(c) + ".txt"));
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("#define ", 0) != 0) continue;
        // "#define " has 8 characters, so the name starts at 8. For "#define PB3 3" the next blank
        // is at 11, giving name "PB3" and body "3". A "(" before that blank marks a macro with
        // parameters.
        const size_t nameEnd = line.find(' ', 8);
        if (nameEnd == std::string::npos || line.find('(', 8) < nameEnd) continue;  // none, or a function
        macros[line.substr(8, nameEnd - 8)] = platform::Trim(line.substr(nameEnd + 1));
      }
    }
  }
  return cache[chip];
}

// A register macro ("_SFR_IO8(0x18)", or a name of one) as data address and width.
std::optional<Register> AsRegister(const std::map<std::string, std::string>& macros, const std::string& name,
                                   int depth = 0) {
  // One register macro may just name another, so the search follows names. The depth limit ends it
  // when macros refer to each other in a circle.
  auto it = macros.find(name);
  if (it == macros.end() || depth > 10) return std::nullopt;
  const std::string& body = it->second;
  if (body.rfind("_SFR_", 0) == 0) {
    // "_SFR_" takes 5 characters, so the width starts at 7 after "IO" and at 8 after "MEM".
    // "_SFR_IO8(0x18)" gives "8" and 0x18, thus address 0x38 and width 1; "_SFR_MEM16(0x84)" keeps
    // 0x84 and has width 2.
    const bool io = body.compare(5, 2, "IO") == 0, mem = body.compare(5, 3, "MEM") == 0;
    const size_t open = body.find('('), close = body.rfind(')');
    if (!(io || mem) || open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    const std::string bits = platform::Trim(body.substr(io ? 7 : 8, open - (io ? 7 : 8)));
    if (bits != "8" && bits != "16") return std::nullopt;
    auto a = platform::TextToInt(body.substr(open + 1, close - open - 1));
    if (!a) return std::nullopt;
    // I/O addresses start 0x20 above the beginning of data space, behind the 32 working registers.
    // Memory-mapped addresses are data addresses already.
    return Register{name, *a + (io ? 0x20 : 0), bits == "8" ? 1 : 2};
  }
  // The result keeps the name that was asked for, not the one it was found under, so messages and
  // comparisons speak of the alias.
  if (macros.count(body)) {
    auto r = AsRegister(macros, body, depth + 1);
    if (r) r->name = name;
    return r;
  }
  return std::nullopt;
}

// A plain number, perhaps in parentheses or with a C suffix: "7", "(0x1F)", "0x0100U".
std::optional<int64_t> AsNumber(std::string body) {
  // The parentheses go first, since a suffix inside them is not at the end before that:
  // "(0x100UL)" becomes "0x100UL" and then "0x100".
  if (body.size() >= 2 && body.front() == '(' && body.back() == ')') body = body.substr(1, body.size() - 2);
  while (body.size() > 1 && std::strchr("uUlL", body.back())) body.pop_back();
  return platform::TextToInt(body);
}

// ---------------------------------------------------------------------------------------------

TEST(DeviceUnits, EveryChipHasItsUnitAndDefUnitAndTheDeviceListShowsExactlyThem) {
  for (const std::string& chip : kChips) {
    SCOPED_TRACE(chip);
    ASSERT_TRUE(fs::is_regular_file(kDefs / (chip + ".apas")));
    ASSERT_TRUE(fs::is_regular_file(kDefs / (chip + "def.apas")));
    EXPECT_TRUE(Unit(chip).problems.empty()) << Unit(chip).problems.front();
    EXPECT_TRUE(platform::SameText(Unit(chip).unitName, chip));

    // The def unit brings the device unit along.
    const DeviceUnit def = ReadDeviceUnit(ReadText(kDefs / (chip + "def.apas")));
    // Only the name is used from this reading. The reader does not handle a uses clause, so the
    // problems it notes for a def unit are left aside and the clause is checked by the token walk
    // below.
    EXPECT_TRUE(platform::SameText(def.unitName, chip + "def"));
    TPascalParser p;
    p.SetText(ReadText(kDefs / (chip + "def.apas")));
    p.Prime();
    // Looks for the chip's name right after "uses" or a comma, so its place in the list does not
    // matter.
    bool usesChip = false;
    for (int guard = 0; p.CurToken->Kind != tokEnd && guard < 1000; ++guard, p.Advance())
      if (p.PrevToken->LowerText == "uses" || p.PrevToken->Text == ",")
        usesChip = usesChip || platform::SameText(p.CurToken->Text, chip);
    EXPECT_TRUE(usesChip);
  }

  // The device list: ".apas" files below Defs/ whose path (from Defs/ on: the checkout may
  // lie in a folder that holds "def") has no lower-case "def", each cut at the first "."
  // and upper-cased.
  std::multiset<std::string> listed, expected;
  for (const auto& e : fs::recursive_directory_iterator(kDefs)) {
    const std::string path = "Defs/" + fs::relative(e.path(), kDefs).string();
    if (!e.is_regular_file() || platform::LowerCase(e.path().extension().string()) != ".apas") continue;
    // The search minds case, so the "Defs/" put in front does not match while "ATmega16def.apas"
    // does.
    if (path.find("def") != std::string::npos) continue;
    const std::string name = e.path().filename().string();
    listed.insert(platform::UpperCase(name.substr(0, name.find('.'))));
  }
  for (const std::string& chip : kChips) expected.insert(platform::UpperCase(chip));
  // Multisets also show a unit that is listed twice, for example through a copy in a subfolder,
  // which plain sets would hide.
  EXPECT_EQ(listed, expected);
}

TEST(DeviceUnits, ScanWithoutUnknownTokensOrDirectives) {
  for (const auto& e : fs::directory_iterator(kDefs)) {
    if (e.path().extension() != ".apas") continue;
    SCOPED_TRACE(e.path().filename().string());
    TSynPasSyn scanner;
    scanner.SetLine(ReadText(e.path()), 0);
    int count = 0;
    for (; !scanner.GetEol(); scanner.Next(), ++count) {
      const TPasTokenKind k = scanner.GetTokenID();
      // Device units are compiled without the preprocessor: a directive would be dropped.
      ASSERT_NE(k, tokDirective) << scanner.GetToken();
      ASSERT_NE(k, tokUnknown) << scanner.GetToken();
    }
    // A file that could not be read yields no tokens and would otherwise pass the loop unseen.
    EXPECT_GT(count, 10);
  }
}

TEST(DeviceUnits, ConstantsAgreeWithAvrdudesChipDatabase) {
  if (!fs::exists("/etc/avrdude.conf")) GTEST_SKIP() << "avrdude's chip database is missing";
  // Fewer parts would mean that the reader lost its way in the file, and the comparisons below
  // would say little.
  ASSERT_GT(Avrdude().size(), 100u);
  for (const std::string& chip : kChips) {
    SCOPED_TRACE(chip);
    const DeviceUnit& u = Unit(chip);
    // A chip in the hand-made table must be absent here, so an entry cannot outlive the day
    // avrdude learns the chip.
    std::optional<ChipData> d = FromAvrdude(chip);
    if (kNotInAvrdude.count(chip)) {
      EXPECT_FALSE(d.has_value()) << "now in avrdude's database: check against it";
      d = kNotInAvrdude.at(chip);
    }
    ASSERT_TRUE(d.has_value());

    // Program memory in words; JMP and CALL, and two-word vectors, above 8 KB.
    EXPECT_EQ(u.Const("FLASHEND") * 2, d->flash);
    EXPECT_EQ(u.Const("FLASH_SIZE"), d->flash);
    // With 16384 bytes of flash this is true, and 21 vectors of two words give an INT_VECTORS_SIZE
    // of 42. With exactly 8192 bytes it is false and each vector takes one word.
    const bool hasCall = d->flash > 8192;
    EXPECT_EQ(u.Has("___NO_CALL"), !hasCall);
    const int64_t core = u.Const("CORE_VERSION");
    EXPECT_EQ(core == 4 || core == 5, hasCall) << "CORE_VERSION " << core;
    // The range check is needed besides the one above: on a small chip a missing CORE_VERSION,
    // read as -1, would satisfy "neither 4 nor 5".
    EXPECT_GE(core, 1);
    EXPECT_LE(core, 5);
    EXPECT_EQ(u.Const("INT_VECTORS_SIZE"), d->interrupts * (hasCall ? 2 : 1));

    EXPECT_EQ(u.Const("EEPROM_SIZE"), d->eeprom);
    EXPECT_EQ(u.Const("FLASH_PAGE_SIZE"), d->flashPage);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(u.Const("SIGNATURE_" + std::to_string(k)), d->signature[k]) << k;
  }
}

TEST(DeviceUnits, MemoryLayoutForTheStartUpCodeAndTheLinker) {
  const bool haveGcc = testsupport::HaveProgram("avr-gcc");
  for (const std::string& chip : kChips) {
    SCOPED_TRACE(chip);
    const DeviceUnit& u = Unit(chip);
    const int64_t ramEnd = u.Const("RAMEND"), size = u.Const("SRAM_SIZE"), start = u.Const("SRAM_START"),
                  frame = u.Const("LOCAL_FRAME");
    // Presence is tested by itself because Const turns a missing name into -1, which would show up
    // below only as puzzling arithmetic.
    for (const char* name : {"CORE_VERSION", "INT_VECTORS_SIZE", "FLASHEND", "RAMEND", "SRAM_SIZE", "SRAM_START",
                             "LOCAL_FRAME"})
      EXPECT_TRUE(u.Has(name)) << name;
    ASSERT_TRUE(u.HasRegister("SREG"));
    // I/O address 0x3F plus the 0x20 offset.
    EXPECT_EQ(u.registers.at("sreg").address, 0x5F);

    if (haveGcc) {
      const auto& macros = AvrGccMacros(chip);
      ASSERT_TRUE(macros.count("RAMEND") && macros.count("RAMSTART")) << "avr-gcc knows no " << chip;
      // HAS_MUL tells the code generator that products may use MUL and MOVW.
      EXPECT_EQ(u.Has("HAS_MUL"), macros.count("__AVR_HAVE_MUL__") == 1);
      if (u.Has("HAS_MUL")) {
        EXPECT_EQ(u.Const("HAS_MUL"), 1);
        EXPECT_EQ(macros.count("__AVR_HAVE_MOVW__"), 1u);
      }
      const int64_t libcEnd = Int(macros.at("RAMEND")), libcStart = AsNumber(macros.at("RAMSTART")).value_or(-1);
      // For a chip without SRAM avr-libc puts RAMEND below RAMSTART; the device units say 0
      // instead.
      if (libcEnd < libcStart) {
        EXPECT_EQ(ramEnd, 0) << "no SRAM";
      } else {
        EXPECT_EQ(ramEnd, libcEnd);
        EXPECT_EQ(start, libcStart);
      }
    }
    if (ramEnd == 0) {
      // Registers only: the linker places nothing in data memory and nothing sets a stack.
      EXPECT_EQ(size, 0);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(frame, 0);
      EXPECT_FALSE(u.HasRegister("SPL"));
      EXPECT_EQ(u.Const("CORE_VERSION"), 1);
      // The checks that follow divide up an SRAM that this chip does not have.
      continue;
    }
    // Both ends are included, hence the 1: for the ATmega16, 1119 - 96 + 1 = 1024.
    EXPECT_EQ(size, ramEnd - start + 1);
    EXPECT_GE(start, 0x60);
    // Work variables, then globals from SRAM_START + 32 up to RamTop; the top quarter holds
    // the frames (below LOCAL_FRAME) and the hardware stack (LOCAL_FRAME up to RAMEND).
    const int64_t ramTop = ramEnd - size / 4;
    // On the ATmega16 ramTop is 863 and start + 32 is 128, so globals have room. LOCAL_FRAME must
    // then lie from 865 to 1112; at 1112 the hardware stack still has 8 bytes, up to 1119.
    EXPECT_GT(ramTop, start + 32);
    EXPECT_GT(frame, ramTop + 1) << "no room for frames";
    EXPECT_LE(frame, ramEnd - 7) << "no room for the hardware stack";
    // The start-up code loads the high bytes only where SPH exists.
    ASSERT_TRUE(u.HasRegister("SPL"));
    EXPECT_EQ(u.registers.at("spl").address, 0x5D);
    // Up to 0xFF the stack pointer fits in one byte and there must be no SPH; above that it must
    // exist.
    EXPECT_EQ(u.HasRegister("SPH"), ramEnd > 0xFF);
    if (!u.HasRegister("SPH")) {
      EXPECT_LE(frame, 0xFF);
    }
  }
  // The ATmega16: 1 KB from $60 to $45F; globals up to 1119 - 256.
  const DeviceUnit& m16 = Unit("ATmega16");
  // Fixed numbers for one known chip, so that an error shared by the units and the formulas above
  // still shows.
  EXPECT_EQ(m16.Const("RAMEND"), 1119);
  EXPECT_EQ(m16.Const("SRAM_SIZE"), 1024);
  EXPECT_EQ(m16.Const("RAMEND") - m16.Const("SRAM_SIZE") / 4, 863);
}

TEST(DeviceUnits, RegistersAndBitsMatchAvrLibcAsAvrGccSelectsIt) {
  if (!testsupport::HaveProgram("avr-gcc")) GTEST_SKIP() << "avr-gcc is missing";
  for (const std::string& chip : kChips) {
    SCOPED_TRACE(chip);
    const DeviceUnit& u = Unit(chip);
    const auto& macros = AvrGccMacros(chip);
    ASSERT_FALSE(macros.empty());
    const bool noSram = u.Const("RAMEND") == 0;

    // Gathers the registers avr-libc defines, so the comparison runs both ways: the first loop
    // finds those a unit lacks, the second those it has too many.
    std::set<std::string> expected;
    for (const auto& [name, body] : macros) {
      if (name[0] == '_' || name.rfind("AVR_", 0) == 0) continue;  // internal and generic helper names
      auto r = AsRegister(macros, name);
      if (!r) continue;
      // avr-libc defines the stack pointer even for chips without SRAM, while the device units
      // must leave it out, as the layout test demands.
      if (noSram && (name == "SP" || name == "SPL" || name == "SPH")) continue;
      expected.insert(platform::LowerCase(name));
      auto it = u.registers.find(platform::LowerCase(name));
      if (it == u.registers.end()) {
        ADD_FAILURE() << name << " missing";
        continue;
      }
      EXPECT_EQ(it->second.address, r->address) << name;
      EXPECT_EQ(it->second.width, r->width) << name;
    }
    for (const auto& [key, reg] : u.registers) {
      EXPECT_TRUE(expected.count(key)) << reg.name << " is no register of avr-libc";
      // Every register lies in I/O or extended I/O space, below SRAM.
      EXPECT_GE(reg.address, 0x20) << reg.name;
      // Checks the last byte, not the first: without SRAM a word at 0x5E ends at 0x5F and passes,
      // while one at 0x5F would reach 0x60 and fail.
      EXPECT_LT(reg.address + reg.width - 1, noSram ? 0x60 : u.Const("SRAM_START")) << reg.name;
    }
    // Bit numbers and the other plain numbers agree where avr-libc has the name (the
    // signature comes from avrdude, which corrects avr-libc's ATmega165).
    int compared = 0;
    for (const auto& [key, value] : u.constants) {
      const std::string& name = u.spelling.at(key);
      auto m = macros.find(name);
      // FLASHEND has another meaning here: for 16 KB avr-libc gives the last byte address, 16383,
      // and the unit gives 8192 words. RAMEND is compared in the layout test, which allows for
      // chips without SRAM.
      if (m == macros.end() || name == "FLASHEND" || name == "RAMEND" || name.rfind("SIGNATURE_", 0) == 0) continue;
      if (auto v = AsNumber(m->second)) {
        EXPECT_EQ(value, *v) << name;
        ++compared;
      }
    }
    // Keeps the loop from passing when hardly any name was found in both places.
    EXPECT_GT(compared, 20);
  }
}

TEST(DeviceUnits, VectorConstantsAreWordAddressesInsideTheTable) {
  for (const std::string& chip : kChips) {
    SCOPED_TRACE(chip);
    const DeviceUnit& u = Unit(chip);
    // Words per vector: one where the table holds relative jumps, two where it holds JMP.
    const int64_t words = u.Has("___NO_CALL") ? 1 : 2;
    int vectors = 0;
    for (const auto& [key, value] : u.constants) {
      // The keys are lower-case, and the match is at the end of the name, so "int0_vect_num" is
      // not taken for a vector.
      if (key.size() < 5 || key.substr(key.size() - 5) != "_vect") continue;
      ++vectors;
      // Address 0 belongs to reset, which is no interrupt vector of the unit.
      EXPECT_GT(value, 0) << key;
      EXPECT_LT(value, u.Const("INT_VECTORS_SIZE")) << key;
      EXPECT_EQ(value % words, 0) << key;
      // The number is optional and -1 means it is not declared. Where it exists, vector 1 must lie
      // at word 2 on the ATmega16 and at word 1 on the ATmega8.
      const int64_t num = u.Const(key + "_num");
      if (num >= 0) {
        EXPECT_EQ(value, num * words) << key;
      }
    }
    EXPECT_GE(vectors, 2);
  }
  EXPECT_EQ(Unit("ATmega16").Const("INT0_vect"), 2);
  EXPECT_EQ(Unit("ATmega8").Const("INT0_vect"), 1);
}

TEST(DeviceUnits, CommittedUnitsAreWhatTheGeneratorWrites) {
  if (!testsupport::HaveProgram("python3") || !testsupport::HaveProgram("cpp") ||
      !fs::exists("/usr/lib/avr/include/avr/io.h") || !fs::exists("/etc/avrdude.conf"))
    GTEST_SKIP() << "python3, cpp, avr-libc or avrdude is missing";
  std::string out;
  // With --check the script's exit code tells whether the units agree; its error output is joined
  // to the normal output so that a failure message shows both.
  const std::string cmd =
      "python3 '" + std::string(KESTREL_SOURCE_DIR) + "/tools/devgen/devgen.py' --check 2>&1";
  EXPECT_EQ(testsupport::RunCommand(cmd, out), 0) << out;
}

#ifdef DEVUNITS_HAVE_COMPILER
// Compiles a chip's "def" unit (and through it the device unit, without the preprocessor)
// and then an empty program, in a scratch copy of the units.
TEST(DeviceUnits, EveryDeviceUnitCompilesWithItsDefUnitAndAnEmptyProgram) {
  for (const std::string& chip : kChips) {
    SCOPED_TRACE(chip);
    // A fresh folder for each chip keeps the compiled unit files out of the source tree and away
    // from those of other chips.
    testsupport::TempDir dir("devunits");
    for (const std::string& name : {chip + ".apas", chip + "def.apas"})
      fs::copy_file(kDefs / name, dir.path / name);
    // The def unit also brings in the library units.
    for (const char* name : {"math.apas", "delays.apas"})
      fs::copy_file(kDefs.parent_path() / "Uses" / name, dir.path / name);
    // The temporary stream closes at the end of this statement, so the program is completely
    // written before the compiler reads it.
    std::ofstream(dir.path / "empty.apas") << "program empty;\nbegin\nend.\n";

    // Shared by both compilations, and asked for the device constants in between. The compiler and
    // back end are made anew on each call.
    TProcessor processor;
    processor.SearchPath.push_back(platform::IncludeTrailingSeparator(dir.path.string()));
    processor.DeviceName = platform::UpperCase(chip);
    std::vector<std::string> errors;
    auto compile = [&](const std::string& name, bool isUnit) {
      TPascalCompiler c;
      TAvrBackEnd backEnd;
      c.SearchPaths = processor.SearchPath;
      c.Processor = &processor;
      c.BackEnd = &backEnd;
      // Errors are gathered as text rather than failing at once, so that the messages can be shown
      // together. Hints are dropped and do not fail the test.
      c.OnError = [&](std::unique_ptr<TErrorStructure> m) { errors.push_back(m->FileName + ": " + m->Text); };
      c.OnHint = [](std::unique_ptr<TErrorStructure>) {};
      c.SetDevice(processor.DeviceName);
      c.SetFileName((dir.path / name).string());
      c.SetSource(ReadText(dir.path / name), 1);
      return c.Compile(isUnit);
    };
    std::string all;
    EXPECT_EQ(compile(chip + "def.apas", true), 0);
    EXPECT_TRUE(fs::exists(dir.path / (chip + ".ulb")));
    for (const std::string& e : errors) all += e + "\n";
    EXPECT_TRUE(errors.empty()) << all;

    // The build driver reads the device constants from the symbol table.
    const DeviceUnit& u = Unit(chip);
    for (const char* name : {"CORE_VERSION", "INT_VECTORS_SIZE", "FLASHEND", "RAMEND", "SRAM_SIZE", "SRAM_START",
                             "LOCAL_FRAME"}) {
      // The symbol table holds values as text. Comparing them with the constants read earlier
      // shows that the compiler and the reader of this test understand the unit alike.
      TVariable* v = processor.FindGlobal(name);
      ASSERT_NE(v, nullptr) << name;
      EXPECT_EQ(platform::TextToInt(v->Value), std::optional<int64_t>(u.Const(name))) << name;
    }
    // Only the presence of this name carries meaning, so its value is not compared.
    EXPECT_EQ(processor.FindGlobal("___NO_CALL") != nullptr, u.Has("___NO_CALL"));

    // Without this, errors from the def unit would be counted again for the empty program.
    errors.clear();
    EXPECT_EQ(compile("empty.apas", false), 0);
    all.clear();
    for (const std::string& e : errors) all += e + "\n";
    EXPECT_TRUE(errors.empty()) << all;
  }
}
#endif

}  // namespace
