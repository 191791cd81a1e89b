// chipburn-shots OUTDIR [--check]: draws chipburn's windows to OUTDIR/<name>.png: the main
// window, the chip window of every chip, both buffer views, Setup, File Information, About,
// Changes, the USB window and the signature question. The programming device is the emulated
// one, and settings go to a scratch configuration folder. With --check the run fails when a
// window gave an empty picture.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "ChipTable.h"
#include "ChipWindow.h"
#include "ChipburnPorts.h"
#include "Dialogs.h"
#include "EmulatedProgrammer.h"
#include "HexFile.h"
#include "MainUnit.h"
#include "Views.h"

using namespace chipburn;

namespace {
// Runs the event loop for at least `ms`, so that pending layout and paint events are handled
// before a picture is taken. The short sleep keeps the wait from taking a whole processor.
void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// Counted by Save, at most once per picture, and read only for the exit status.
int g_failures = 0;

void Save(QWidget* w, const QString& out, const QString& name) {
  Settle(60);
  const QPixmap p = w->grab();
  const QString path = out + "/" + name + ".png";
  // A picture under 20 pixels either way counts as none, and so does one that could not be
  // written, for example because OUTDIR is missing.
  if (p.isNull() || p.width() < 20 || p.height() < 20 || !p.save(path)) {
    std::fprintf(stderr, "chipburn-shots: %s: no picture\n", name.toLocal8Bit().constData());
    ++g_failures;
    return;
  }
  // A picture of one colour only shows nothing.
  const QImage img = p.toImage();
  const QRgb first = img.pixel(0, 0);
  bool varied = false;
  // Compares every third pixel in both directions with the top left one and stops at the first
  // difference; a 300 x 150 picture needs at most 100 x 50 = 5000 looks. The file is already
  // written by then, so an empty picture stays on disk for inspection.
  for (int y = 0; y < img.height() && !varied; y += 3)
    for (int x = 0; x < img.width() && !varied; x += 3) varied = img.pixel(x, y) != first;
  if (!varied) {
    std::fprintf(stderr, "chipburn-shots: %s: empty picture\n", name.toLocal8Bit().constData());
    ++g_failures;
  }
  std::printf("%s\n", path.toLocal8Bit().constData());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chipburn-shots OUTDIR [--check]\n");
    return 2;
  }
  QTemporaryDir home(QDir::tempPath() + "/chipburn-shots-XXXXXX");
  // Set before the application and the windows exist, so that their settings are looked up in the
  // scratch folder. `home` is declared first and so removed last, after the windows are gone.
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  QApplication app(argc, argv);
  QApplication::setApplicationName("chipburn");
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  // Declared before `main`, which gets a pointer to it through the options, so the device outlives
  // the window.
  EmulatedProgrammer emu("ATmega8");
  TMainOptions options;
  options.link = &emu;
  options.scriptedBoxes = true;
  TForm_MAIN main(options);
  main.show();
  main.FirstActivation();
  main.SelectChipFromList(ChipIndex("ATmega8"));
  Save(&main, out, "main");

  // Each chip's window, and sheets of six of them side by side for a quick look.
  QList<QPixmap> sheet;
  int sheets = 0;
  // Lays the collected pictures out in three columns and two rows, each cell as large as the
  // widest and the tallest picture, with gaps of 4 pixels. For cells of 200 x 100 the sheet is 608
  // x 204, and picture 4 goes to column 1, row 1, at (204, 104). Cells without a picture stay
  // grey.
  auto flush = [&] {
    if (sheet.isEmpty()) return;
    int w = 0, h = 0;
    for (const QPixmap& p : sheet) w = std::max(w, p.width()), h = std::max(h, p.height());
    QPixmap all(3 * w + 8, 2 * h + 4);
    all.fill(Qt::darkGray);
    QPainter painter(&all);
    for (int k = 0; k < sheet.size(); ++k) painter.drawPixmap((k % 3) * (w + 4), (k / 3) * (h + 4), sheet[k]);
    // Painting has to end before the pixmap is saved.
    painter.end();
    all.save(out + QString("/chips-sheet-%1.png").arg(++sheets));
    sheet.clear();
  };
  for (int i = 0; i < int(ChipTable().size()); ++i) {
    main.SelectChipFromList(i);
    // A chip for which there is no window is passed over, and takes no cell on a sheet.
    if (TChipWindow* w = main.ChipWindow()) {
      Save(w, out, QString("chip-%1").arg(ChipTable()[std::size_t(i)].Name));
      sheet << w->grab();
      if (sheet.size() == 6) flush();
    }
  }
  // Writes the last, partly filled sheet: with 20 pictures, three sheets are full and the
  // remaining two land here. Nothing is written when none are left.
  flush();
  // The loop left the last chip of the table selected; the pictures that follow are taken with the
  // ATmega8 again.
  main.SelectChipFromList(ChipIndex("ATmega8"));

