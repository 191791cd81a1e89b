// The final assembler and Intel HEX writer on hand-made ".dbg" files: line format, padding,
// checksums, the record layout by address, the round trip through avr-objcopy, and the
// failures that must leave no HEX file behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "UlbRecords.h"
#include "dbg_builder.h"
#include "unAVRUlb2Hex.h"

namespace {

using namespace dbg_builder;

// Collects what a run reports so that a test can compare it afterwards. The callback captures
// this, so a Writer has to stay where it was constructed: a copied callback would go on filling
// the first object's list.
struct Writer {
  TAVRulb2hex hex;
  std::vector<TErrorStructure> messages;
  Writer() {
    hex.OnMessage = [this](std::unique_ptr<TErrorStructure> m) { messages.push_back(*m); };
  }
};

// Checks the Intel HEX rules on every line: start code, byte count, hex digits, checksum.
void ExpectWellFormedHex(const std::vector<std::string>& lines) {
  // The loop stops before the last element, which has to be the empty text left after the final CR
  // LF and is checked on its own below.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(l);
    // The shortest record has 11 characters: the colon, two digits of count, four of address, two
    // of type and two of checksum. A failed ASSERT leaves only this helper, so the calling test
    // goes on.
    ASSERT_GE(l.size(), 11u);
    ASSERT_EQ(l[0], ':');
    unsigned sum = 0;
    // The sum takes in the checksum byte itself, so a valid record adds up to a multiple of 256.
    // For ":020000020000FC" it is 02 + 02 + FC = 0x100.
    for (std::size_t k = 1; k + 1 < l.size(); k += 2) sum += std::stoul(l.substr(k, 2), nullptr, 16);
    EXPECT_EQ(sum % 256, 0u) << "checksum";
    const unsigned count = std::stoul(l.substr(1, 2), nullptr, 16);
    // Each data byte takes two digits on top of the 11 fixed characters, so a full record of 0x10
    // bytes is 43 characters long.
    EXPECT_EQ(l.size(), 11 + 2 * count);
    // std::stoul reads small letters as well, so the demand for capital hex digits needs this
    // check of its own.
    for (char c : l.substr(1)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'));
  }
  EXPECT_EQ(lines.back(), "") << "the file ends with CR LF";
}

// Words of a HEX file as avr-objcopy reads them, low byte first.
std::vector<unsigned> WordsThroughObjcopy(const TempDir& dir, const std::string& hexPath) {
  // The command goes through the shell, so both paths stand in single quotes and a space in the
  // temporary folder's name does no harm. A failing objcopy is recorded, but the function still
  // returns what it can read.
  const std::string bin = dir / "image.bin";
  std::string cmd = "avr-objcopy -I ihex -O binary '" + hexPath + "' '" + bin + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string bytes = ReadFile(bin);
  std::vector<unsigned> words;
  // Bytes 0C 94 become the word 0x940C. The casts to unsigned char keep a byte such as 0x94 from
  // being sign-extended where char is signed. An odd byte at the end would be dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return words;
}

TEST(HexWriter, SampleProgramLineByLine) {
  TempDir dir;
  ASSERT_TRUE(SaveSampleProgram(dir / "prog.dbg"));
  Writer w;
  // The first record shows the layout: a JMP in words 0 and 1, FFFF in the unused words 2 and 3,
  // and the next JMP at word 4. Each word is written low byte first, so 940C appears as 0C94.
  ASSERT_EQ(w.hex.GenerateHex(dir / "prog.dbg", dir / "prog.hex"), 0);
  EXPECT_TRUE(w.messages.empty());
  auto lines = SplitCrLf(ReadFile(dir / "prog.hex"));
  // 24 words end exactly on a 16-byte boundary: three data records and no padded one.
  const std::vector<std::string> expected = {
      ":020000020000FC",
      HexRecord("100000000C940600FFFFFFFF0C94120001E010E2"),
      HexRecord("100010000093210103D000902001FFCF23970881"),
      HexRecord("1000200025960895" "0F920FB618950102" "030405FF"),
      ":00000001FF",
      "",
  };
  ExpectWellFormedHex(lines);
  // Equal lengths are asserted first because the loop below indexes both lists with the same i.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST(HexWriter, SampleProgramRoundTripsThroughObjcopy) {
  if (!HaveTool("avr-objcopy")) GTEST_SKIP() << "binutils-avr is not installed";
  TempDir dir;
  ASSERT_TRUE(SaveSampleProgram(dir / "prog.dbg"));
  Writer w;
  ASSERT_EQ(w.hex.GenerateHex(dir / "prog.dbg", dir / "prog.hex"), 0);
  // Comparing whole vectors checks the length and the FFFF fill of unused words too, not only the
  // opcodes.
  EXPECT_EQ(WordsThroughObjcopy(dir, dir / "prog.hex"), SampleProgramWords());
}

TEST(HexWriter, ExamplesOfSingleLines) {
  // The records use instruction number 0 and get their opcode text directly, so these cases test
  // layout, fill and checksum without needing an operand to be encoded. Word address 8 is byte
  // 0x10, which is why the lone CFFF lands in a second record after a first one full of FF.
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> words;  // address, opcode (and second word)
    std::vector<std::string> data;                   // expected data records
  };
  const std::vector<Case> cases = {
      {"eight NOPs", {{0, "0000"}, {1, "0000"}, {2, "0000"}, {3, "0000"}, {4, "0000"}, {5, "0000"}, {6, "0000"}, {7, "0000"}},
       {":1000000000000000000000000000000000000000F0"}},
      {"a JMP padded with FFFF", {{0, "940C:002A"}}, {":100000000C942A00FFFFFFFFFFFFFFFFFFFFFFFF32"}},
      {"CFFF alone at byte 0010", {{8, "CFFF"}},
       {":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":10001000FFCFFFFFFFFFFFFFFFFFFFFFFFFFFFFF20"}},
      {"a gap of three words", {{0, "9508"}, {4, "9518"}}, {HexRecord("100000000895FFFFFFFFFFFF1895FFFFFFFFFFFF")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Dbg d;
    for (const auto& [addr, word] : c.words) {
      // The UlbInstruction is a view of the record held in d: setting the word through it, even
      // through a const object, changes what d.Save writes.
      const UlbInstruction r(d.Instr(0, "", "", addr));
      // A two-word opcode is written as "940C:002A": characters 0 to 3 are the first word and the
      // text from character 5 on is the second, past the colon.
      r.SetWord(word.substr(0, 4));
      if (word.size() > 4) r.SetWord2(word.substr(5));
    }
    ASSERT_TRUE(d.Save(dir / "p.dbg"));
    Writer w;
    ASSERT_EQ(w.hex.GenerateHex(dir / "p.dbg", dir / "p.hex"), 0);
    auto lines = SplitCrLf(ReadFile(dir / "p.hex"));
    std::vector<std::string> expected = {":020000020000FC"};
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    expected.push_back(":00000001FF");
    expected.push_back("");
    EXPECT_EQ(lines, expected);
  }
}

TEST(HexWriter, EmptyDbgGivesTwoLines) {
  TempDir dir;
  Dbg d;
  // There is a tail but no instruction, so the HEX file holds the opening address record and the
  // end record with no data between them. A container without code is a success, not an error.
  d.Tail({"prog.apas"});
  ASSERT_TRUE(d.Save(dir / "p.dbg"));
  Writer w;
  ASSERT_EQ(w.hex.GenerateHex(dir / "p.dbg", dir / "p.hex"), 0);
  EXPECT_EQ(ReadFile(dir / "p.hex"), ":020000020000FC\r\n:00000001FF\r\n");
}

TEST(HexWriter, DbgIsRewrittenWithOpcodes) {
  TempDir dir;
  ASSERT_TRUE(SaveSampleProgram(dir / "prog.dbg"));
  Writer w;
  ASSERT_EQ(w.hex.GenerateHex(dir / "prog.dbg", dir / "prog.hex"), 0);
  TULBFile f;
  ASSERT_EQ(f.LoadFromFile(dir / "prog.dbg"), 0);
  const auto words = SampleProgramWords();
  int instructions = 0;
  for (std::size_t i = 0; i < f.Count(); ++i) {
    const UlbInstruction r(f[i]);
    // Labels, routine marks and the like carry no opcode, so only the two instruction kinds are
    // compared. The count of 18 after the loop proves that the filter did not skip everything.
    if (r.Kind() != rkInstruction && r.Kind() != rkAsmInstruction) continue;
    ++instructions;
    SCOPED_TRACE(testing::Message() << "record " << i << " at " << r.Address());
    // The record's address is the index into the expected words. Using at() makes a wrong address
    // fail with an exception instead of reading past the vector. For a two-word instruction this
    // compares the first word only.
    EXPECT_EQ(r.Word(), WordText(words.at(static_cast<std::size_t>(r.Address()))));
    const bool data = r.Op1().starts_with("DATA ");
    EXPECT_EQ(r.Encoded(), data ? "" : "1") << "only records encoded in this run are marked";
    // Numbers 3 and 8 are ADIW and SBIW. The image holds the same amounts as their second
    // operands: 9625 is ADIW R28, 5 and 9723 is SBIW R28, 3.
    if (r.Number() == 3 || r.Number() == 8) {
      EXPECT_EQ(r.Op2(), r.Number() == 8 ? "3" : "5") << "frame size kept";
    }
  }
  EXPECT_EQ(instructions, 18);

  // A second run over the encoded file writes the same image.
  const std::string first = ReadFile(dir / "prog.hex");
  // The second run overwrites the same HEX file, so the first image had to be read before it. Its
  // input now has opcodes and encoded marks already filled in, and these must not change the
  // result.
  Writer again;
  ASSERT_EQ(again.hex.GenerateHex(dir / "prog.dbg", dir / "prog.hex"), 0);
  EXPECT_EQ(ReadFile(dir / "prog.hex"), first);
}

TEST(HexWriter, ImageAbove64KBUsesExtendedLinearAddress) {
  TempDir dir;
  Dbg d;
  // The jump at word 0 takes its target from the routine at 0x8004, which lies in the second 64 KB
  // block. There the RJMP to itself gives CFFF, and the two-word CALL at 0x8005 makes the routine
  // end at 0x8007.
  d.Vector(32, "far", 0);
  d.RoutineStart("far", "far", 0x8004);
  d.Instr(29, "far", "", 0x8004);
  d.Instr(36, "far", "", 0x8005);
  d.RoutineEnd("far", 0x8007);
  UlbInstruction(d.Instr(0, "", "", 0x10000)).SetWord("9508");  // the third 64 KB block
  ASSERT_TRUE(d.Save(dir / "p.dbg"));
  Writer w;
  ASSERT_EQ(w.hex.GenerateHex(dir / "p.dbg", dir / "p.hex"), 0) << (w.messages.empty() ? "" : w.messages[0].Text);
  auto lines = SplitCrLf(ReadFile(dir / "p.hex"));
  ExpectWellFormedHex(lines);
  EXPECT_EQ(lines.front(), ":020000020000FC");
  // Byte 0x10000 is word 0x8000; byte 0x20000 is word 0x10000.
  auto at = [&lines](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  // The lambda gives the line's index, or lines.size() when the line is absent, so the two
  // ASSERT_LT checks mean "found" and must come before the indexing. The checksums follow from the
  // block number: 02 + 04 + 01 = 07 gives F9, and 02 + 04 + 02 = 08 gives F8.
  const auto ext1 = at(":020000040001F9");
  const auto ext2 = at(":020000040002F8");
  ASSERT_LT(ext1, static_cast<long>(lines.size()));
  ASSERT_LT(ext2, static_cast<long>(lines.size()));
  // A record's own address has only 16 bits, so it ends at FFF0 for a block and starts again at
  // 0000 after each extended address record.
  EXPECT_EQ(lines[static_cast<std::size_t>(ext1 - 1)].substr(0, 9), ":10FFF000") << "the last record of the first block";
  EXPECT_EQ(lines[static_cast<std::size_t>(ext1 + 1)], HexRecord("10000000FFFFFFFFFFFFFFFFFFCF0E940480FFFF"));
  EXPECT_EQ(lines[static_cast<std::size_t>(ext2 + 1)].substr(0, 13), ":100000000895");
  // A plain return, not GTEST_SKIP, since the checks above have already run and their result
  // should count.
  if (!HaveTool("avr-objcopy")) return;
  auto words = WordsThroughObjcopy(dir, dir / "p.hex");
  // The last opcode is at word 0x10000 and its record is filled up to eight words, hence 0x10000 +
  // 8.
  ASSERT_EQ(words.size(), 0x10008u);
  EXPECT_EQ(words[0], 0x940Cu);
  EXPECT_EQ(words[1], 0x8004u);
  EXPECT_EQ(words[0x8004], 0xCFFFu);
  EXPECT_EQ(words[0x8005], 0x940Eu);
  EXPECT_EQ(words[0x8006], 0x8004u);
  EXPECT_EQ(words[0x10000], 0x9508u);
}

TEST(HexWriter, SymbolsLabelsAndFrames) {
  TempDir dir;
  Dbg d;
  d.RoutineStart("main", "main", 0);
  d.Instr(134, "", "", 0);
  d.RoutineEnd("main", 1);
  d.RoutineStart("Sub1", "main_sub1", 1);
  d.Label("Loop", 1);
  d.Instr(37, "", "", 1);
  d.RoutineEnd("Sub1", 2);
  d.Global("t", 3, 0x0065, "main.apas");
  d.Global("u", 1, 0x0165, "main.apas");
  d.Local("main_sub1_local_a", 4, 0, "main.apas", "Sub1");
  d.Local("FARG_Sub1", 2, 4, "main.apas", "Sub1");
  d.Local("FARG_Sub1+2", 1, 6, "main.apas", "Sub1");
  // This local belongs to a routine that does not exist. It must neither stop the run nor add to
  // another routine's frame.
  d.Local("orphan", 9, 0, "other.apas", "nosuch");
  d.Constant("tbl", 2, {"0201"});
  d.Tail({"main.apas"});
  ASSERT_TRUE(d.Save(dir / "p.dbg"));
  Writer w;
  ASSERT_EQ(w.hex.GenerateHex(dir / "p.dbg", dir / "p.hex"), 0);
  const TAVRulb2hex& h = w.hex;
  // Symbols are found in any case, and an offset has to stay within the variable: t has 3 bytes at
  // 0x65, so t+2 is 0x67 and t+3 gives -1.
  EXPECT_EQ(h.SymbolAddress("t"), 0x65);
  EXPECT_EQ(h.SymbolAddress("T+1"), 0x66);
  EXPECT_EQ(h.SymbolAddress("t+2"), 0x67);
  EXPECT_EQ(h.SymbolAddress("t+3"), -1);
  EXPECT_EQ(h.SymbolAddress("t+0"), 0x65);
  EXPECT_EQ(h.SymbolAddress("tbl"), 2);
  // A single @ takes the low byte and @@ the high byte of the address. For u at 0x0165 that is
  // 0x65 and 0x01; for t+2 at 0x0067 the high byte is 0, which has to stay distinct from the -1
  // for an unknown name.
  EXPECT_EQ(h.SymbolAddressByte("@@u"), 1);
  EXPECT_EQ(h.SymbolAddressByte("@u"), 0x65);
  EXPECT_EQ(h.SymbolAddressByte("@@t+2"), 0);
  EXPECT_EQ(h.SymbolAddressByte("@nosuch"), -1);
  EXPECT_EQ(h.LabelAddress("loop"), 1);
  EXPECT_EQ(h.LabelAddress("MAIN_SUB1"), 1);
  EXPECT_EQ(h.LabelAddress("main_sub1:"), 1) << "the routine key keeps its colon";
  EXPECT_EQ(h.LabelAddress("nosuch"), -1);
  // #Push counts the routine's locals only, here 4 bytes. #Pop adds the FARG entries of 2 and 1
  // bytes, which makes 7. A known routine without locals gives 0, while text that names no known
  // frame gives -1.
  EXPECT_EQ(h.FrameAdjustValue("#Push_main_sub1"), 4);
  EXPECT_EQ(h.FrameAdjustValue("#Pop_main_sub1"), 7);
  EXPECT_EQ(h.FrameAdjustValue("#Push_main"), 0);
  EXPECT_EQ(h.FrameAdjustValue("#Push_MAIN_SUB1"), -1) << "routine names compare case-sensitively";
  EXPECT_EQ(h.FrameAdjustValue("#push_main_sub1"), -1);
  EXPECT_EQ(h.FrameAdjustValue("12"), -1);
}

// Inline assembler and the start-up code name device registers and globals as declared
// ("OUT PORTB, R16", "OUT SPL, R28"); their debug records carry "_portb", "_spl". The
// address of a routine ("LDI R30, @routine" before ICALL) is its label's word address.
TEST(HexWriter, DeclaredNamesAndRoutineAddresses) {
  TempDir dir;
  Dbg d;
  d.RoutineStart("main", "main", 0);
  d.Instr(102, "SPL", "R28", 0);     // OUT SPL, R28
  d.Instr(102, "PortB", "R16", 1);   // any case
  // STS takes two words, 2 and 3, so the next instruction starts at address 4.
  d.Instr(82, "counter+1", "R16", 2);  // STS of a global's second byte
  d.Instr(69, "R30", "@p_handler", 4);
  d.Instr(69, "R31", "@@p_handler", 5);
  d.RoutineEnd("main", 6);
  d.RoutineStart("handler", "p_handler", 0x123);
  d.Instr(37, "", "", 0x123);
  d.RoutineEnd("handler", 0x124);
  // Globals carry data addresses, while OUT encodes I/O addresses, which are 0x20 lower: 0x5D
  // becomes $3D and 0x38 becomes $18, as the opcodes at the end show.
  d.Global("_spl", 1, 0x5D, "ATmega16.apas");
  d.Global("_portb", 1, 0x38, "ATmega16.apas");
  d.Global("_counter", 2, 0x60, "p.apas");
  d.Tail({"p.apas"});
  ASSERT_TRUE(d.Save(dir / "p.dbg"));
  Writer w;
  ASSERT_EQ(w.hex.GenerateHex(dir / "p.dbg", dir / "p.hex"), 0) << (w.messages.empty() ? "" : w.messages[0].Text);
  const TAVRulb2hex& h = w.hex;
  EXPECT_EQ(h.SymbolAddress("SPL"), 0x5D);
  EXPECT_EQ(h.SymbolAddress("counter+1"), 0x61);
  // The lookup may add one leading underscore to a name but does not take one away: "SPL" and
  // "_spl" both find the symbol, "__spl" does not.
  EXPECT_EQ(h.SymbolAddress("_spl"), 0x5D);
  EXPECT_EQ(h.SymbolAddress("__spl"), -1);
  EXPECT_EQ(h.SymbolAddressByte("@p_handler"), 0x23);
  EXPECT_EQ(h.SymbolAddressByte("@@p_handler"), 0x01);
  TULBFile out;
  ASSERT_EQ(out.LoadFromFile(dir / "p.dbg"), 0);
  std::vector<std::string> words;
  for (const auto& r : out.Records())
    if (r->Kind() == rkInstruction) words.emplace_back(UlbInstruction(*r).Word());
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[0], "BFCD");  // OUT $3D, R28
  EXPECT_EQ(words[1], "BB08");  // OUT $18, R16
}

TEST(HexWriter, ServicesOnTexts) {
  EXPECT_EQ(TAVRulb2hex::SwapWordBytes("940C"), "0C94");
  EXPECT_EQ(TAVRulb2hex::SwapWordBytes(""), "");
  // The checksum is the two's complement of the byte sum, taken over the digits between the colon
  // and the checksum: 02 + 02 = 04 gives FC.
  EXPECT_EQ(TAVRulb2hex::HexLineChecksum("020000020000"), "FC");
  EXPECT_EQ(TAVRulb2hex::HexLineChecksum("00000001"), "FF");
  EXPECT_EQ(TAVRulb2hex::HexLineChecksum("10000000" + std::string(32, '0')), "F0");
}

// Failures: each leaves no HEX file, and the ".dbg" as stated.
class HexFailure : public testing::Test {
protected:
  // Members are initialized in the order they are declared, so dir has to stand before the two
  // paths built from it.
  TempDir dir;
  Writer w;
  std::string dbg = dir / "p.dbg";
  std::string hex = dir / "p.hex";

  // Saves the container and keeps its bytes before the writer sees them.
  // ExpectNoHexAndDbgUntouched compares against that copy, so it only makes sense after Run; tests
  // that call GenerateHex directly make their own comparison.
  int Run(const Dbg& d) {
    EXPECT_TRUE(d.Save(dbg));
    before = ReadFile(dbg);
    return w.hex.GenerateHex(dbg, hex);
  }
  void ExpectNoHexAndDbgUntouched() {
    EXPECT_FALSE(std::filesystem::exists(hex));
    EXPECT_EQ(ReadFile(dbg), before);
  }
  std::string before;
};

// Labels that differ only in case are the same label, and the message quotes the second spelling.
TEST_F(HexFailure, DuplicateLabelsDifferingInCase) {
  Dbg d;
  d.Label("Loop", 0);
  d.Instr(134, "", "", 0);
  d.Label("loop", 1);
  EXPECT_EQ(Run(d), 1);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].Code, 5);
  EXPECT_EQ(w.messages[0].Text, "Error in ASM code: Duplicate label found \"loop\"");
  ExpectNoHexAndDbgUntouched();
}

TEST_F(HexFailure, EncoderResultBecomesMessage) {
  Dbg d;
  // This NOP encodes without trouble before the next record fails. The untouched ".dbg" therefore
  // shows that opcodes found before an error are not saved.
  d.Instr(134, "", "", 0, 3);
  d.Instr(2, "R1", "R40", 1, 12);
  EXPECT_EQ(Run(d), 1);
  ASSERT_EQ(w.messages.size(), 1u);
  const TErrorStructure& m = w.messages[0];
  EXPECT_EQ(m.Code, 1);
  EXPECT_EQ(m.Text, "Error in ASM code: Register is out of range \"2\" at \"ADC R1, R40\"");
  EXPECT_EQ(m.Position, MakePosition(12, 0));
  EXPECT_EQ(m.FileName, "");
  EXPECT_EQ(m.Kind, mkError);
  ExpectNoHexAndDbgUntouched();
}

TEST_F(HexFailure, EncoderResultsMapToTheirTexts) {
  struct Case {
    int number;
    const char* op0;
    const char* op1;
    int code;
    const char* text;
  };
  // Several values sit just past a limit: 256 for the 8-bit constant of LDI, and 4194304, which is
  // 2 to the 22nd, for the address of CALL. Codes 4, 9 and 10 share one text, so the code has to
  // be compared as well.
  const Case cases[] = {
      {1, "R3", "X", 0, "Error in ASM code: Argument must be register \"1\" at \"ADD R3, X\""},
      {69, "R16", "256", 2, "Error in ASM code: Constant argument is out of range \"69\" at \"LDI R16, 256\""},
      {29, "nowhere", "", 3, "Error in ASM code: Label not found \"29\" at \"RJMP nowhere\""},
      {36, "4194304", "", 4, "Error in ASM code: Address is out of range \"36\" at \"CALL 4194304\""},
      {5, "R16", "zz", 9, "Error in ASM code: Address is out of range \"5\" at \"SUBI R16, zz\""},
      {113, "NOSUCH", "1", 10, "Error in ASM code: Address is out of range \"113\" at \"SBI NOSUCH, 1\""},
      {71, "R0", "Y+5", 0, "Error in ASM code: Argument must be register \"71\" at \"LD R0, Y+5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Dbg d;
    d.Instr(c.number, c.op0, c.op1, 0, 4);
    // The fixture's Writer serves all cases, so the messages of the case before must go. The same
    // writer object also has to start each run afresh.
    w.messages.clear();
    EXPECT_EQ(Run(d), 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].Code, c.code);
    EXPECT_EQ(w.messages[0].Text, c.text);
    ExpectNoHexAndDbgUntouched();
  }
}

// The source line alone does not tell which instruction of a statement failed, nor in
// which routine: the message names both.
TEST_F(HexFailure, MessageNamesTheRoutineAndTheInstruction) {
  Dbg d;
  d.Global("_n", 1, 0x60, "prog.apas");
  // The routine is recorded with a colon after its name, but the message has to show it without
  // one.
  d.RoutineStart("main", "prog_main:", 0);
  d.Instr(134, "", "", 0, 11);
  d.Instr(70, "R16", "_n", 1, 12);
  d.Instr(70, "R16", "_n+1", 3, 12);  // a byte variable has no byte 1
  EXPECT_EQ(Run(d), 1);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].Code, 9);
  EXPECT_EQ(w.messages[0].Text,
            "Error in ASM code: Address is out of range \"70\" in routine prog_main at \"LDS R16, _n+1\"");
  EXPECT_EQ(w.messages[0].Position, MakePosition(12, 0));
  ExpectNoHexAndDbgUntouched();
}

