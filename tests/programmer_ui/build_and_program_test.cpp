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

Run Chipburn(const TLaunch& launch, const QString& home, const QString& state) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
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
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains("SUCCESS"));
    QVERIFY(!r.out.contains("Write Time"));
    QString lfuse, hfuse;
    QCOMPARE(StateFlash(state + "/chip.txt", 16384, lfuse, hfuse), QByteArray(16384, char(0xFF)));
  }
};

KESTREL_QTEST_MAIN(BuildAndProgramTest)
#include "build_and_program_test.moc"