  main.ToggleFlashView();
  Save(main.FlashView(), out, "flash-view");
  main.ToggleFlashView();
  main.ToggleEepromView();
  Save(main.EepromView(), out, "eeprom-view");
  main.ToggleEepromView();

  main.SettingsWindow()->Load(main.Main().Setup);
  main.SettingsWindow()->show();
  Save(main.SettingsWindow(), out, "setup");
  main.SettingsWindow()->hide();

  const QString hex = home.path() + "/blink.hex";
  QFile f(hex);
  // Only the end record, without data: 01 + FF = 100h, so its checksum holds.
  if (f.open(QIODevice::WriteOnly)) f.write(":00000001FF\n");
  f.close();
  main.FileInfoWindow()->ShowFile(hex.toStdString());
  main.FileInfoWindow()->show();
  Save(main.FileInfoWindow(), out, "file-information");
  main.FileInfoWindow()->hide();

  main.AboutWindow()->adjustSize();
  main.AboutWindow()->show();
  Save(main.AboutWindow(), out, "about");
  main.AboutWindow()->hide();

  main.ChangesWindow()->show();
  Save(main.ChangesWindow(), out, "changes");
  main.ChangesWindow()->hide();

  main.UsbWindow()->RefreshList();
  main.UsbWindow()->show();
  Save(main.UsbWindow(), out, "usb");
  main.UsbWindow()->hide();

  auto box = MakeMessageBox("Device detected is not AT mega8\r\nContinue anyway ?", "Warning !", BoxIcon::Warning,
                            BoxButtons::YesNo, &main);
  // Shown with show(), which returns at once; exec() would wait for a click that never comes in
  // this run.
  box->show();
  Save(box.get(), out, "signature-question");
  box->hide();

  // The boxes of refused input: a HEX file cut short, and a command line's unknown chip.
  const QString cut = home.path() + "/cut.hex";
  QFile c(cut);
  // The record itself is valid: 04 + 01 + 02 + 03 + 04 = 0Eh, and 0Eh + F2h = 100h. What is cut
  // off is the end record, so the message pictured is about that and not about a checksum.
  if (c.open(QIODevice::WriteOnly)) c.write(":0400000001020304F2\n");
  c.close();
  const THexReadResult refused = ReadFlashHex(cut.toStdString(), main.Core().state.FlashVerifyImage);
  auto hexBox = MakeMessageBox(refused.Message(), "Error", BoxIcon::Error, BoxButtons::Ok, &main);
  hexBox->show();
  Save(hexBox.get(), out, "hex-refused");
  hexBox->hide();
  auto chipBox = MakeMessageBox("Unknown chip \"ATMEGA644\": it is not in the chip list.\r\nNothing was done.", "Error",
                                BoxIcon::Error, BoxButtons::Ok, &main);
  chipBox->show();
  Save(chipBox.get(), out, "unknown-chip");
  chipBox->hide();

  main.Main().Close();
  const bool check = argc > 2 && QString(argv[2]) == "--check";
  // Without --check the status is 0 even after failures, which then show only on stderr. The
  // option is recognised only directly after OUTDIR.
  return check && g_failures ? 1 : 0;
}