TEST_F(HexFailure, UnknownInstructionNumber) {
  Dbg d;
  for (int i = 0; i < 57; ++i) d.Instr(134, "", "", i);
  // 57 is the word address of this instruction and also the number of records added before it, so
  // the expected text fits either reading.
  d.Instr(140, "r16", "r17", 57, 9);
  EXPECT_EQ(Run(d), 1);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].Text, "Error in ASM code: Unknown instruction \"57@140 r16 r17\"");
  EXPECT_EQ(w.messages[0].Position, MakePosition(9, 0));
  ExpectNoHexAndDbgUntouched();
}

TEST_F(HexFailure, UnreadableRegisterEndsTheRun) {
  Dbg d;
  // "rx" is treated differently from the "X" given to ADD above: it cannot be read as a register
  // at all, so the run ends with the general message and code 430 instead of one that names the
  // instruction.
  d.Instr(1, "rx", "r1", 0);
  EXPECT_EQ(Run(d), 1);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].Code, 430);
  EXPECT_EQ(w.messages[0].Text, "Error occured while generating HEX");
  ExpectNoHexAndDbgUntouched();
}

TEST_F(HexFailure, DbgThatDoesNotLoad) {
  // The lengths are given to std::string explicitly because a plain literal would end at its first
  // zero byte.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"wrong magic", std::string("ULX\xff\xff\xff\xff", 7)},
      {"string longer than the file", std::string("ULB") + std::string(32, '\0') + std::string("\x10\x00\x00\x00", 4) + "ab"},
      {"empty file", ""},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // The bytes are written directly, past Dbg::Save, so the file is compared with them and not
    // with the fixture's copy.
    WriteFile(dbg, bytes);
    w.messages.clear();
    EXPECT_EQ(w.hex.GenerateHex(dbg, hex), 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].Text, "Could not read debug file: " + dbg);
    EXPECT_FALSE(std::filesystem::exists(hex));
    EXPECT_EQ(ReadFile(dbg), bytes);
  }
  w.messages.clear();
  EXPECT_EQ(w.hex.GenerateHex(dir / "missing.dbg", hex), 1);
  EXPECT_EQ(w.messages.size(), 1u);
  // Trying to load a missing file must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.dbg"));
}

