// kestrel-render OUTDIR [NAME...]: draws the registered windows (all, or those whose name
// starts with one of NAME) to OUTDIR/<name>.png. Run it under `xvfb-run -a` for real fonts
// and window decorations; settings go to a scratch configuration folder.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "RenderRegistry.h"

// Draws windows to PNG files one at a time. The registrars in the shot files fill this list before
// main starts, so it is a function-local static: the first registrar to call in builds it,
// whatever order the files are initialised in. For a wanted shot, main renews the shared
// environment, calls the maker, shows the widget, lets events settle, grabs it and deletes it.
std::vector<Shot>& Shots() {
  static std::vector<Shot> shots;
  return shots;
}

namespace {
ShotEnvironment g_env;
}

const ShotEnvironment& ShotContext() { return g_env; }

static void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kestrel-render OUTDIR [NAME...]\n");
    return 2;
  }
  QTemporaryDir home(QDir::tempPath() + "/kestrel-render-XXXXXX");
  // Set before the QApplication and any window exist, so that settings looked up through these
  // variables land in the temporary folder, which goes when main returns.
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
  QApplication app(argc, argv);
  QApplication::setApplicationName("kestrel");
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QStringList wanted;
  for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);

  int drawn = 0;
  for (const Shot& shot : Shots()) {
    if (!wanted.isEmpty()) {
      bool match = false;
      for (const QString& w : wanted) match = match || shot.name.startsWith(w);
      if (!match) continue;
    }
    QTemporaryDir scratch(QDir::tempPath() + "/kestrel-shot-XXXXXX");
    // The path holds only for this round of the loop: scratch removes its folder at the end of it.
    g_env.scratch = scratch.path();
    g_env.sourceDir = KESTREL_SOURCE_DIR;
    QWidget* w = shot.make();
    if (!w) continue;
    w->show();
    Settle(300);
    const QString file = out + "/" + shot.name + ".png";
    if (!w->grab().save(file)) {
      std::fprintf(stderr, "kestrel-render: cannot write %s\n", qPrintable(file));
      delete w;
      return 1;
    }
    std::printf("%s\n", qPrintable(file));
    delete w;
    Settle(50);
    ++drawn;
  }
  return drawn > 0 ? 0 : 1;
}
