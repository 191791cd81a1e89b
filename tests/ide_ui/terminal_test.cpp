// The serial terminal over a pseudo-terminal pair: the test holds the device side.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "IniFile.h"
#include "frmTerminal.h"
#include "shell_fixture.h"

using namespace shell_fixture;

namespace {

// The device end of a pseudo-terminal; the terminal opens the other end by its path.
struct Pty {
  int master = -1, slave = -1;
  QString path;
  Pty() {
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      path = name;
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
    }
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  QByteArray Read() {
    QByteArray out;
    char buf[256];
    for (;;) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, n);
    }
    return out;
  }
  // Everything read so far (reading again adds to it); Clear starts over.
  const QByteArray& Got() {
    got += Read();
    return got;
  }
  void Clear() {
    Read();
    got.clear();
  }
  QByteArray got;
  void Send(const QByteArray& b) { QVERIFY(write(master, b.data(), size_t(b.size())) == b.size()); }
};

}  // namespace

class TerminalTest : public QObject {
  Q_OBJECT
  ScriptedPrompter prompter;
  PrompterScope scope{prompter};

private slots:
  void init() { prompter.Clear(); }

  void connectsAtTheChosenBaudRates() {
    for (const char* baud : {"57600", "256000"}) {
      Pty pty;
      QVERIFY(!pty.path.isEmpty());
      TfrmTerminal t;
      t.PortCOmbo->setEditText(pty.path);
      t.BaudCombo->setCurrentText(baud);
      t.ConBtnClick();
      QVERIFY2(t.Connected(), qPrintable(prompter.Messages().join("|")));
      QCOMPARE(t.Port()->baudRate(), QString(baud).toInt());
      QCOMPARE(t.History().last(), "Connected to " + pty.path);
      QVERIFY(!t.ConBtn->isEnabled() && t.DiscBtn->isEnabled() && !t.BaudCombo->isEnabled());
      t.DiscBtnClick();
      QCOMPARE(t.History().last(), "Disconnected from " + pty.path);
    }
    // An empty port does nothing; one and a half stop bits cannot open on Linux.
    TfrmTerminal t;
    t.PortCOmbo->setEditText("  ");
    t.ConBtnClick();
    QVERIFY(!t.Connected());
    QCOMPARE(prompter.Messages(), QStringList());
    Pty pty;
    t.PortCOmbo->setEditText(pty.path);
    t.StopCombo->setCurrentIndex(1);
    t.ConBtnClick();
    QVERIFY(!t.Connected());
    QCOMPARE(prompter.Messages(), QStringList{"Communication port '" + pty.path + "' could not be opened."});
    QCOMPARE(t.History().last(), "Error connecting to " + pty.path);
  }

  void sendsNumbersTextAndTypedCharacters() {
    Pty pty;
    TfrmTerminal t;
    t.PortCOmbo->setEditText(pty.path);
    t.ConBtnClick();
    QVERIFY(t.Connected());
    t.Checkbox4->setChecked(true);
    for (const char* text : {"65", "321"}) {
      t.SendEdit->setText(text);
      t.SendBtnClick();
      QTRY_COMPARE(pty.Got(), QByteArray("A"));
      pty.Clear();
      QCOMPARE(t.History().last(), QString("Sent: 65 (as number)"));  // the byte sent, both times
    }
    t.SendEdit->setText("abc");
    t.SendBtnClick();
    QCOMPARE(prompter.Messages(), QStringList{"'abc' is not a valid integer."});
    QTest::qWait(50);
    QCOMPARE(pty.Got(), QByteArray());
    t.Checkbox4->setChecked(false);
    t.CheckBox1->setChecked(true);
    t.SendEdit->setText("hi");
    t.SendBtnClick();
    QTRY_COMPARE(pty.Got(), QByteArray("hi\r"));
    pty.Clear();
    // Send as typing: exactly what is typed or pasted, nothing on a deletion.
    t.CheckBox3->click();
    QVERIFY(!t.CheckBox1->isChecked());
    t.SendEdit->clear();
    QTest::qWait(20);
    pty.Clear();
    t.SendEdit->setFocus();
    QTest::keyClicks(t.SendEdit, "ok");
    t.SendEdit->insert("PASTE");
    QTest::keyClick(t.SendEdit, Qt::Key_Backspace);
    QTRY_COMPARE(pty.Got(), QByteArray("okPASTE"));
    pty.Clear();
    // Send File: the file's bytes exactly.
    QTemporaryDir dir;
    const QByteArray file("a\r\nb\0c\xff", 7);
    t.Edit1->setText(Write(dir.path() + "/send.bin", file));
    t.SendLogBtnClick();
    QTRY_COMPARE(pty.Got(), file);
    pty.Clear();
    QTRY_COMPARE(t.History().last(), "Closing file " + dir.path() + "/send.bin");
    t.DiscBtnClick();
    t.SendEdit->insert("x");  // not connected: nothing is written
  }

