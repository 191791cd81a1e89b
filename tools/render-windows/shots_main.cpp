// Shots of the main window.
#include "RenderRegistry.h"
#include "frmMain.h"

// Sets up the main window in several states, and the dialogs, messages window and splash screen
// that go with it. Most shots fill a single widget with fixed sample data. Those that need a
// project copy the blink example to the scratch folder and then start up, open, build and refresh
// the actions, in that order. The menus shot differs: it grabs one menu after another and returns
// a label holding the joined picture.
KESTREL_SHOT("frmMain-empty") {
  auto* w = new TfrmMain;
  w->resize(1000, 700);
  return w;
}

#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QThread>

#include "ComposeMain.h"
#include "ReadableRows.h"
#include "SelectionContrast.h"
#include "frmMessage.h"
#include "frmProgress.h"
#include "frmProjectSetup.h"
#include "frmSplash.h"
#include "frmWizard.h"
#include "unMessages.h"

namespace {

// For windows made directly as TfrmMain: extensions are left out here, while the menus shot below
// keeps that option's default and goes through ComposeMainWindow.
TStartOptions ShotStart() {
  TStartOptions s;
  s.ExeDir = ShotContext().sourceDir.toStdString() + "/";
  s.ShowSplash = false;
  s.JoinExtensions = false;
  return s;
}

QString CopyBlinkTo(const QString& dir) {
  // QFile::copy does not overwrite and its result is ignored, so dir should hold neither file yet;
  // the shot's scratch folder starts empty.
  for (const char* f : {"blink.app", "blink.apas"}) QFile::copy(ShotContext().sourceDir + "/examples/blink/" + f, dir + "/" + f);
  return dir + "/blink.app";
}

}  // namespace

KESTREL_SHOT("frmMain-blink-built") {
  auto* w = new TfrmMain(ShotStart());
  w->resize(1100, 720);
  w->StartUp();
  w->OpenFile(CopyBlinkTo(ShotContext().scratch));
  w->Build();
  w->UpdateActions();
  return w;
}

KESTREL_SHOT("frmMain-new-unit") {
  auto* w = new TfrmMain(ShotStart());
  w->resize(900, 560);
  w->NewUnit();
  w->UpdateActions();
  return w;
}

KESTREL_SHOT("frmWizard") {
  auto* z = new TfrmWizard;
  z->SetDevices({"ATMEGA8", "--------------", "ATMEGA16", "ATTINY2313"});
  z->SetProjectName("blink");
  z->SetFolder("/home/user/projects/blink");
  z->SetDescription("LED on PB0 blinking twice a second");
  z->SelectDevice("ATMEGA16");
  z->SetClockText("008.000000");
  return z;
}

KESTREL_SHOT("frmProjectSetup") {
  auto* s = new TfrmProjectSetup;
  s->SetDevices({"ATMEGA8", "--------------", "ATMEGA16"});
  s->SelectDevice("ATMEGA16");
  s->SetClockText("11.059200");
  return s;
}

KESTREL_SHOT("frmProgress") {
  // The dialog is built on this flag and is shown after the body returns, so a local would be gone
  // by then.
  static platform::CancelFlag cancel;
  auto* p = new TfrmProgress(cancel);
  p->ShowProgress("Compiling: blink.apas", 42);
  return p;
}

namespace {

// The messages window with a row of every kind.
TfrmMessage* SampleMessages() {
  auto* m = new TfrmMessage;
  m->resize(900, 200);
  auto add = [m](int code, uint8_t kind, TSourcePos pos, const char* text, const char* file) {
    auto e = std::make_unique<TErrorStructure>();
    e->Code = code;
    e->Kind = kind;
    e->Position = pos;
    e->Text = text;
    e->FileName = file;
    // Only a row with a source position passes true here: the first two samples do, the last two
    // have position 0 and pass false.
    m->AddMessage(std::move(e), pos > 0);
  };
  add(3, 0, MakePosition(10, 3), "Undeclared identifier 'nosuchthing'", "blink.apas");
  add(8, 1, MakePosition(4, 1), "Variable 'i' is declared but never used", "blink.apas");
  add(100, 3, 0, "Success", "");
  // This row carries no file: the file field holds a second text, the RAM figure beside the ROM
  // one.
  add(101, 2, 0, "Used ROM: 150 words  (4%)", "Used RAM (global vars): 2 bytes  (0%)");
  return m;
}

}  // namespace

KESTREL_SHOT("frmMessage") { return SampleMessages(); }

// The first error selected, as a failed build leaves it, in the default and a dark scheme.
KESTREL_SHOT("frmMessage-selected") {
  TfrmMessage* m = SampleMessages();
  m->SelectRow(0);
  return m;
}

// Unselected rows in a dark scheme, drawn as the composed window draws them.
KESTREL_SHOT("frmMessage-dark") {
  UseReadableRows();
  TfrmMessage* m = SampleMessages();
  m->setPalette(selection_contrast::DarkPalette());
  return m;
}

KESTREL_SHOT("frmMessage-selected-dark") {
  UseReadableRows();
  TfrmMessage* m = SampleMessages();
  m->setPalette(selection_contrast::DarkPalette());
  m->SelectRow(0);
  return m;
}

KESTREL_SHOT("frmSplash") {
  auto* s = new TfrmSplash;
  s->SetText("Loading: atmega16.apas...");
  return s;
}

// Every menu of the composed main window side by side, with the pictures of its commands and
// some toggles on (their check marks), as a user opens them one after another.
KESTREL_SHOT("frmMain-menus") {
  TStartOptions start;
  start.ExeDir = ShotContext().sourceDir.toStdString() + "/";
  start.ShowSplash = false;
  // The tool deletes only the label returned at the end, so this window stays, hidden, for the
  // rest of the run.
  static TfrmMain* w = ComposeMainWindow(start).release();
  w->resize(1000, 700);
  w->show();
  w->StartUp();
  for (const char* toggle : {"actViewMessages", "actProjectSetup", "actAsciiChart"}) w->Action(toggle)->trigger();
  QList<QPixmap> shots;
  for (const char* name : {"mnuFile", "mnuEdit", "mnuAdvanced", "mnuView", "mnuDebugWindows", "mnuProject", "mnuRun",
                           "mnuTools", "mnuHelp"}) {
    auto* menu = w->findChild<QMenu*>(name);
    if (!menu) continue;
    // popup returns at once, where exec would wait for a user to close the menu. The ten rounds of
    // events below give it time to be laid out and painted before the grab.
    menu->popup(w->mapToGlobal(QPoint(10, 30)));
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    shots << menu->grab();
    menu->hide();
  }
  int width = 0, height = 0;
  for (const QPixmap& p : shots) {
    // Each menu takes its own width plus a gap of 8 pixels, and the tallest sets the height: menus
    // 200 and 150 wide need 208 + 158 = 366.
    width += p.width() + 8;
    height = std::max(height, p.height());
  }
  QPixmap all(width, height);
  // A new pixmap has undefined contents, and the gaps and the space under shorter menus are never
  // painted over.
  all.fill(Qt::white);
  QPainter painter(&all);
  int x = 0;
  for (const QPixmap& p : shots) {
    painter.drawPixmap(x, 0, p);
    x += p.width() + 8;
  }
  // Painting has to end before the label takes the pixmap, which must not be copied while a
  // painter is active on it.
  painter.end();
  w->hide();
  auto* label = new QLabel;
  label->setPixmap(all);
  label->resize(all.size());
  return label;
}