TEST_F(HexFailure, CodeGoingBackwardsOrOverlapping) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> records;  // address, instruction number
    const char* arg;
    const char* instruction;  // the one that overlaps
  };
  const Case cases[] = {
      {"backwards", {{0, 134}, {1, 134}, {2, 134}, {1, 37}}, "$0001", "RET"},
      {"second word of a JMP", {{0, 32}, {1, 134}}, "$0001", "NOP"},
      {"same address twice", {{4, 134}, {4, 134}}, "$0004", "NOP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dbg d;
    d.Label("here", 0);
    // Only number 32, the JMP, needs a target. The label "here" lets it encode, so that the
    // overlap is what fails: the JMP at 0 fills words 0 and 1, and the NOP at 1 hits its second
    // word.
    for (const auto& [addr, n] : c.records) d.Instr(n, n == 32 ? "here" : "", "", addr, 21);
    w.messages.clear();
    EXPECT_EQ(Run(d), 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].Text,
              std::string("Error in ASM code: Code overlaps earlier code at word address \"") + c.arg + "\" at \"" +
                  c.instruction + "\"");
    EXPECT_EQ(w.messages[0].Position, MakePosition(21, 0));
    EXPECT_FALSE(std::filesystem::exists(hex));
  }
}

TEST_F(HexFailure, AddressesOutsideProgramMemoryAndBadOpcodes) {
  {
    Dbg d;
    // The address is reported as 32 bits in hex, so -1 appears as $FFFFFFFF. The next block uses
    // 0x400000, the first word address past 22 bits.
    UlbInstruction(d.Instr(0, "", "", -1)).SetWord("0000");
    EXPECT_EQ(Run(d), 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].Text, "Error in ASM code: Address is out of range \"$FFFFFFFF\"");
  }
  {
    Dbg d;
    UlbInstruction(d.Instr(0, "", "", 0x400000)).SetWord("0000");
    w.messages.clear();
    EXPECT_EQ(Run(d), 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].Text, "Error in ASM code: Address is out of range \"$00400000\"");
  }
  // Each text breaks the four-digit rule in another way: too short, no hex digits, a prefix, too
  // long. "0x12" does have four characters, so a check of length alone would let it pass.
  for (const char* bad : {"94C", "XYZW", "0x12", "12345"}) {
    Dbg d;
    UlbInstruction(d.Instr(0, "", "", 0)).SetWord(bad);
    w.messages.clear();
    EXPECT_EQ(Run(d), 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].Text, std::string("Error in ASM code: Invalid opcode \"") + bad + "\"");
  }
  EXPECT_FALSE(std::filesystem::exists(hex));
}

