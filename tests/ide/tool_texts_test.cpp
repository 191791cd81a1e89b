/*
 * Checks the texts and small calculations behind several tools: an ASCII chart, seven-segment
 * values, an EEPROM editor with its file format, a procedure filter and a line number prompt. The
 * functions are called with plain values, without a window. The EEPROM tests belong together:
 * WriteEed turns an image into rows of text, and ReadEed must bring back the same image or reject
 * the text.
 */
#include <gtest/gtest.h>

#include "ToolTexts.h"

using namespace tooltexts;

TEST(AsciiChart, CellsNamesAndTexts) {
  EXPECT_EQ(AsciiCode(5, 2), 0x41);
  EXPECT_EQ(AsciiDisplay(65), "A");
  EXPECT_EQ(AsciiHex(65), "0x41");
  EXPECT_EQ(AsciiBinary(65), "0100 0001");
  EXPECT_EQ(AsciiDisplay(13), "CR");
  EXPECT_EQ(AsciiDisplay(32), "SPC");
  EXPECT_EQ(AsciiDisplay(127), "DEL");
  // Codes above 127 are shown as the raw byte itself.
  EXPECT_EQ(AsciiDisplay(200), std::string(1, char(200)));
  EXPECT_EQ(AsciiHint(65), "CHR: A\r\nDEC: 65\r\nHEX: 0x41\r\nBIN: 0100 0001");
}

TEST(SevenSegment, CathodeAndAnodeValues) {
  // The second value is the first with its eight bits inverted: 255 - 63 = 192. The flag switches
  // both to hexadecimal.
  EXPECT_EQ(SegmentValues(0x3F, false), std::make_pair(std::string("63"), std::string("192")));
  EXPECT_EQ(SegmentValues(0x3F, true), std::make_pair(std::string("$3F"), std::string("$C0")));
  EXPECT_EQ(SegmentValues(0, false), std::make_pair(std::string("0"), std::string("255")));
}

TEST(EepromFile, WritesRowsAndReadsThemBack) {
  EepromImage image;
  image.fill(0xFF);
  image[2] = 0x01;
  image[255] = 0x5A;
  const std::string text = WriteEed(image);
  EXPECT_EQ(text.substr(0, 14), "0x00 FF FF 01 ");
  // A space follows the last cell of a row too, before the CR LF.
  EXPECT_EQ(text.substr(text.size() - 5), "5A \r\n");
  const auto back = ReadEed(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, image);
  EXPECT_EQ(WriteEed(*back), text);
}

TEST(EepromFile, ShortLinesReadFFAndBadCellsFail) {
  // Missing cells and rows are FF; empty pieces and pieces after column 16 are skipped.
  const auto img = ReadEed("0x00  05 06\n0x10 " + std::string(16 * 3, ' ') + "\r\n0x20 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 99 XX\n");
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ((*img)[0], 0x05);
  EXPECT_EQ((*img)[1], 0x06);
  EXPECT_EQ((*img)[2], 0xFF);
  EXPECT_EQ((*img)[16], 0xFF);
  // The sixteenth value of the third row lands at 2 * 16 + 15 = 47. The "99" and even the invalid
  // "XX" after it are ignored.
  EXPECT_EQ((*img)[47], 0x10);
  EXPECT_EQ((*img)[48], 0xFF);
  // Not hexadecimal, too large for a byte, and signed: one such cell makes the whole text fail.
  for (const char* bad : {"0x00 XY\r\n", "0x00 100\r\n", "0x00 -1\r\n"}) EXPECT_FALSE(ReadEed(bad).has_value()) << bad;
  // Lines beyond the last row are not read.
  std::string many;
  for (int i = 0; i < 20; ++i) many += "0x00 01\r\n";
  many += "0x00 ZZ\r\n";
  EXPECT_TRUE(ReadEed(many).has_value());
}

TEST(EepromFile, EnterMovesToTheNextCell) {
  EXPECT_EQ(EepromNextCell(0, 1, 16), std::make_pair(0, 2));
  // Rows count from 0 and columns from 1, so the end of a row leads to column 1 of the next, and
  // the last cell back to the first.
  EXPECT_EQ(EepromNextCell(0, 16, 16), std::make_pair(1, 1));
  EXPECT_EQ(EepromNextCell(15, 16, 16), std::make_pair(0, 1));
}

TEST(ProceduresList, FilterIgnoresCase) {
  const std::vector<ProcEntry> e = {{"Init", 3}, {"Main", 9}, {"MyInit", 12}, {"Done", 20}};
  // The results are positions in the list, not the line numbers stored in the entries.
  EXPECT_EQ(FilterProcs(e, "ini"), (std::vector<int>{0, 2}));
  EXPECT_EQ(FilterProcs(e, ""), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(FilterProcs(e, "zz").empty());
}

TEST(GotoLine, ReadsANumberOrSaysWhy) {
  EXPECT_EQ(ReadLineNumber("25", 100).line, 25);
  EXPECT_EQ(ReadLineNumber("", 100).error, "Please enter a line number.");
  EXPECT_EQ(ReadLineNumber("101", 100).error, "Please enter a line number from 1 to 100.");
  // A number too large for an integer gives -1 and an error text instead of a wrapped value.
  EXPECT_EQ(ReadLineNumber("99999999999999999999", 0).line, -1);
  EXPECT_FALSE(ReadLineNumber("99999999999999999999", 0).error.empty());
}
