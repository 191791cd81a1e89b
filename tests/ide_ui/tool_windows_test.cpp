// The small tool windows: converter, ASCII chart, seven-segment decoder, go-to-line.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include "DlgGotoLn.h"
#include "QtTestMain.h"
#include "ScriptedPrompter.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "seg7display.h"

// Drives four small windows the way a user would, with real key and mouse events where the input
// handling matters, and compares the texts they show, the clipboard and the prompter's messages.
// Each test builds its own window and waits until it is exposed before sending input. The steps
// within a test build on each other, since a box, a selection or a lit segment keeps its state
// from one check to the next. The clipboard is shared by the whole application, so the tests fill
// it themselves before reading it.
class ToolWindowsTest : public QObject {
  Q_OBJECT
private slots:
  void converterConvertsOnKeyRelease() {
    TfrmConvertor w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLineEdit* dec = w.Box(0);
    dec->setFocus();
    dec->selectAll();
    QTest::keyClicks(dec, "65");
    QCOMPARE(dec->text(), QString("65"));
    // One typed number updates the other boxes: 65 is 0x41, binary 0100 0001 and the character A.
    QCOMPARE(w.Box(1)->text(), QString("41"));
    QCOMPARE(w.Box(2)->text().trimmed(), QString("0100 0001"));
    QCOMPARE(w.Box(3)->text(), QString("A"));
    QCOMPARE(w.Box(6)->text(), QString("0000 0000 0000 0000"));
    QCOMPARE(w.Box(7)->text(), QString());
    // Letters are refused by the DECIMAL box; HEX letters show in upper case.
    QTest::keyClicks(dec, "x");
    QCOMPARE(dec->text(), QString("65"));
    QLineEdit* hex = w.Box(1);
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, "ff");
    QCOMPARE(hex->text(), QString("FF"));
    QCOMPARE(dec->text(), QString("255"));
    QCOMPARE(w.Box(3)->text(), QString(QChar(0xFF)));
    // Bytes 128-159 show as Windows-1252 characters.
    hex->selectAll();
    QTest::keyClicks(hex, "80");
    QCOMPARE(w.Box(3)->text(), QString(QChar(0x20AC)));
    // The FLOAT box: -1 shows the unsigned texts of the integer.
    QLineEdit* fl = w.Box(4);
    fl->setFocus();
    fl->selectAll();
    QTest::keyClicks(fl, "-1");
    // As a 32-bit integer, -1 is all ones, hence eight F digits; box 7 has the IEEE single of -1:
    // sign bit 1, exponent 127, mantissa 0, which is BF80 0000.
    QCOMPARE(hex->text(), QString("FFFFFFFF"));
    QCOMPARE(w.Box(5)->text(), QString("7F80 0000"));
    QCOMPARE(w.Box(7)->text(), QString("BF80 0000"));
  }

  void converterClipboardActsOnTheFocusedNumberBox() {
    TfrmConvertor w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::clipboard()->setText("1x2");
    QLineEdit* dec = w.Box(0);
    dec->setFocus();
    dec->selectAll();
    w.actPasteExecute();
    // Pasting drops what is not a digit, so "1x2" becomes 12, and the hex box follows with 0C,
    // padded to two digits.
    QCOMPARE(dec->text(), QString("12"));
    QCOMPARE(w.Box(1)->text(), QString("0C"));
    dec->selectAll();
    w.actCopyExecute();
    QCOMPARE(QApplication::clipboard()->text(), QString("12"));
    // With the FLOAT box focused nothing happens.
    w.Box(4)->setFocus();
    QApplication::clipboard()->setText("7");
    w.actPasteExecute();
    QCOMPARE(w.Box(4)->text(), QString("0"));
  }

  void asciiChartCellsHintsAndCopy() {
    TfrmAscii w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Row 0 and column 0 are headers, so a cell's code is (row - 1) * 16 + (column - 1): row 5,
    // column 2 gives 4 * 16 + 1 = 65. Likewise row 1, column 14 is 13 (CR), and row 9, column 1 is
    // 128, shown as the Windows-1252 euro sign.
    QCOMPARE(w.HintAt(5, 2), QString("CHR: A\r\nDEC: 65\r\nHEX: 0x41\r\nBIN: 0100 0001"));
    QVERIFY(w.HintAt(0, 3).isEmpty());
    QVERIFY(w.HintAt(4, 0).isEmpty());
    QVERIFY(w.HintAt(1, 14).startsWith("CHR: CR\r\n"));
    QVERIFY(w.HintAt(9, 1).startsWith(QString("CHR: ") + QChar(0x20AC)));
    QCOMPARE(w.SelectedCode(), -1);
    const QRect cell = w.Grid()->visualRect(w.Grid()->model()->index(5, 2));
    // The click goes to the viewport because visualRect answers in viewport coordinates.
    QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w.SelectedCode(), 0x41);
    w.CopyHEX1Click();
    QCOMPARE(QApplication::clipboard()->text(), QString("0x41"));
    w.CopyCHR1Click();
    QCOMPARE(QApplication::clipboard()->text(), QString("A"));
    w.CopyBIN1Click();
    QCOMPARE(QApplication::clipboard()->text(), QString("0100 0001"));
    // Header cells cannot be selected.
    const QRect header = w.Grid()->visualRect(w.Grid()->model()->index(0, 3));
    QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, {}, header.center());
    // A click on a header leaves the earlier selection in place instead of clearing it.
    QCOMPARE(w.SelectedCode(), 0x41);
  }

  void sevenSegmentValues() {
    TOK7seg w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.CathodeText(), QString("0"));
    QCOMPARE(w.AnodeText(), QString("255"));
    // Each segment is one bit of the cathode value: bits 0 to 5 lit give 63. The anode value is
    // the complement in eight bits, 255 - 63 = 192.
    for (int bit = 0; bit < 6; ++bit) QTest::mouseClick(w.Segment(bit), Qt::LeftButton);
    QCOMPARE(w.CathodeText(), QString("63"));
    QCOMPARE(w.AnodeText(), QString("192"));
    w.HexChoice()->setChecked(true);
    QCOMPARE(w.CathodeText(), QString("$3F"));
    QCOMPARE(w.AnodeText(), QString("$C0"));
    QTest::mouseClick(w.Segment(7), Qt::LeftButton);
    QVERIFY(w.Segment(7)->Lit());
    // Bit 7 adds 0x80 to 0x3F, which gives 0xBF; the second click takes it away again.
    QCOMPARE(w.CathodeText(), QString("$BF"));
    QTest::mouseClick(w.Segment(7), Qt::LeftButton);
    QCOMPARE(w.CathodeText(), QString("$3F"));
  }

  void gotoLineRefusesOtherKeysAndChecksTheNumber() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    TfrmGotoLine d;
    d.SetLineCount(100);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QLineEdit* e = d.LineBox();
    // The initial 0 is selected, so the first typed digit replaces it and "25" does not become
    // "025".
    QCOMPARE(e->selectedText(), QString("0"));
    QTest::keyClicks(e, "25");
    QCOMPARE(e->text(), QString("25"));
    QTest::keyClicks(e, "a");
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QString("25"));
    d.reject();
    QCOMPARE(d.Result(), -1);

    d.show();
    e->clear();
    // An empty or out-of-range number gives a message and keeps the dialog open, so the same
    // dialog can be corrected and accepted again.
    d.accept();
    QVERIFY(d.isVisible());
    QCOMPARE(p.Messages(), QStringList({"Please enter a line number."}));
    e->setText("500");
    d.accept();
    QVERIFY(d.isVisible());
    QCOMPARE(p.Messages().last(), QString("Please enter a line number from 1 to 100."));
    e->setText("42");
    d.accept();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.Result(), 42);
    // Result() is the line number, or -1 after a rejection; result() is Qt's own dialog code.
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }
};

KESTREL_QTEST_MAIN(ToolWindowsTest)
#include "tool_windows_test.moc"
