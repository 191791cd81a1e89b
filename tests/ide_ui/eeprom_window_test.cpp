// The EEPROM grid and its ".eed" file.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include "EEDump.h"
#include "IniFile.h"
#include "QtTestMain.h"
#include "ScriptedPrompter.h"

namespace {
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void WriteAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}
bool AllFF(const TForm_EEPROM& w) {
  for (uint8_t b : w.Image())
    if (b != 0xFF) return false;
  for (int r = 0; r < 16; ++r)
    for (int c = 1; c <= 16; ++c)
      if (w.Grid()->item(r, c)->text() != "FF") return false;
  return true;
}
}  // namespace

class EepromWindowTest : public QObject {
  Q_OBJECT
private slots:
  void typingSavingAndLoading() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    QTemporaryDir dir;
    const QString eed = dir.path() + "/proj.eed";
    const QString settings = dir.path() + "/settings.ini";
    TForm_EEPROM w;
    w.SetEedFile(eed.toStdString());
    w.SetSettingsFile(settings.toStdString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(AllFF(w));
    QCOMPARE(w.Grid()->item(15, 0)->text(), QString("0xF0"));
    // "5" and Enter in cell 0x00 store 05 and move to 0x01.
    w.Grid()->setFocus();
    w.Grid()->setCurrentCell(0, 1);
    QTest::keyClick(w.Grid(), Qt::Key_5);
    QTest::keyClick(w.HexEditBox(), Qt::Key_Return);
    QCOMPARE(w.Image()[0], uint8_t(0x05));
    QCOMPARE(w.Grid()->item(0, 1)->text(), QString("05"));
    QCOMPARE(w.Grid()->currentColumn(), 2);
    QCOMPARE(w.HexEditBox()->text(), QString("FF"));
    // Letters are refused, hex letters go in upper case, at most two characters.
    QTest::keyClicks(w.Grid(), "a");
    QTest::keyClicks(w.HexEditBox(), "zbc");
    QCOMPARE(w.HexEditBox()->text(), QString("AB"));
    QCOMPARE(w.Image()[1], uint8_t(0xAB));
    // Closing with the box checked saves; the box's state goes to the settings.
    w.UseBox()->setChecked(true);
    w.close();
    const QByteArray saved = ReadAll(eed);
    QVERIFY(saved.startsWith("0x00 05 AB FF "));
    QVERIFY(saved.endsWith("FF \r\n"));
    QVERIFY(platform::IniFile(settings.toStdString()).ReadBool("frmMain", "EEPROM_USED", false));
    // Loading it again and saving gives the same bytes.
    TForm_EEPROM again;
    again.SetEedFile(eed.toStdString());
    again.Load();
    QCOMPARE(again.Image()[1], uint8_t(0xAB));
    QFile::remove(eed);
    QVERIFY(again.Save());
    QCOMPARE(ReadAll(eed), saved);
    QCOMPARE(p.Unexpected(), 0);
    QVERIFY(p.Messages().isEmpty());
  }

  void badFilesAndProjectsLeaveNothingBehind() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    QTemporaryDir dir;
    const QString first = dir.path() + "/a.eed", bad = dir.path() + "/b.eed", none = dir.path() + "/c.eed";
    WriteAll(first, "0x00 01 02 03\r\n");
    WriteAll(bad, "0x00 01 XY\r\n");
    TForm_EEPROM w;
    w.SetEedFile(first.toStdString());
    w.Load();
    QCOMPARE(w.Image()[2], uint8_t(0x03));
    // A cell that is not hexadecimal: the box, and an all-FF grid.
    w.SetEedFile(bad.toStdString());
    w.Load();
    QCOMPARE(p.Messages(), QStringList({"Invalid EEPROM file " + bad + "."}));
    QVERIFY(AllFF(w));
    // The next project without a file shows FF, not the previous project's bytes.
    w.SetEedFile(first.toStdString());
    w.Load();
    w.SetEedFile(none.toStdString());
    w.Load();
    QVERIFY(AllFF(w));
    // Without a path nothing is written.
    w.SetEedFile("");
    QVERIFY(!w.Save());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  }
};

KESTREL_QTEST_MAIN(EepromWindowTest)
#include "eeprom_window_test.moc"
