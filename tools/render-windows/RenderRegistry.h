#pragma once
// Windows that kestrel-render draws. A file of this folder registers a shot with
//
//   KESTREL_SHOT("frmMain-empty") { auto* w = new TfrmMain; ...; return w; }
//
// The body returns a top-level widget (or dialog) set up as the shot needs; the tool shows
// it, lets events settle, grabs it into "<name>.png" and deletes it. The body may use
// ShotContext() for a scratch folder and the source tree.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

struct Shot {
  QString name;
  std::function<QWidget*()> make;
};

std::vector<Shot>& Shots();

struct ShotRegistrar {
  ShotRegistrar(const char* name, std::function<QWidget*()> make) { Shots().push_back({name, std::move(make)}); }
};

struct ShotEnvironment {
  QString scratch;    // an empty folder for files the shot needs
  QString sourceDir;  // the source tree (examples/, Defs/)
};
const ShotEnvironment& ShotContext();

#define KESTREL_SHOT_CAT2(a, b) a##b
#define KESTREL_SHOT_CAT(a, b) KESTREL_SHOT_CAT2(a, b)
#define KESTREL_SHOT(name)                                                                          \
  static QWidget* KESTREL_SHOT_CAT(shot_make_, __LINE__)();                                          \
  static ShotRegistrar KESTREL_SHOT_CAT(shot_reg_, __LINE__)(name, &KESTREL_SHOT_CAT(shot_make_, __LINE__)); \
  static QWidget* KESTREL_SHOT_CAT(shot_make_, __LINE__)()