  void receivesAndLogs() {
    Pty pty;
    QTemporaryDir dir;
    TfrmTerminal t;
    t.PortCOmbo->setEditText(pty.path);
    t.ConBtnClick();
    t.Format[1]->setChecked(true);
    pty.Send(QByteArray("\x0D\x41", 2));
    QTRY_COMPARE(t.History().last(), QString("Received: 0x0D 0x41 "));
    // Logging without "create automatically" and no file: the box, logging stays off.
    t.JvXPCheckbox2->setChecked(false);
    t.Edit2->setText(dir.path() + "/log.txt");
    t.JvXPButton5Click();
    QVERIFY(!t.Logging());
    QCOMPARE(prompter.Messages(), QStringList{"File " + dir.path() + "/log.txt does not exist"});
    t.JvXPCheckbox2->setChecked(true);
    t.JvXPButton5Click();
    QVERIFY(t.Logging());
    QCOMPARE(t.JvXPButton5->text(), QString("Stop &Logging"));
    t.Format[2]->setChecked(true);
    pty.Send("AB");
    QTRY_COMPARE(t.History().last(), QString("Received: 65 66 "));
    t.DiscBtnClick();
    QVERIFY(!t.Logging());
    QCOMPARE(t.JvXPButton5->text(), QString("Start &Logging"));
    QCOMPARE(t.History().last(), "Log file " + dir.path() + "/log.txt closed." + pty.path);
    QCOMPARE(Read(dir.path() + "/log.txt"), QByteArray("AB"));
  }

  // A port can send without end and a file to send can be large: the history keeps its
  // latest lines, no line grows without bound, and a file goes out while the window stays
  // usable, with a progress that can be cancelled.
  void boundsTheHistoryAndSendsLargeFilesInTheBackground() {
    Pty pty;
    QTemporaryDir dir;
    TfrmTerminal t;
    {
      platform::IniFile ini(TfrmTerminal::SettingsFile());
      ini.WriteInteger("frmTerminal", "HistoryLines", 200);
      ini.UpdateFile();
    }
    t.LoadSettings();
    QCOMPARE(t.HistoryLimit(), 200);
    t.PortCOmbo->setEditText(pty.path);
    t.ConBtnClick();
    QVERIFY(t.Connected());
    QByteArray garbage(256 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) >> 3);
    for (qsizetype at = 0; at < garbage.size(); at += 4096) {
      pty.Send(garbage.mid(at, 4096));
      QTest::qWait(1);
    }
    QTRY_VERIFY(t.History().size() == 200);
    QTest::qWait(100);
    const QStringList history = t.History();
    QCOMPARE(history.size(), 200);
    for (const QString& line : history) QVERIFY2(line.size() <= 1100, qPrintable(QString::number(line.size())));

    // 200 KB: Send File returns at once, the bytes follow, the history ends with the close.
    QByteArray big(200 * 1024, 'x');
    for (int i = 0; i < big.size(); i += 61) big[i] = '\n';
    t.Edit1->setText(Write(dir.path() + "/big.txt", big));
    pty.Clear();
    t.SendLogBtnClick();
    QVERIFY(t.Sending());
    QVERIFY(!t.SendLogBtn->isEnabled());
    QVERIFY(pty.Got().size() < big.size());
    // Generous: under the sanitizers on a loaded machine the bytes take far longer.
    QTRY_COMPARE_WITH_TIMEOUT(pty.Got().size(), big.size(), 120000);
    QCOMPARE(pty.Got(), big);
    QTRY_VERIFY(!t.Sending());
    QCOMPARE(t.History().last(), "Closing file " + dir.path() + "/big.txt");
    QVERIFY(t.SendLogBtn->isEnabled());

    // Cancel: the device reads nothing, so the port stalls; Cancel ends the send.
    pty.Clear();
    t.SendLogBtnClick();
    QTRY_VERIFY(t.findChild<QProgressDialog*>("SendProgress") && t.findChild<QProgressDialog*>("SendProgress")->isVisible());
    auto* progress = t.findChild<QProgressDialog*>("SendProgress");
    QVERIFY(progress->value() < big.size());
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!t.Sending());
    QCOMPARE(t.History().last(), "Closing file " + dir.path() + "/big.txt");
    QTest::qWait(100);
    QVERIFY(pty.Got().size() < big.size());
  }

  void aVanishedPortClosesTheConnection() {
    auto pty = std::make_unique<Pty>();
    TfrmTerminal t;
    t.PortCOmbo->setEditText(pty->path);
    t.ConBtnClick();
    QVERIFY(t.Connected());
    pty.reset();  // the device side goes away
    QTRY_VERIFY_WITH_TIMEOUT(!t.Connected(), 3000);
    QVERIFY(t.History().last().startsWith("Connection to "));
    QVERIFY(t.ConBtn->isEnabled());
  }
};

KESTREL_QTEST_MAIN(TerminalTest)
#include "terminal_test.moc"
