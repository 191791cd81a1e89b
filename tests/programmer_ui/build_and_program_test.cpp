// Build And Program from end to end: kestrel builds the blink sample, then the real chipburn
// runs with the arguments kestrel starts it with, on an emulated ATmega16.
#include <QProcess>

#include "ExternalTools.h"
#include "chipburn_fixture.h"

namespace {
const QString kBin = QString(KESTREL_BIN_DIR);

QString CopyBlink(const QString& dir) {
  const QString src = QString(KESTREL_SOURCE_DIR) + "/examples/blink/";
  for (const char* f : {"blink.apas", "blink.app"}) {
    QFile in(src + f);
    in.open(QIODevice::ReadOnly);
    chipburn_fixture::Write(dir + "/" + f, in.readAll());
  }
  return dir + "/blink.app";
}

struct Run {
  int exitCode = -1;
  QString out;
};

// `withoutDisplay`: neither a platform nor a display is named.
Run Chipburn(const TLaunch& launch, const QString& home, const QString& state, bool withoutDisplay = false) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (withoutDisplay)
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
  env.insert("XDG_CONFIG_HOME", home);
  env.insert("CHIPBURN_INSTANCE", kestrel_test::UniqueName("chipburn-bap") + QFileInfo(home).fileName());
  env.insert("CHIPBURN_EMULATE", "ATmega16");
  env.insert("CHIPBURN_EMULATE_STATE", state);
  env.insert("CHIPBURN_ANSWERS", "");
  env.insert("CHIPBURN_QUIT_WHEN_DONE", "1");
  p.setProcessEnvironment(env);
  QStringList args;
  for (const std::string& a : launch.Arguments) args << QString::fromStdString(a);
  p.start(QString::fromStdString(launch.Program), args);
  Run r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitCode();
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  return r;
}

// The chip state's FLASH as bytes (blank FF where no line sets them).
QByteArray StateFlash(const QString& stateFile, int size, QString& lfuse, QString& hfuse) {
  QByteArray flash(size, char(0xFF));
  QFile f(stateFile);
  if (!f.open(QIODevice::ReadOnly)) return flash;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QList<QByteArray> w = raw.trimmed().split(' ');
    if (w.size() >= 2 && w[0] == "lfuse") lfuse = w[1];
    if (w.size() >= 2 && w[0] == "hfuse") hfuse = w[1];
    if (w.size() < 3 || w[0] != "F") continue;
    const int at = w[1].toInt(nullptr, 16);
    const QByteArray data = QByteArray::fromHex(w[2]);
    for (int i = 0; i < data.size() && at + i < size; ++i) flash[at + i] = data[i];
  }
  return flash;
}
}  // namespace

class BuildAndProgramTest : public QObject {
  Q_OBJECT
private slots:
  void BlinkIsWrittenAndVerifiedOnTheEmulatedChip() {
    const QString dir = chipburn_fixture::Scratch("blink");
    const QString app = CopyBlink(dir);
    QProcess build;
    build.start(kBin + "/kestrel", {"--build", app});
    QVERIFY(build.waitForFinished(120000));
    QCOMPARE(build.exitCode(), 0);
    const QString hex = dir + "/blink.hex";
    QVERIFY(QFile::exists(hex));

    // What kestrel starts: without a registered programmer, the chipburn the build put in the
    // program folder, with -w, -f<hex> and -p<device>.
    const platform::Registry none = platform::Registry::AtFile((dir + "/registry.ini").toStdString());
    bool warned = false;
    const std::string programmer = FindProgrammer(none, kBin.toStdString(), warned);
    QVERIFY(warned);
    QVERIFY(QFile::exists(QString::fromStdString(programmer)));
    const TLaunch launch = ProgrammerLaunch(programmer, hex.toStdString(), "ATMEGA16");
    QCOMPARE(launch.Arguments, (std::vector<std::string>{"-w", "-f" + hex.toStdString(), "-pATMEGA16"}));
    const QString state = chipburn_fixture::Scratch("state");
    const QString home = chipburn_fixture::Scratch("home");
    const Run r = Chipburn(launch, home, state);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count("There are no differences.\\r\\nVerification SUCCESS!"), 1);

    // chipburn has recorded its folder where kestrel looks: the next Build And Program finds
    // it without the warning.
    const platform::Registry store = platform::Registry::AtFile((home + "/chipburn/registry.ini").toStdString());
    const std::string found = FindProgrammer(store, "/nowhere/", warned);
    QVERIFY(!warned);
    QCOMPARE(QFileInfo(QString::fromStdString(found)).canonicalFilePath(), QFileInfo(kBin + "/chipburn").canonicalFilePath());

