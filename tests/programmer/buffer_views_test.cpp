// The FLASH dump and EEPROM grid arithmetic, the gauge clamp and the device panel hit test.
#include <gtest/gtest.h>

#include <vector>

#include "BufferViews.h"

using namespace chipburn;

TEST(FlashDump, RowsFollowTheScreenHeight) {
  const std::pair<int, int> cases[] = {{480, 8},  {600, 25}, {768, 36}, {864, 42}, {960, 48},
                                       {1024, 52}, {1200, 64}, {900, 32}, {0, 32}};
  for (auto [height, rows] : cases) EXPECT_EQ(FlashViewRows(height), rows) << height;
}

TEST(FlashDump, RowTextShowsHexAndCharacters) {
  std::vector<std::uint8_t> b(16, 0xFF);
  b[8] = 0x41;
  b[9] = 0x0A;
  b[10] = 0x7E;
  b[11] = 0x7F;
  EXPECT_EQ(FlashDumpRow(b.data(), 16, 1), "00008: 41 0A 7E 7F FF FF FF FF ; A.~.....");
  EXPECT_EQ(FlashDumpRow(b.data(), 16, 0).substr(0, 7), "00000: ");
}

TEST(FlashDump, ScrollingNeverPassesTheLastRow) {
  // A 1 KB chip: 128 rows, maximum 127; with 52 rows shown the top row stops at 76.
  EXPECT_EQ(FlashLastRow(1024), 127);
  EXPECT_EQ(FlashTopLimit(1024, 52), 76);
  const TRowSpan s = FlashVisibleRows(127, 52, 1024);
  EXPECT_EQ(s.first, 76);
  EXPECT_EQ(s.last, 127);
  EXPECT_EQ(FlashWheel(0, 1, 1024, 52), 0);      // up at the top stays
  EXPECT_EQ(FlashWheel(0, -1, 1024, 52), 1);     // down shows higher addresses
  EXPECT_EQ(FlashWheel(76, -1, 1024, 52), 76);
  // Fewer rows than the page: everything from row 0.
  const TRowSpan small = FlashVisibleRows(0, 52, 64);
  EXPECT_EQ(small.first, 0);
  EXPECT_EQ(small.last, 7);
  EXPECT_EQ(FlashTopLimit(64, 52), 0);
}

TEST(EepromGrid, RowsAddressesAndTheNextCell) {
  EXPECT_EQ(EepromRows(64), 4);
  EXPECT_EQ(EepromShownRows(64), 4);
  EXPECT_EQ(EepromRows(512), 32);
  EXPECT_EQ(EepromShownRows(512), 16);
  EXPECT_EQ(EepromShownRows(0), 0);
  EXPECT_EQ(EepromRowCaption(0), "0x00");
  EXPECT_EQ(EepromRowCaption(32), "0x200");
  EXPECT_EQ(EepromAddressCaption(1, 16), "0x001F");
  int row = 1, col = 16;
  EepromNextCell(row, col, 32);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
  row = 3, col = 16;
  EepromNextCell(row, col, 4);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 1);
}

TEST(EepromGrid, HexEditTakesTwoDigitsAndReadsEmptyAsZero) {
  EXPECT_TRUE(HexEditAccepts("", false, '7'));
  EXPECT_TRUE(HexEditAccepts("A", false, 'f'));
  EXPECT_FALSE(HexEditAccepts("AB", false, '1'));
  EXPECT_TRUE(HexEditAccepts("AB", true, '1'));
  EXPECT_TRUE(HexEditAccepts("AB", false, '\b'));
  EXPECT_FALSE(HexEditAccepts("", false, 'g'));
  EXPECT_FALSE(HexEditAccepts("", false, ' '));
  EXPECT_EQ(HexEditValue("07"), 7);
  EXPECT_EQ(HexEditValue("fF"), 255);
  EXPECT_EQ(HexEditValue(""), 0);
  EXPECT_EQ(HexEditValue("x1"), 0);
  EXPECT_EQ(HexEditNormalised("7"), "07");
  EXPECT_EQ(HexEditNormalised(" 7 "), "07");
  EXPECT_EQ(HexEditNormalised(""), "00");
}

TEST(MainWindowParts, GaugeClampAndDevicePictures) {
  EXPECT_EQ(ClampToRange(150, 0, 99), 99);
  EXPECT_EQ(ClampToRange(-1, 0, 99), 0);
  EXPECT_EQ(ClampToRange(5, 0, -1), 0);
  // Two programmers of 18 pixels each: a click past the second picks nothing.
  EXPECT_EQ(DevicePictureAt(3, 0, 18, 2), 0);
  EXPECT_EQ(DevicePictureAt(20, 0, 18, 2), 1);
  EXPECT_EQ(DevicePictureAt(36, 0, 18, 2), -1);
  EXPECT_EQ(DevicePictureAt(5, 10, 18, 2), -1);
  EXPECT_EQ(DevicePictureAt(5, 0, 18, 0), -1);
}
