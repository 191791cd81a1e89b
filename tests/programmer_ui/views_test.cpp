// The FLASH dump and the EEPROM grid over a buffer.
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <vector>

#include "Views.h"
#include "chipburn_fixture.h"

using namespace chipburn;

// Drives two views through their widgets and checks what they show. The first test scrolls a FLASH
// dump by scroll bar and wheel. The others hand buffers to the EEPROM grid, check its size, then
// type bytes and look for them in the buffer itself. Each buffer is declared before the view that
// uses it, so it outlives that view.
class ViewsTest : public QObject {
  Q_OBJECT
private slots:
  void FlashDumpRowsAndScrolling() {
    for (auto [height, rows] : {std::pair{1024, 52}, std::pair{900, 32}}) {
      TForm_FLASH view(nullptr, height);
      QCOMPARE(view.Rows(), rows);
    }
    std::vector<std::uint8_t> buffer(1024, 0xFF);
    buffer[8] = 0x41;
    buffer[9] = 0x0A;
    TForm_FLASH view(nullptr, 1024);
    view.SetBuffer(buffer.data(), 1024);
    view.show();
    QCOMPARE(view.VisibleRows().size(), 52);
    // Eight bytes make a row, so row 1 starts at address 8. In the text column 0x41 shows as A,
    // while 0x0A and 0xFF show as dots.
    QCOMPARE(view.VisibleRows()[1], QString("00008: 41 0A FF FF FF FF FF FF ; A......."));
    // 128 rows: Qt's maximum leaves the last page whole.
    QCOMPARE(view.ScrollBar()->maximum(), 127 - 52 + 1);
    QCOMPARE(view.ScrollBar()->pageStep(), 52);
    view.ScrollBar()->setValue(view.ScrollBar()->maximum());
    // The last page starts at row 76, so its bottom row is 76 + 51 = 127, at address 127 * 8 =
    // 0x3F8.
    QVERIFY(view.VisibleRows().last().startsWith("003F8: "));
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &down);
    // The bar already stood at its maximum, so a notch down changes nothing; the notch up that
    // follows moves one row.
    QCOMPARE(view.Position(), 76);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &up);
    QCOMPARE(view.Position(), 75);
  }

  void EepromGridSizesToItsRows() {
    std::vector<std::uint8_t> small(64, 0xFF), big(512, 0xFF);
    TForm_EE a(nullptr), b(nullptr);
    a.SetBuffer(small.data(), 64);
    b.SetBuffer(big.data(), 512);
    QCOMPARE(a.DataGrid()->rowCount(), 4);
    QCOMPARE(b.DataGrid()->rowCount(), 32);
    const int row = a.DataGrid()->verticalHeader()->defaultSectionSize();
    QCOMPARE(a.DataGrid()->height(), 4 * row + 2 * a.DataGrid()->frameWidth());
    // 512 bytes need 32 rows, but the grid grows no taller than 16 here; the other rows are
    // reached by scrolling.
    QCOMPARE(b.DataGrid()->height(), 16 * row + 2 * b.DataGrid()->frameWidth());
    a.show();
    // Column 0 holds the row's address, 3 * 16 = 0x30, which puts the data bytes in columns 1 to
    // 16.
    QCOMPARE(a.DataGrid()->item(3, 0)->text(), QString("0x30"));
  }

  void TypingIntoACellStoresTheByteAndMovesOn() {
    std::vector<std::uint8_t> buffer(512, 0xFF);
    TForm_EE view(nullptr);
    view.SetBuffer(buffer.data(), 512);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.DataGrid()->setCurrentCell(1, 16);
    // Row 1, column 16 is address 1 * 16 + (16 - 1) = 0x1F.
    QCOMPARE(view.AdrLabel()->text(), QString("0x001F"));
    view.DataGrid()->setFocus();
    QTest::keyClick(view.DataGrid(), Qt::Key_7, Qt::NoModifier);
    QCOMPARE(view.HexEdit()->text(), QString("7"));
    QTest::keyClick(view.HexEdit(), Qt::Key_Return);
    QCOMPARE(int(buffer[0x1F]), 7);
    QCOMPARE(view.DataGrid()->item(1, 16)->text(), QString("07"));
    // Column 16 ends its row, so the next byte is in column 1 of row 2.
    QCOMPARE(view.DataGrid()->currentRow(), 2);
    QCOMPARE(view.DataGrid()->currentColumn(), 1);
    QCOMPARE(view.AdrLabel()->text(), QString("0x0020"));
    // A third digit is dropped; lower-case letters show in upper case; an empty edit stores 0.
    view.HexEdit()->setFocus();
    // A Backspace on a selection would remove all of it at once; with none, and the cursor at the
    // end, each removes one digit.
    view.HexEdit()->deselect();
    view.HexEdit()->end(false);
    QTest::keyClick(view.HexEdit(), Qt::Key_Backspace);
    QTest::keyClick(view.HexEdit(), Qt::Key_Backspace);
    QCOMPARE(int(buffer[0x20]), 0);
    QTest::keyClicks(view.HexEdit(), "a5c");
    QCOMPARE(view.HexEdit()->text(), QString("A5"));
    // No Return was pressed: the edit stores as it changes.
    QCOMPARE(int(buffer[0x20]), 0xA5);
    // Refreshing shows the buffer and never reads past the last row.
    buffer[511] = 0x3C;
    view.DataGrid()->scrollToBottom();
    view.RefreshView();
    QCOMPARE(view.DataGrid()->item(31, 16)->text(), QString("3C"));
  }
};

KESTREL_QTEST_MAIN(ViewsTest)
#include "views_test.moc"