    // The chip holds what avr-objcopy makes of the HEX file.
    const QString bin = dir + "/blink.bin";
    QProcess objcopy;
    objcopy.start("avr-objcopy", {"-I", "ihex", "-O", "binary", hex, bin});
    if (!objcopy.waitForFinished(30000) || objcopy.exitCode() != 0) QSKIP("avr-objcopy is not available");
    QFile b(bin);
    QVERIFY(b.open(QIODevice::ReadOnly));
    const QByteArray expected = b.readAll();
    QString lfuse, hfuse;
    const QByteArray flash = StateFlash(state + "/chip.txt", 16384, lfuse, hfuse);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(flash.left(expected.size()), expected);
    QCOMPARE(flash.mid(expected.size()), QByteArray(16384 - expected.size(), char(0xFF)));
    // The fuses are those of the chip window's controls: its defaults, as nothing was stored.
    const TChipInfo* chip = FindChip("ATmega16");
    QCOMPARE(lfuse.toUpper(), QString("%1").arg(chip->DefaultFuses & 0xFF, 2, 16, QChar('0')).toUpper());
    QCOMPARE(hfuse.toUpper(), QString("%1").arg((chip->DefaultFuses >> 8) & 0xFF, 2, 16, QChar('0')).toUpper());
  }

  void AMissingHexProgramsNothing() {
    const QString dir = chipburn_fixture::Scratch("gone");
    const QString hex = dir + "/blink.hex";
    const TLaunch launch = ProgrammerLaunch((kBin + "/chipburn").toStdString(), hex.toStdString(), "ATMEGA16");
    const QString state = chipburn_fixture::Scratch("state");
    const Run r = Chipburn(launch, chipburn_fixture::Scratch("home"), state);
    QCOMPARE(r.exitCode, 2);  // a refused command line
    QVERIFY(!r.out.contains("SUCCESS"));
    QVERIFY(!r.out.contains("Write Time"));
    QString lfuse, hfuse;
    QCOMPARE(StateFlash(state + "/chip.txt", 16384, lfuse, hfuse), QByteArray(16384, char(0xFF)));
  }

  // A script tells from chipburn's exit status how its command line went: the real program
  // on the emulated ATmega16, closing by itself once the line's operations have ended.
  void TheExitStatusTellsHowTheCommandLineWent() {
    const QString dir = chipburn_fixture::Scratch("status");
    const QString good = chipburn_fixture::Write(dir + "/good.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    // 16 KB is the ATmega16's FLASH: a byte at 0x4000 lies beyond it.
    const QString big = chipburn_fixture::Write(dir + "/big.hex", ":0140000011AE\r\n:00000001FF\r\n");
    const QString bad = chipburn_fixture::Write(dir + "/bad.hex", ":0400000001020304F3\r\n:00000001FF\r\n");
    const QString chipburn = kBin + "/chipburn";
    struct Case {
      const char* what;
      QStringList args;
      int status;
      const char* box;  // a text of the boxes shown
    };
    const QList<Case> cases = {
        {"write and verify", {"-w", "-f" + good, "-pATmega16"}, 0, "Verification SUCCESS!"},
        {"read", {"-r", "-pATmega16"}, 0, ""},
        {"a verify that finds differences", {"-v", "-f" + good, "-pATmega16"}, 1, "Differences found !"},
        {"a write refused: data beyond the chip", {"-w", "-f" + big, "-pATmega16"}, 1,
         "holds data beyond the chip's FLASH size"},
        {"an unknown chip", {"-w", "-f" + good, "-pATmega9999"}, 2, "Unknown chip"},
        {"an unknown option", {"-w", "-f" + good, "-pATmega16", "-x"}, 2, "Unknown option \"-x\""},
        {"a file without its -f", {"-w", good, "-pATmega16"}, 2, "Unexpected argument"},
        {"a file that does not load", {"-w", "-f" + bad, "-pATmega16"}, 2, "Checksum error!"},
        {"a missing file", {"-w", "-f" + dir + "/none.hex", "-pATmega16"}, 2, "File not found !"},
    };
    for (const Case& c : cases) {
      TLaunch launch{chipburn.toStdString(), {}};
      for (const QString& a : c.args) launch.Arguments.push_back(a.toStdString());
      const Run r = Chipburn(launch, chipburn_fixture::Scratch("home"), chipburn_fixture::Scratch("state"));
      QVERIFY2(r.exitCode == c.status, qPrintable(QString("%1: %2\n%3").arg(c.what).arg(r.exitCode).arg(r.out)));
      QVERIFY2(r.out.contains(c.box), qPrintable(QString("%1:\n%2").arg(c.what, r.out)));
      if (c.status == 2) QVERIFY2(!r.out.contains("Write Time") && !r.out.contains("SUCCESS"), c.what);
    }
    // --help needs no display: it prints the options and the statuses and opens nothing.
    const Run help = Chipburn({chipburn.toStdString(), {"--help"}}, chipburn_fixture::Scratch("home"),
                              chipburn_fixture::Scratch("state"), true);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("Exit status"));
    QVERIFY(help.out.contains("-f FILE"));
    const Run headless = Chipburn({chipburn.toStdString(), {"-r"}}, chipburn_fixture::Scratch("home"),
                                  chipburn_fixture::Scratch("state"), true);
    QCOMPARE(headless.exitCode, 3);
  }
};

KESTREL_QTEST_MAIN(BuildAndProgramTest)
#include "build_and_program_test.moc"
