// Boxes and dialogs whose parent could go while they wait: a box waits in an event loop of
// its own, where timers and socket events go on.
//
// The start-up's boxes, with the program's real dialogs (no scripted prompter): the splash
// closes itself on a timer, so a box that it parented would be destroyed under the user. Each
// trigger runs the composed start-up as kestrel-ide does (StartMainWindow: the splash, the
// device scan, then the command-line files or the last project) and answers the box only once
// the splash is gone.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "ComposeMain.h"
#include "composed_window.h"
#include "IniFile.h"
#include "Paths.h"
#include "shell_fixture.h"

namespace {

using shell_fixture::BinDir;
using shell_fixture::Write;

// The splash, shown or closed but not yet deleted; null when there is none.
QWidget* Splash() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmSplash") return w;
  return nullptr;
}

QMessageBox* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// What a box showed: its text and whether the splash was among its parents.
struct SeenBox {
  QString text;
  bool parentedToSplash = false;
};

// Starts the composed window with the files of a command line and answers every box once the
// splash has closed and one more tick has passed, in which the splash's deferred deletion runs
// (or after four seconds, twice the splash's close timer); answers the boxes seen once the
// start-up has ended.
QList<SeenBox> StartAndAnswer(const QStringList& files) {
  QList<SeenBox> seen;
  QElapsedTimer since;
  QPointer<QMessageBox> waiting;
  int closedTicks = 0;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QMessageBox* box = OpenBox();
    if (!box) return;
    if (box != waiting) {
      waiting = box;
      since.start();
      closedTicks = 0;
      SeenBox s{box->text(), false};
      for (QObject* p = box->parent(); p; p = p->parent())
        if (p->objectName() == "frmSplash") s.parentedToSplash = true;
      seen << s;
    }
    if (QWidget* splash = Splash(); splash && since.elapsed() < 4000) {
      if (splash->isVisible()) return;
      if (++closedTicks < 2) return;
    }
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    else box->reject();
  });
  poll.start();
  TStartOptions start;
  start.ExeDir = BinDir();
  start.Files = files;
  std::unique_ptr<QWidget> main = StartMainWindow(start);
  auto* w = static_cast<TfrmMain*>(main.get());
  // The start-up has run when the scan has ended, no box waits and the splash has gone.
  (void)QTest::qWaitFor([&] { return w->ScanDone() && !OpenBox() && !Splash(); }, 15000);
  QTest::qWait(100);
  poll.stop();
  return seen;
}

QString Project(const QString& dir, const QString& mainUnit) {
  return Write(dir + "/start.app",
               "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=" + mainUnit.toUtf8() + "\n");
}

}  // namespace

class BoxParentsTest : public QObject {
  Q_OBJECT
private slots:
  // Every file that the start-up refuses: the refusal is a box that names the file and why,
  // it waits for the user however long the splash would have stayed, and nothing crashes.
  void RefusalsDuringTheSplashWaitForTheUser() {
    struct Row {
      const char* name;
      std::function<QStringList(const QString& dir)> lay;  // the command line (none: the last project)
      QString says;
    };
    const QString settings = QString::fromStdString(platform::UserConfigDir("kestrel")) + "/settings.ini";
    auto lastProject = [&](const QString& path) {
      QDir().mkpath(QFileInfo(settings).path());
      Write(settings, "[frmMain]\nLast_Project=" + path.toUtf8() + "\n");
    };
    const std::vector<Row> rows = {
        {"main unit holding NUL bytes",
         [](const QString& dir) {
           Write(dir + "/nul.apas", QByteArray("program nul;\0\0begin end.", 24));
           return QStringList{Project(dir, "nul.apas")};
         },
         "holds NUL bytes"},
        {"main unit that is /dev/zero",
         [](const QString& dir) {
           QFile::link("/dev/zero", dir + "/zero.apas");
           return QStringList{Project(dir, "zero.apas")};
         },
         "zero.apas"},
        {"main unit that is a FIFO",
         [](const QString& dir) {
           ::mkfifo((dir + "/fifo.apas").toLocal8Bit().constData(), 0600);
           return QStringList{Project(dir, "fifo.apas")};
         },
         "fifo.apas"},
        {"last project that is special (/proc/self/mem)",
         [&](const QString&) {
           lastProject("/proc/self/mem");
           return QStringList();
         },
         "/proc/self/mem"},
        {"last project that is a link to /proc/self/mem",
         [&](const QString& dir) {
           QFile::link("/proc/self/mem", dir + "/mem.app");
           lastProject(dir + "/mem.app");
           return QStringList();
         },
         "mem.app"},
    };
    std::vector<Row> all = rows;
    // Root reads a file of any mode: the row needs an ordinary user.
    if (::getuid() != 0)
      all.push_back({"last project that cannot be read",
                     [&](const QString& dir) {
                       const QString app = Project(dir, "x.apas");
                       ::chmod(app.toLocal8Bit().constData(), 0);
                       lastProject(app);
                       return QStringList();
                     },
                     "start.app"});
    for (const Row& row : all) {
      QTemporaryDir dir;
      QFile::remove(settings);
      const QList<SeenBox> seen = StartAndAnswer(row.lay(dir.path()));
      QFile::remove(settings);
      QVERIFY2(seen.size() == 1, qPrintable(QString("%1: %2 boxes").arg(row.name).arg(seen.size())));
      QVERIFY2(seen[0].text.contains(row.says), qPrintable(QString("%1: %2").arg(row.name, seen[0].text)));
      QVERIFY2(!seen[0].parentedToSplash, row.name);
    }
  }

  // A second start hands a project over while the Find dialog of a page waits: opening it
  // would close the page, and the dialog with it, under the user. The project opens once the
  // dialog has closed.
  void AHandOverWaitsForTheDialogOpen() {
    composed::Session s;
    QVERIFY(s.shown);
    QVERIFY(s.w->ActiveEditor());
    QTemporaryDir other;
    const QString second = composed::CopyBlink(other.path());
    bool handed = false, dialogLived = false;
    QString projectWhileWaiting;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      if (!handed) {
        handed = true;
        const QPointer<QWidget> watch = dialog;
        s.w->ReceiveFiles({second});
        QTest::qWait(300);
        dialogLived = watch && s.w->PageCount() > 0;
        projectWhileWaiting = QString::fromStdString(s.w->ProjectInfo().ProjectFile);
      }
      if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
    });
    poll.start();
    s.w->Action("actFind")->trigger();
    poll.stop();
    QVERIFY(handed);
    QVERIFY(dialogLived);
    QCOMPARE(projectWhileWaiting, s.app);
    QTRY_COMPARE(QString::fromStdString(s.w->ProjectInfo().ProjectFile), second);
  }
};

KESTREL_QTEST_MAIN(BoxParentsTest)
#include "box_parents_test.moc"
