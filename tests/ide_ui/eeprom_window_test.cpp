// The EEPROM grid and its ".eed" file.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <QAction>
#include <QMenu>

#include <QFileInfo>
#include <sys/stat.h>

#include "EEDump.h"
#include "FileSizeLimit.h"
#include "IniFile.h"
#include "shell_fixture.h"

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

  // A ".eed" that cannot be read is never replaced by the erased grid unasked; a full disk
  // leaves the old file whole and says so; a link at the name is replaced, not followed; a
  // FIFO does not hold the window.
  void damagedFullAndHostileFilesAreKept() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    QTemporaryDir dir;
    const QString bad = dir.path() + "/bad.eed", good = dir.path() + "/good.eed";
    WriteAll(bad, "0x00 01 XY\r\n");
    TForm_EEPROM w;
    w.SetEedFile(bad.toStdString());
    w.Load();
    QCOMPARE(p.Messages().size(), 1);
    QVERIFY(w.Save());  // nothing edited: the file stays for the user to mend
    QCOMPARE(ReadAll(bad), QByteArray("0x00 01 XY\r\n"));
    w.Grid()->setCurrentCell(0, 1);
    w.HexEditBox()->setText("42");
    p.Answer(PromptButton::No);
    QVERIFY(!w.Save());
    QCOMPARE(ReadAll(bad), QByteArray("0x00 01 XY\r\n"));
    QCOMPARE(p.Messages().last(),
             "The EEPROM file " + bad + " could not be read. Replace it with the image in the grid?");
    p.Answer(PromptButton::Yes);
    QVERIFY(w.Save());
    QVERIFY(ReadAll(bad).startsWith("0x00 42 FF "));

    // A full disk: an 880-byte file stays as it was, and the save says it failed.
    w.SetEedFile(good.toStdString());
    QVERIFY(w.Save());
    const QByteArray before = ReadAll(good);
    QCOMPARE(before.size(), 880);
    w.Grid()->setCurrentCell(0, 2);
    w.HexEditBox()->setText("24");
    p.Clear();
    {
      ScopedFileSizeLimit full(200);
      QVERIFY(!w.Save());
    }
    QCOMPARE(ReadAll(good), before);
    QCOMPARE(p.Messages().size(), 1);
    QVERIFY(p.Messages()[0].startsWith("Cannot write \"" + good + "\": "));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A link to a file outside: the link is replaced, the file it named is left alone.
    QTemporaryDir outside;
    const QString victim = outside.path() + "/victim.txt";
    WriteAll(victim, "victim");
    const QString link = dir.path() + "/link.eed";
    QVERIFY(QFile::link(victim, link));
    w.SetEedFile(link.toStdString());
    w.Load();  // the victim's text is no EEPROM image
    w.HexEditBox()->setText("11");
    p.SetDefaultAnswer(PromptButton::Yes);
    QVERIFY(w.Save());
    QCOMPARE(ReadAll(victim), QByteArray("victim"));
    QVERIFY(!QFileInfo(link).isSymLink());

    // A FIFO: the load ends at once with a message naming the cause.
    const QString fifo = dir.path() + "/fifo.eed";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    p.Clear();
    w.SetEedFile(fifo.toStdString());
    w.Load();
    QCOMPARE(p.Messages().size(), 1);
    QVERIFY(p.Messages()[0].contains("is not a regular file"));
    QVERIFY(w.Save());  // unedited: the FIFO stays
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
  }

  // The main window's View command shows the grid of the open project: its ".eed" file and
  // "isused" box come with the project, go back when it is saved, and leave with it.
  void viewCommandFollowsTheProject() {
    using namespace shell_fixture;
    ScriptedPrompter p;
    PrompterScope scope(p);
    QTemporaryDir dir;
    const QString app = CopyBlink(dir.path());
    Write(app, Read(app).replace("isused=0", "isused=1"));
    Write(dir.path() + "/blink.eed", "0x00 12 34\r\n");
    auto main = MakeMain();
    JoinEepromWindow(*main);
    auto* grid = main->findChild<TForm_EEPROM*>();
    QVERIFY(grid);
    QAction* view = main->Action("actViewEeprom");
    QVERIFY(view);
    QVERIFY(main->Menu("View")->actions().contains(view));
    main->UpdateActions();
    QVERIFY(!view->isEnabled());  // no project, no ".eed" to keep the image in

    main->Projects().OpenProject(app);
    main->UpdateActions();
    QVERIFY(view->isEnabled());
    QCOMPARE(QString::fromStdString(grid->EedFile()), dir.path() + "/blink.eed");
    QVERIFY(grid->UseBox()->isChecked());
    QCOMPARE(grid->Image()[1], uint8_t(0x34));
    view->trigger();
    QVERIFY(grid->isVisible());
    QVERIFY(view->isChecked());
    QCOMPARE(grid->windowTitle(), QString("EEprom Dump"));
    // An edit, then the box cleared: the project is changed, and its file says so when saved.
    grid->Grid()->setCurrentCell(0, 3);
    grid->HexEditBox()->setText("7E");
    grid->UseBox()->click();
    QVERIFY(main->ProjectInfo().Modified);
    QVERIFY(main->Projects().SaveProject());
    QCOMPARE(QString::fromStdString(platform::IniFile(app.toStdString()).ReadString("EEPROMinfo", "isused", "")),
             QString("0"));
    // Checked again and saved: the image goes with the project file.
    grid->UseBox()->click();
    QVERIFY(main->Projects().SaveProject());
    QVERIFY(Read(dir.path() + "/blink.eed").startsWith("0x00 12 34 7E FF "));
    view->trigger();
    QVERIFY(!grid->isVisible());
    QVERIFY(!view->isChecked());

    // Closing the project closes the grid, which keeps its last edit, then empties it and
    // disables the command.
    view->trigger();
    grid->Grid()->setCurrentCell(0, 4);
    grid->HexEditBox()->setText("01");
    QCOMPARE(main->CloseProject(), 0);
    QVERIFY(!grid->isVisible());
    QVERIFY(Read(dir.path() + "/blink.eed").startsWith("0x00 12 34 7E 01 FF "));
    QVERIFY(grid->EedFile().empty());
    QVERIFY(AllFF(*grid));
    QVERIFY(!grid->UseBox()->isChecked());
    main->UpdateActions();
    QVERIFY(!view->isEnabled());
    QCOMPARE(p.Messages(), QStringList());
  }
};

KESTREL_QTEST_MAIN(EepromWindowTest)
#include "eeprom_window_test.moc"
