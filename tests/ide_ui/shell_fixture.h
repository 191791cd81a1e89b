#pragma once
// A program folder and scratch files for main-window tests: Defs/ and Uses/ of the build
// tree, a scratch folder for projects and sources, and a window that starts without splash,
// server or extensions.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <functional>

#include "BuildDriver.h"
#include "QtTestMain.h"
#include "Registry.h"
#include "ScriptedPrompter.h"
#include "frmMain.h"

namespace shell_fixture {

inline QString Write(const QString& path, const QByteArray& text) { return kestrel_test::WriteFile(path, text); }

inline QByteArray Read(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// The menu that holds the action, searched through submenus ("Edit/Advanced").
inline QString PlaceOf(TfrmMain& w, QAction* a) {
  std::function<QString(QMenu*, const QString&)> find = [&](QMenu* m, const QString& path) -> QString {
    for (QAction* x : m->actions()) {
      if (x == a) return path;
      if (x->menu()) {
        const QString sub = find(x->menu(), path + "/" + x->menu()->title().remove('&'));
        if (!sub.isEmpty()) return sub;
      }
    }
    return {};
  };
  for (QAction* top : w.menuBar()->actions())
    if (top->menu()) {
      const QString p = find(top->menu(), top->menu()->title().remove('&'));
      if (!p.isEmpty()) return p;
    }
  return {};
}

// The program folder of the build tree (Defs/ and Uses/ beside the binaries).
inline std::string BinDir() { return std::string(KESTREL_BIN_DIR) + "/"; }

// A program folder of its own under `dir`: the build tree's Defs/ and Uses/ copied there. The
// device units are compiled beside their sources, and a build that is cancelled or fails
// removes what it was compiling: in the shared program folder that would pull the compiled
// units from under the builds of the tests running at the same time.
inline std::string CopyProgramFolder(const QString& dir) {
  const std::filesystem::path to = dir.toStdString();
  for (const char* folder : {"Defs", "Uses"})
    std::filesystem::copy(BinDir() + folder, to / folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  return to.string() + "/";
}

inline std::unique_ptr<TfrmMain> MakeMain(const std::string& exeDir = BinDir(), const QStringList& files = {}) {
  TStartOptions start;
  start.ExeDir = exeDir;
  start.ShowSplash = false;
  start.JoinExtensions = false;
  start.Files = files;
  return std::make_unique<TfrmMain>(start);
}

// Copies the sample project into `dir` and answers the ".app" path.
inline QString CopyBlink(const QString& dir) {
  const QString src = QString(KESTREL_SOURCE_DIR) + "/examples/blink/";
  Write(dir + "/blink.apas", Read(src + "blink.apas"));
  return Write(dir + "/blink.app", Read(src + "blink.app"));
}

}  // namespace shell_fixture
