// The programmer's HEX readers and writers: a table of lines with their errors and line
// numbers, files of srec_cat, avr-objcopy and kestrel's own writer loaded against their
// binaries, and the writers' output line by line and read back by avr-objcopy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "FileSizeLimit.h"
#include "UlbRecords.h"
#include "dbg_builder.h"
#include "HexFile.h"
#include "unAVRUlb2Hex.h"

namespace {

using dbg_builder::HaveTool;
using dbg_builder::ReadFile;
using dbg_builder::SplitCrLf;
using dbg_builder::WriteFile;

// The same seed gives the same bytes on each run, since the standard fixes the output of mt19937.
// A failure can therefore be repeated. The cast keeps the low 8 bits of each 32-bit number.
std::vector<uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Goes by the string's length, so zero bytes inside a binary file are kept.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A record from its digits without the checksum.
const auto& Rec = dbg_builder::HexRecord;

// A failed ASSERT leaves this helper and not the test that called it. The failure is recorded with
// the command, and the caller goes on with its next statement.
void RunOrFail(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

TEST(HexReader, TableOfLines) {
  // An empty error selects the checks for a good load, and bytes is read in that case alone. For a
  // bad text, line is the number the message must carry, counted from 1, or 0 when the text has no
  // line at all.
  struct Case {
    const char* name;
    std::string text;
    int line;           // 0 with error "" = loads
    const char* error;  // "" = loads
    std::map<uint32_t, uint8_t> bytes;  // expected image bytes after a good load
  };
  // The helper appends the checksum: the bytes 02 00 10 00 11 AA add up to CD, so the record ends
  // in 33, which brings the sum to 00 modulo 256.
  const std::string data2 = Rec("0200100011AA");  // 11 AA at 0010
  // A segment address counts in units of 16 bytes and a linear address in units of 64 KB. Segment
  // 0123 with offset 0005 is 0x1235, while linear 0001 with the same offset is 0x10005. Segment
  // FFFF with offset 0010 gives 0x100000, the first address past the image. An error about the
  // whole text, such as a missing end record, carries the number of its last line.
  const std::vector<Case> cases = {
      {"the IDE's file: zero segment record, data, end", ":020000020000FC\r\n" + data2 + "\r\n:00000001FF\r\n", 0, "",
       {{0x10, 0x11}, {0x11, 0xAA}, {0x12, 0xFF}, {0x0F, 0xFF}}},
      {"lower-case digits, blanks and tabs around", " \t" + Rec("01000000ab") + " \t\n", 0, "", {{0, 0xAB}}},
      {"line ends CR alone", Rec("0100000012") + "\r" + Rec("0100010034") + "\r", 0, "", {{0, 0x12}, {1, 0x34}}},
      {"an extended linear address of 1", ":020000040001F9\n" + Rec("0100050077"), 0, "", {{0x10005, 0x77}, {5, 0xFF}}},
      {"an extended segment address of 1000 is 64 KB", Rec("020000021000") + "\n" + Rec("0100050077"), 0, "",
       {{0x10005, 0x77}}},
      {"a segment address that is not a multiple of 64 KB", Rec("020000020123") + "\n" + Rec("0100050077"), 0, "",
       {{0x1235, 0x77}}},
      {"lines after the end record are read", ":00000001FF\n" + Rec("0100020066"), 0, "", {{2, 0x66}}},
      {"start address records and unknown types are ignored",
       Rec("0400000500001234") + "\n" + Rec("0400000300001234") + "\n" + Rec("01000007AA"), 0, "", {{0, 0xFF}}},
      {"an empty data record anywhere stores nothing", Rec("020000040FFF") + "\n" + Rec("00FFFF00"), 0, "", {}},
      {"the last byte of the image", Rec("02000004000F") + "\n" + Rec("01FFFF0042"), 0, "", {{0xFFFFF, 0x42}}},
      {"skipped lines count: comment, empty, blank", "; comment\n\n   \n:0100000012EE", 4, "Checksum error!", {}},
      {"no colon", "0100000012ED", 1, "Line must begin with \":\" character!", {}},
      {"shorter than 11", ":00000001F", 1, "Line must begin with \":\" character!", {}},
      {"a letter that is no digit", Rec("0100000011") + "\n:0100000G12ED", 2, "Invalid character!", {}},
      {"a blank inside the record", ":01000000 12ED", 1, "Invalid character!", {}},
      {"a NUL byte inside the record", std::string(":0100\0" "00012ED", 13), 1, "Invalid character!", {}},
      {"count larger than the data", ":0200000012EC", 1, "Line too short!", {}},
      {"count smaller than the data", ":010000001234BA", 1, "Line too short!", {}},
      {"the longest record: 255 bytes", Rec("FF000000" + std::string(510, '1')), 0, "", {{0, 0x11}, {254, 0x11}}},
      {"one character more than any record", ";\n" + Rec("FF000000" + std::string(510, '1')) + "0", 2,
       "Line too long!", {}},
      {"a line longer than the reader keeps", ";\n;\n:" + std::string(100000, '0'), 3, "Line too long!", {}},
      {"checksum off by one", ":0100000012EE", 1, "Checksum error!", {}},
      {"linear address with one byte", Rec("0100000401"), 1, "Invalid record!", {}},
      {"linear address with three bytes", Rec("03000004000100"), 1, "Invalid record!", {}},
      {"segment address with four bytes", Rec("0400000200001000"), 1, "Invalid record!", {}},
      {"data beyond 1 MB", Rec("020000040010") + "\n" + Rec("0100000011"), 2, "Address out of range!", {}},
      {"a record across the end of the image", Rec("02000004000F") + "\n" + Rec("02FFFF001122"), 2,
       "Address out of range!", {}},
      // 32-bit sums would wrap FFFF0000 + FFF8 + 16 to 8 and store at the start.
      {"no wrap at 4 GB", Rec("02000004FFFF") + "\n" + Rec("10FFF800" "00112233445566778899AABBCCDDEEFF"), 2,
       "Address out of range!", {}},
      {"segment FFFF reaches past 1 MB", Rec("02000002FFFF") + "\n" + Rec("01001000AA"), 2, "Address out of range!",
       {}},
      {"nothing at all", "", 0, "No data record!\r\nThe text holds nothing to program.", {}},
      {"the end record alone", ":00000001FF\n", 1, "No data record!\r\nThe text holds nothing to program.", {}},
      {"an empty data record is no data", Rec("00000000") + "\n:00000001FF", 2,
       "No data record!\r\nThe text holds nothing to program.", {}},
      {"no end record", Rec("0100000011") + "\n;end\n", 2,
       "No end record!\r\nThe text ends before its end record: it is incomplete.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filling 55 differs from the FF that a load puts into unused bytes, so an untouched image
    // and a freshly loaded one can be told apart.
    std::vector<uint8_t> image(kFlashImageSize, 0x55);
    // A good line stands in a complete file: one more data record (at 0x80000) and the end.
    const std::string text =
        *c.error ? c.text : c.text + "\n" + Rec("020000040008") + "\n" + Rec("01000000AA") + "\n:00000001FF";
    // The added data record lets a case made of ignored records load without the "No data record!"
    // error. Its own address record moves it to 0x80000, away from the addresses the cases look
    // at.
    const THexReadResult r = ReadHexText(text, image);
    if (*c.error == 0) {
      ASSERT_TRUE(r.Ok) << r.Message();
      EXPECT_EQ(r.Message(), "");
      for (auto [at, v] : c.bytes) EXPECT_EQ(image[at], v) << "at " << at;
      // The second last byte is checked because one case stores 42 in the last one, at 0xFFFFF.
      EXPECT_EQ(image[kFlashImageSize - 2], 0xFF) << "the rest of the image is FF";
    } else {
      EXPECT_FALSE(r.Ok);
      EXPECT_EQ(r.Line, c.line);
      EXPECT_EQ(r.Error, c.error);
      // The message is put together from the two fields, so all three have to agree.
      EXPECT_EQ(r.Message(), "Error at line " + std::to_string(c.line) + "\r\n" + c.error);
      EXPECT_EQ(image, std::vector<uint8_t>(kFlashImageSize, 0x55)) << "a failed load leaves the image as it was";
    }
  }
}

TEST(HexReader, FailedLoadAfterGoodLinesLeavesTheImageAndReportsThatLine) {
  TempDir dir;
  // The number in the message counts each line of the text, the comment included: segment record
  // 1, data 2, comment 3, linear address 4, data 5. The address record sets the base to 0x100000,
  // one past the last byte, and is accepted itself; the data record after it fails.
  const std::string path = dir.Write("bad.hex", ":020000020000FC\r\n" + Rec("0400000001020304") + "\r\n;x\r\n" +
                                                    Rec("020000040010") + "\r\n" + Rec("0100000011") + "\r\n");
  std::vector<uint8_t> image(kFlashImageSize, 0x5A);
  const THexReadResult r = ReadFlashHex(path, image);
  EXPECT_EQ(r.Message(), "Error at line 5\r\nAddress out of range!");
  EXPECT_EQ(image[0], 0x5A);
}

TEST(HexReader, FilesThatCannotBeRead) {
  TempDir dir;
  std::vector<uint8_t> image(kFlashImageSize, 0x5A);
  EXPECT_EQ(ReadFlashHex(dir / "missing.hex", image).Message(), "Error at line 0\r\nFile not found !");
  EXPECT_EQ(ReadFlashHex("", image).Message(), "Error at line 0\r\nFile not found !");
  EXPECT_EQ(ReadFlashHex(dir.Path(), image).Message(),
            "Error at line 0\r\nCan not read file!\r\n\"" + dir.Path() + "\" is a folder.");
  EXPECT_EQ(ReadFlashHex("/dev/null", image).Message(),
            "Error at line 0\r\nCan not read file!\r\n\"/dev/null\" is not a regular file.");
  // One image went through all the calls above, so this single check covers each of them.
  EXPECT_EQ(image[0], 0x5A);
}

// chipburn's hostile files: a FIFO, an endless device and a link to a FIFO end at once in
// the reader's message; a file past the read limit names the limit; a full disk leaves the
// old HEX file whole and says so.
TEST(HexReader, FilesThatAreNotRegularOrTooLargeEndAtOnce) {
  TempDir dir;
  ::mkfifo((dir / "fifo.hex").c_str(), 0600);
  // The link is a regular name for something that is not a regular file. The reader has to judge
  // what the link leads to, yet report the path it was given.
  std::filesystem::create_symlink(dir / "fifo.hex", dir / "link.hex");
  struct Row {
    std::string path;
    const char* message;
  };
  const char* const notRegular = " is not a regular file.";
  // Opening a FIFO for reading waits for a writer, and reading /dev/zero has no end. A reader that
  // tried either would hang here instead of failing, so the kind of file must be settled first.
  for (const Row& row : {Row{dir / "fifo.hex", notRegular}, Row{"/dev/zero", notRegular},
                         Row{dir / "link.hex", notRegular}}) {
    SCOPED_TRACE(row.path);
    std::vector<uint8_t> image(kFlashImageSize, 0x5A);
    EXPECT_EQ(ReadFlashHex(row.path, image).Message(),
              "Error at line 0\r\nCan not read file!\r\n\"" + row.path + "\"" + row.message);
    EXPECT_EQ(image[0], 0x5A);
  }
  // A sparse file just past the limit: nothing of it is read.
  const std::string big = dir / "big.hex";
  WriteFile(big, ":00000001FF\r\n");
  // The limit is 64 MB, 67108864 bytes, and the file is one byte longer. Growing it this way adds
  // a hole of zero bytes, which takes next to no disk space.
  std::filesystem::resize_file(big, (std::uintmax_t(64) << 20) + 1);
  std::vector<uint8_t> image(kFlashImageSize, 0x5A);
  EXPECT_NE(ReadFlashHex(big, image).Message().find("File too large!"), std::string::npos);
  EXPECT_EQ(image[0], 0x5A);
}

TEST(HexWriter, AFullDiskLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.Write("flash.hex", "old contents");
  THexWriteResult r;
  {
    // The 1024 bytes make 64 data lines of 45 characters with CR LF, and with the first and last
    // record 2910 characters, far past the 100 allowed. The block ends the limit's scope before
    // the results are checked.
    ScopedFileSizeLimit full(100);
    r = WriteFlashHex(path, std::vector<uint8_t>(1024, 0));
  }
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("Can not rewrite existing file!"), std::string::npos) << r.Error;
  EXPECT_EQ(ReadFile(path), "old contents");
  // The folder holds the old file and nothing else, so the interrupted write left no partial file
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(HexReader, EepromImageHoldsOnly64KB) {
  TempDir dir;
  // Starting from 00 shows that a load fills the bytes without data with FF, as address 0 does
  // below.
  std::vector<uint8_t> eeprom(kEepromImageSize, 0x00);
  // The EEPROM writer's own header, then data: loads from address 0.
  const THexReadResult own =
      ReadEepromHex(dir.Write("e.hex", ":020000020000FC\n" + Rec("02FFFE00A1B2") + "\n:00000001FF\n"), eeprom);
  ASSERT_TRUE(own.Ok);
  EXPECT_EQ(own.SkippedBytes, 0u);
  EXPECT_EQ(own.Notice, "");
  // Two bytes from FFFE end exactly at FFFF, the last address of the image. The record further
  // down starts one higher and would need address 0x10000.
  EXPECT_EQ(eeprom[0xFFFE], 0xA1);
  EXPECT_EQ(eeprom[0xFFFF], 0xB2);
  EXPECT_EQ(eeprom[0], 0xFF);
  // A record across the end of the 64 KB is refused.
  const THexReadResult across = ReadEepromHex(dir.Write("x.hex", Rec("02FFFF00A1B2") + "\n:00000001FF\n"), eeprom);
  EXPECT_EQ(across.Message(), "Error at line 1\r\nAddress out of range!");
  // The value from the first load is still there: a refused file changes nothing in the EEPROM
  // image either.
  EXPECT_EQ(eeprom[0xFFFE], 0xA1);
}

// An EEPROM file with an upper address other than 0 (the .eeprom section of a whole program
// at 0x810000, or data of other memories) loads: the data records under that upper address
// are skipped and counted, those after an upper address of 0 are stored again.
TEST(HexReader, EepromSkipsDataUnderAnUpperAddressOtherThanZero) {
  TempDir dir;
  std::vector<uint8_t> eeprom(kEepromImageSize, 0x00);
  const std::string path = dir.Write("f.hex", Rec("0200000011AA") + "\n" + Rec("020000040081") + "\n" +
                                                  Rec("03000000010203") + "\n;\n" + Rec("0100100005") + "\n" +
                                                  Rec("020000040000") + "\n" + Rec("0100020022") + "\n:00000001FF\n");
  const THexReadResult r = ReadEepromHex(path, eeprom);
  ASSERT_TRUE(r.Ok) << r.Message();
  EXPECT_EQ(r.SkippedBytes, 4u);
  EXPECT_EQ(r.FirstSkippedLine, 3);
  EXPECT_EQ(r.Notice, "4 bytes of \"" + path +
                          "\" were skipped (the first at line 3): they follow an extended linear address record "
                          "other than 0000, so they lie outside the EEPROM's 64 KB.\r\nThe rest of the file was "
                          "loaded.");
  // The skipped record 01 02 03 has the offsets 0 to 2. Had it been stored without its upper
  // address, it would have overwritten both bytes of the first record.
  EXPECT_EQ(eeprom[0], 0x11);
  EXPECT_EQ(eeprom[1], 0xAA);
  EXPECT_EQ(eeprom[2], 0x22);
  EXPECT_EQ(eeprom[0x10], 0xFF) << "a skipped byte is not stored at its lower address";
  EXPECT_EQ(eeprom[3], 0xFF);
  // One skipped byte, even where all the file's data is skipped: it still loads.
  const THexReadResult all =
      ReadEepromHex(dir.Write("g.hex", Rec("020000040081") + "\n" + Rec("0100000011") + "\n:00000001FF\n"), eeprom);
  // Skipped data still counts as data, so the load does not end in "No data record!".
  ASSERT_TRUE(all.Ok) << all.Message();
  EXPECT_EQ(all.SkippedBytes, 1u);
  EXPECT_EQ(all.Notice.substr(0, 10), "1 byte of ");
  // The 11 from the load before is gone: a good load replaces the whole image even when it stores
  // no byte.
  EXPECT_EQ(eeprom[0], 0xFF);
  // The FLASH reader keeps such data at its linear address: beyond 1 MB it is refused.
  std::vector<uint8_t> flash(kFlashImageSize, 0x00);
  // Upper address 0081 means 0x810000, far above the 0xFFFFF that ends the FLASH image. The line
  // refused is the one the EEPROM reader reported as the first skipped.
  EXPECT_EQ(ReadFlashHex(path, flash).Message(), "Error at line 3\r\nAddress out of range!");
}

TEST(HexReader, ProgressCoversEveryLineAndReturnsToZero) {
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  std::vector<uint8_t> image(kEepromImageSize);
  ASSERT_TRUE(ReadHexText(";a\n" + Rec("0100000011") + "\n:00000001FF\n\n", image, [&](std::size_t i, std::size_t n) {
                calls.emplace_back(i, n);
              }).Ok);
  // The text has four lines, as the blank one counts and the final line end opens no fifth. The
  // first number is the index of a line from 0, and the closing call with 0 sets a progress
  // display back.
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {0, 4}};
  EXPECT_EQ(calls, expected);
}

// Files of other tools, across the 64 KB and 128 KB boundaries, with a tail that is no
// whole record: the image must equal the binary they were made from, FF after it.
TEST(HexReader, OtherToolsFilesLoadEqualToTheirBinary) {
  // A missing tool fails the test instead of skipping it, so a machine without the tools cannot
  // pass unnoticed.
  ASSERT_TRUE(HaveTool("srec_cat")) << "srecord is not installed";
  ASSERT_TRUE(HaveTool("avr-objcopy")) << "binutils-avr is not installed";
  TempDir dir;
  // The size is 131491 bytes, 419 past 128 KB. That leaves 3 bytes over with 32-byte records as
  // well as with 16-byte ones, so the last record is short in both forms.
  const std::vector<uint8_t> bin = RandomBytes(0x20000 + 0x1A3, 7);
  WriteFile(dir / "in.bin", std::string(bin.begin(), bin.end()));
  const std::vector<std::pair<std::string, std::string>> makers = {
      {"srec_cat, linear addresses, 32-byte records", "srec_cat in.bin -binary -o out.hex -intel"},
      {"srec_cat, 16-byte records, CR LF", "srec_cat in.bin -binary -o out.hex -intel -obs=16 && sed -i 's/$/\\r/' out.hex"},
      {"avr-objcopy, segment addresses", "avr-objcopy -I binary -O ihex in.bin out.hex"},
      {"avr-objcopy at 0x20000 upward", "avr-objcopy -I binary -O ihex --change-addresses 0x20000 in.bin out.hex"},
  };
  for (const auto& [name, cmd] : makers) {
    SCOPED_TRACE(name);
    // The old output is deleted first, so a tool that writes nothing cannot pass with the file of
    // the row before.
    RunOrFail("cd '" + dir.Path() + "' && rm -f out.hex && " + cmd);
    // The start address is taken from the row's name, so a row for a shifted file must carry
    // 0x20000 in its name as well as in its command.
    const std::size_t at = name.find("0x20000") != std::string::npos ? 0x20000 : 0;
    std::vector<uint8_t> image(kFlashImageSize, 0);
    const THexReadResult r = ReadFlashHex(dir / "out.hex", image);
    ASSERT_TRUE(r.Ok) << r.Message();
    std::vector<uint8_t> expected(kFlashImageSize, 0xFF);
    std::copy(bin.begin(), bin.end(), expected.begin() + at);
    EXPECT_TRUE(image == expected);
  }
}

// kestrel's writer: a leading zero segment record and 16-byte records, with an extended
// linear address record for the code placed above 64 KB.
TEST(HexReader, KestrelFileLoads) {
  TempDir dir;
  dbg_builder::Dbg d;
  dbg_builder::BuildSampleProgram(d);
  // The address given is in words of two bytes, so 0x8004 is doubled. It lies above 64 KB to make
  // the writer use an extended address record.
  UlbInstruction(d.Instr(0, "", "", 0x8004)).SetWord("9508");  // byte address 0x10008
  ASSERT_TRUE(d.Save(dir / "p.dbg"));
  TAVRulb2hex writer;
  ASSERT_EQ(writer.GenerateHex(dir / "p.dbg", dir / "p.hex"), 0);
  std::vector<uint8_t> image(kFlashImageSize, 0);
  const THexReadResult r = ReadFlashHex(dir / "p.hex", image);
  ASSERT_TRUE(r.Ok) << r.Message();
  const std::vector<unsigned> words = dbg_builder::SampleProgramWords();
  // FLASH words are stored low byte first: a word 940C stands in the image as 0C 94. The same
  // order puts 9508 at 0x10008 as 08 and then 95.
  for (std::size_t w = 0; w < words.size(); ++w) {
    EXPECT_EQ(image[2 * w], words[w] & 0xFF) << "word " << w;
    EXPECT_EQ(image[2 * w + 1], words[w] >> 8) << "word " << w;
  }
  EXPECT_EQ(image[0x10008], 0x08);
  EXPECT_EQ(image[0x10009], 0x95);
  // Nothing of the program lies in the 16 bytes from here on, so they must read as erased.
  EXPECT_EQ(image[0x10010], 0xFF);
}

TEST(HexWriter, FlashOf8KBLineByLine) {
  std::vector<uint8_t> flash(8192, 0xFF);
  flash[0] = 0x0C;
  flash[1] = 0x94;
  flash[8191] = 0x12;
  const std::vector<std::string> lines = SplitCrLf(FlashHexText(flash));
  // One address record, 8192 / 16 = 512 data lines, the end record, and the empty piece that
  // splitting leaves after the last CR LF.
  ASSERT_EQ(lines.size(), 1 + 512 + 1 + 1u);
  EXPECT_EQ(lines[0], ":020000040000FA");
  // The sum is 10 + 0C + 94 and fourteen times FF, which is EA2. Its low byte A2 needs 5E to reach
  // 00, the checksum at the end of the line.
  EXPECT_EQ(lines[1], ":100000000C94FFFFFFFFFFFFFFFFFFFFFFFFFFFF5E");
  // Lines of nothing but FF are written too, so the file covers the whole memory and not just the
  // bytes in use.
  EXPECT_EQ(lines[2], ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0");
  EXPECT_EQ(lines[512], ":101FF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF12DE");
  EXPECT_EQ(lines[513], ":00000001FF");
  EXPECT_EQ(lines[514], "") << "every line ends with CR LF";
}

TEST(HexWriter, FlashAbove64KBGetsLinearAddressRecords) {
  for (std::size_t size : {std::size_t(131072), std::size_t(262144)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> flash = RandomBytes(size, 3);
    const std::vector<std::string> lines = SplitCrLf(FlashHexText(flash));
    const std::size_t segments = size / 65536;
    // Each 64 KB takes one address record and 65536 / 16 = 4096 data lines, 4097 together. The 2
    // are the end record and the empty piece after it; 128 KB thus gives 8196.
    ASSERT_EQ(lines.size(), segments * 4097 + 2);
    const std::vector<std::string> uppers = {":020000040000FA", ":020000040001F9", ":020000040002F8",
                                             ":020000040003F7"};
    for (std::size_t s = 0; s < segments; ++s) {
      EXPECT_EQ(lines[s * 4097], uppers[s]);
      // The first data line after the record carries the address field 0000.
      EXPECT_EQ(lines[s * 4097 + 1].substr(0, 9), ":10000000");
      // The last data line of a segment starts at FFF0 and fills it to FFFF, so no record crosses
      // into the next 64 KB.
      EXPECT_EQ(lines[s * 4097 + 4096].substr(0, 9), ":10FFF000");
    }
    EXPECT_EQ(lines[lines.size() - 2], ":00000001FF");
  }
}

TEST(HexWriter, OutputReadBackByObjcopyAndByTheReader) {
  ASSERT_TRUE(HaveTool("avr-objcopy")) << "binutils-avr is not installed";
  TempDir dir;
  for (std::size_t size : {std::size_t(8192), std::size_t(131072), std::size_t(262144)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> flash = RandomBytes(size, static_cast<unsigned>(size));
    const THexWriteResult w = WriteFlashHex(dir / "w.hex", flash);
    ASSERT_TRUE(w.Ok) << w.Error;
    RunOrFail("avr-objcopy -I ihex -O binary '" + dir / "w.hex" + "' '" + dir / "w.bin" + "'");
    // The comparison covers length as well as content: a line missing at the end would make the
    // binary shorter than the memory it came from.
    EXPECT_TRUE(Bytes(ReadFile(dir / "w.bin")) == flash);
    std::vector<uint8_t> image(kFlashImageSize, 0);
    ASSERT_TRUE(ReadFlashHex(dir / "w.hex", image).Ok);
    // The image is larger than the chip's memory, so only the part that was written is compared.
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), image.begin()));
  }
  const std::vector<uint8_t> eeprom = RandomBytes(4096, 9);
  ASSERT_TRUE(WriteEepromHex(dir / "e.hex", eeprom).Ok);
  RunOrFail("avr-objcopy -I ihex -O binary '" + dir / "e.hex" + "' '" + dir / "e.bin" + "'");
  EXPECT_TRUE(Bytes(ReadFile(dir / "e.bin")) == eeprom);
}

TEST(HexWriter, EepromAndPartialLines) {
  std::vector<uint8_t> eeprom(512, 0xFF);
  eeprom[0x1F0] = 0x01;
  const std::vector<std::string> lines = SplitCrLf(EepromHexText(eeprom));
  ASSERT_EQ(lines.size(), 1 + 32 + 1 + 1u);
  // The EEPROM writer opens with a segment record, type 02, where the FLASH writer uses a linear
  // one, type 04. Both set the base to 0.
  EXPECT_EQ(lines[0], ":020000020000FC");
  // 10 and sixteen times FF add up to 1000 hex, whose low byte is already 00, so the checksum is
  // 00 too.
  EXPECT_EQ(lines[1], ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00");
  EXPECT_EQ(lines[32], Rec("1001F00001FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
  EXPECT_EQ(lines[33], ":00000001FF");
  // A size that is no multiple of 16 writes only the whole lines below it.
  EXPECT_EQ(SplitCrLf(FlashHexText(std::vector<uint8_t>(40, 0))).size(), 1 + 2 + 1 + 1u);
  // Fifteen bytes fill no line, which leaves the address record, the end record and the empty
  // piece. Of the 40 bytes above, two lines take 32 and the last 8 are left out.
  EXPECT_EQ(SplitCrLf(EepromHexText(std::vector<uint8_t>(15, 0))).size(), 3u);
}

TEST(HexWriter, FailureIsReportedAndLeavesNoFile) {
  TempDir dir;
  const std::vector<uint8_t> flash(64, 0);
  const THexWriteResult noFolder = WriteFlashHex(dir / "none/w.hex", flash);
  EXPECT_FALSE(noFolder.Ok);
  // The comparison stops after the first line of the message, 21 characters with its CR LF, and
  // leaves the reason that follows open.
  EXPECT_EQ(noFolder.Error.substr(0, 21), "Can not write file!\r\n");
  // A folder in the file's place cannot be replaced.
  std::filesystem::create_directory(dir / "taken.hex");
  const THexWriteResult taken = WriteEepromHex(dir / "taken.hex", flash);
  EXPECT_FALSE(taken.Ok);
  EXPECT_EQ(taken.Error.substr(0, 32), "Can not rewrite existing file!\r\n");
  // The empty braces make a default directory_iterator, which is the end of the listing. The one
  // entry expected is the folder taken.hex itself.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(HexWriter, RewriteReplacesTheFileThroughALinkAndKeepsItsMode) {
  TempDir dir;
  const std::string real = dir.Write("real.hex", "old");
  ::chmod(real.c_str(), 0640);
  // Writing a new file and renaming it over this path would replace the link and leave the old
  // text in real.hex. The writer has to find the link's target and replace that one.
  std::filesystem::create_symlink(real, dir / "link.hex");
  ASSERT_TRUE(WriteFlashHex(dir / "link.hex", std::vector<uint8_t>(16, 0)).Ok);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.hex"));
  EXPECT_EQ(ReadFile(real), FlashHexText(std::vector<uint8_t>(16, 0)));
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask drops the bits for the kind of file and keeps the permissions. A replacement file
  // gets its own mode when it is created, so 0640 has to be carried over from the old one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