TEST_F(HexFailure, HexThatCannotBeWrittenStillSavesTheDbg) {
  Dbg d;
  d.Instr(134, "", "", 0);
  ASSERT_TRUE(d.Save(dbg));
  // The folder does not exist, so encoding succeeds and only the writing of the HEX file fails. By
  // then the ".dbg" already holds the opcodes, which is why the NOP reads "0000" afterwards.
  const std::string badHex = dir / "no/such/folder/p.hex";
  EXPECT_EQ(w.hex.GenerateHex(dbg, badHex), 1);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].Text, "Could not save hex: " + badHex + ": No such file or directory");
  TULBFile f;
  ASSERT_EQ(f.LoadFromFile(dbg), 0);
  EXPECT_EQ(UlbInstruction(f[0]).Word(), "0000");
}

TEST_F(HexFailure, CancelSavesWhatWasEncoded) {
  Dbg d;
  for (int i = 0; i < 6; ++i) d.Instr(134, "", "", i);
  ASSERT_TRUE(d.Save(dbg));
  std::vector<std::string> steps;
  // The total passed on is the last index, 5 for six records. Setting abort at position 3 stops
  // before that record is encoded, so records 0 to 2 have opcodes and 3 to 5 stay empty. The
  // callback holds a reference to the local steps, while w lives on in the fixture, so no run may
  // follow this test body.
  w.hex.OnProgress = [&steps](const std::string& text, int pos, bool& abort, int total) {
    steps.push_back(text + " " + std::to_string(pos) + "/" + std::to_string(total));
    if (text == "Generating HEX" && pos == 3) abort = true;
  };
  EXPECT_EQ(w.hex.GenerateHex(dbg, hex), 1);
  EXPECT_TRUE(w.messages.empty()) << "a cancel sends no message";
  EXPECT_FALSE(std::filesystem::exists(hex));
  EXPECT_EQ(steps.front(), "Initializing HEX 0/5");
  EXPECT_EQ(steps.back(), "Generating HEX 3/5");
  TULBFile f;
  ASSERT_EQ(f.LoadFromFile(dbg), 0);
  for (std::size_t i = 0; i < f.Count(); ++i) EXPECT_EQ(UlbInstruction(f[i]).Word(), i < 3 ? "0000" : "") << i;
}

// The build hands the linked container over in memory instead of through the ".dbg" the
// linker used to write: the HEX file, the saved ".dbg" and the messages must be those of the
// file form, for a program that encodes and for each way the encoding fails (where the file
// form leaves the linker's ".dbg" untouched, the memory form saves the container unchanged).
TEST(HexWriterInMemory, WritesWhatTheFileFormWrites) {
  struct Case {
    const char* name;
    std::function<void(Dbg&)> build;
  };
  const Case cases[] = {
      {"sample program", [](Dbg& d) { BuildSampleProgram(d); }},
      {"register out of range",
       [](Dbg& d) {
         // The LDI can be encoded before the ADC fails, so an opcode left behind in memory would
         // show up in the saved container.
         d.Instr(69, "R16", "@@L", 0, 3);
         d.Label("L", 1);
         d.Instr(2, "R1", "R40", 1, 12);
       }},
      {"unknown instruction",
       [](Dbg& d) {
         d.Instr(134, "", "", 0);
         d.Instr(140, "r16", "r17", 1, 9);
       }},
      {"unreadable register", [](Dbg& d) { d.Instr(1, "rx", "r1", 0); }},
      {"duplicate labels",
       [](Dbg& d) {
         d.Label("Loop", 0);
         d.Instr(134, "", "", 0);
         d.Label("loop", 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fileDir, memoryDir;
    Writer fileWriter, memoryWriter;
    // Both forms need a container of their own, built by the same function, so that neither run
    // can see what the other did to its records.
    Dbg onDisk, inMemory;
    c.build(onDisk);
    c.build(inMemory);
    ASSERT_TRUE(onDisk.Save(fileDir / "p.dbg"));
    // This snapshot has to be taken before the run, since GenerateHex works on the container
    // itself. On failure the saved ".dbg" must equal it byte for byte.
    const std::string handedOver = inMemory.file.SaveToBuffer();
    const int fileResult = fileWriter.hex.GenerateHex(fileDir / "p.dbg", fileDir / "p.hex");
    const int memoryResult = memoryWriter.hex.GenerateHex(inMemory.file, memoryDir / "p.dbg", memoryDir / "p.hex");
    EXPECT_EQ(memoryResult, fileResult);
    ASSERT_EQ(memoryWriter.messages.size(), fileWriter.messages.size());
    for (std::size_t i = 0; i < fileWriter.messages.size(); ++i)
      EXPECT_EQ(memoryWriter.messages[i].Text, fileWriter.messages[i].Text);
    EXPECT_EQ(std::filesystem::exists(memoryDir / "p.hex"), std::filesystem::exists(fileDir / "p.hex"));
    if (std::filesystem::exists(fileDir / "p.hex")) {
      EXPECT_EQ(ReadFile(memoryDir / "p.hex"), ReadFile(fileDir / "p.hex"));
    }
    EXPECT_EQ(ReadFile(memoryDir / "p.dbg"), ReadFile(fileDir / "p.dbg"));
    if (fileResult != 0) {
      EXPECT_EQ(ReadFile(memoryDir / "p.dbg"), handedOver);
    }
  }
}

TEST(HexWriterMessages, OnlyTheFirst99AreSent) {
  Writer w;
  // The texts 0 to 119 serve as serial numbers: the last message sent is number 98, which makes 99
  // in all, while ErrorCount still reaches 120. The folder is cut from the file name in the
  // message.
  for (int i = 0; i < 120; ++i) w.hex.ReportError(2, 0, "/some/folder/unit.apas", std::to_string(i), "");
  EXPECT_EQ(w.hex.ErrorCount, 120);
  ASSERT_EQ(w.messages.size(), 99u);
  EXPECT_EQ(w.messages[0].FileName, "unit.apas");
  EXPECT_EQ(w.messages[98].Text, "Error in ASM code: Constant argument is out of range \"98\"");
  // Without a receiver nothing is sent, but the count goes on.
  TAVRulb2hex quiet;
  quiet.ReportError(0, 0, "", "", "");
  EXPECT_EQ(quiet.ErrorCount, 1);
}

}  // namespace
