/*
 * Runs the main window: it builds the widgets and menus, wires the programmer core to its Qt
 * ports, and turns clicks, keys and command lines into messages. An operation starts as a posted
 * message: Post queues it, Dispatch runs it or holds it back while another is under way, Run
 * executes it with the controls locked, and ChainMayHaveEnded looks for further work or reports
 * the end. The flag busy_ is shared by nearly all handlers, because a running operation lets
 * events in and they can be called in its midst. After a change the handlers bring title, history
 * menus, views and chip window up to date themselves.
 */
#include "MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <exception>

#include "ChipTable.h"
#include "BufferViews.h"
#include "ChipWindow.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "Paths.h"
#include "Registry.h"
#include "Views.h"

namespace chipburn {

namespace {
QString Q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
// The way back from Q: the text becomes bytes in the locale's encoding. Characters that encoding
// cannot hold are lost.
std::string S(const QString& s) { return s.toLocal8Bit().toStdString(); }

// These five messages set busy_ and lock the controls in Run. A new device operation must be added
// here, or it would run with the window fully usable.
bool IsRunMessage(int m) {
  return m == WM_RUN_ERASE || m == WM_RUN_BLANK || m == WM_RUN_WRITE || m == WM_RUN_VERIFY || m == WM_RUN_READ;
}

// A label that reports clicks (the abort panel).
class ClickLabel final : public QLabel {
public:
  using QLabel::QLabel;
  // May stay empty; a press then does nothing beyond what a QLabel does.
  std::function<void()> onClick;

protected:
  void mousePressEvent(QMouseEvent* e) override {
    QLabel::mousePressEvent(e);
    if (onClick) onClick();
  }
};
}  // namespace

// The order of the steps matters: widgets first, then the ports that point to them, then the core
// on the ports, then main_ on the core, and at last the menus, which read main_'s history.
// options.link must not be null, as it is dereferenced here.
TForm_MAIN::TForm_MAIN(const TMainOptions& options, QWidget* parent) : QMainWindow(parent), options_(options) {
  setObjectName("Form_MAIN");
  // A caller may bring its own clock, which it goes on owning; otherwise ownClock_ owns the one
  // made here and options_ merely points to it.
  if (!options_.clock) {
    ownClock_ = std::make_unique<SystemClock>();
    options_.clock = ownClock_.get();
  }
  registry_ = std::make_unique<platform::Registry>(
      options_.registryFile.empty() ? platform::Registry("chipburn") : platform::Registry::AtFile(options_.registryFile));
  // The chip windows' settings live with the user's other settings, never in the program folder.
  const std::string ini = options_.mcuSettingsFile.empty()
                              ? platform::IncludeTrailingSeparator(platform::UserConfigDir("chipburn")) + "MCU Settings.INI"
                              : options_.mcuSettingsFile;
  ini_ = std::make_unique<platform::IniFile>(ini);
  ui_.scripted = options_.scriptedBoxes;
  ui_.print = options_.printBoxes;
  // The answers are used up one per Yes/No box, and only while scripted is on.
  ui_.SetAnswers(options_.answers);
  ui_.parent = this;

  BuildWidgets();
  // Gauge and label exist only since BuildWidgets; made earlier, the port would keep null
  // pointers.
  progress_ = std::make_unique<QtProgress>(Gauge, Label_PROGRESS);
  status_.panel = [this](StatusBar bar, int i) { return Panel(bar, i); };
  // Called each time an operation is about to let events in, so the chip window already matches
  // the chip before it can be painted or clicked.
  pump_.beforeEvents = [this] { SyncChipWindow(); };
  poster_.receiver = this;
  poster_.dispatch = [this](int m) { Dispatch(m); };
  // Counts messages that are posted but not yet delivered; Dispatch takes one off for each
  // arrival. The two must stay in balance, as the end of a chain is judged from Idle().
  poster_.beforePost = [this](int) { ++posted_; };
  // The core is handed the ports themselves, not something to build them from, so these members
  // have to stay alive as long as it does.
  core_ = std::make_unique<ProgrammerCore>(*options_.link, ui_, *progress_, status_, *options_.clock, pump_, poster_);
  // The device panel needs the core's device list, so it could not be built with the other
  // widgets. It goes into the row that BuildWidgets kept for it.
  devicePanel_ = new TDevicePanel(core_->usb, devicesRow_->parentWidget());
  devicesRow_->addWidget(devicePanel_);
  devicePanel_->onClick = [this](int x) { ClickDevicePanel(x); };
  main_ = std::make_unique<TProgrammerMain>(*core_, registry_.get(), ini_.get());

  // The FLASH window gets the height of the screen it will open on, or 768 when no screen is
  // known.
  flashView_ = new TForm_FLASH(this, screen() ? screen()->geometry().height() : 768);
  eeView_ = new TForm_EE(this);
  settings_ = new TForm_Settings(this);
  usb_ = new TForm_USB(core_->usb, this);
  fileInfo_ = new TForm_FInfo(this);
  about_ = new TForm_About(this);
  changes_ = new TForm_Changes(this);
  // The chip is looked up at each click, not captured, because another chip may be chosen between
  // two clicks and there may be none at all.
  flashView_->onErase = [this] { if (main_->Chip()) main_->Chip()->EraseFlashBuffer(); };
  flashView_->onRandomize = [this] { if (main_->Chip()) main_->Chip()->RandomizeFlashBuffer(); };
  // Takes the tick off the menu item however the window was closed, by its own button or by
  // CloseViews.
  flashView_->onClosed = [this] { Action("MenuItem_FlashView")->setChecked(false); };
  eeView_->onErase = [this] { if (main_->Chip()) main_->Chip()->EraseEepromBuffer(); };
  eeView_->onRandomize = [this] { if (main_->Chip()) main_->Chip()->RandomizeEepromBuffer(); };
  eeView_->onClosed = [this] { Action("MenuItem_EepromView")->setChecked(false); };
  usb_->onChanged = [this] { devicePanel_->update(); };

  BuildMenus();
  core_->usb.Enumerate();
  RefreshDevices();
  // Programmers come and go: where the link reports it, the list is rescanned at once;
  // otherwise once a second. Never while a device is open: then after the operation.
  usbTimer_ = new QTimer(this);
  usbTimer_->setInterval(1000);
  connect(usbTimer_, &QTimer::timeout, this, [this] {
    // Enumerating is put off while a device is in use; the next tick tries again.
    if (busy_ || core_->usb.IsOpen()) return;
    // Only a changed number of programmers redraws the list and the panel, so they do not flicker
    // every second.
    const std::size_t before = core_->usb.Devices.size();
    core_->usb.Enumerate();
    if (before != core_->usb.Devices.size()) RefreshDevices();
  });
  const std::vector<int> hotplug = options_.link->WatchDevices();
  for (int fd : hotplug) {
    // Each descriptor from the link gets a notifier on the event loop, which calls DevicesChanged
    // when there is something to read.
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, [this] { Guarded([this] { DevicesChanged(); }); });
  }
  // Whether this timer runs also tells the two ways of watching apart later: Run asks isActive()
  // to decide if it must catch up on a device change.
  if (hotplug.empty()) usbTimer_->start();
  // Installed on the application, the filter sees the events of all objects, so eventFilter has to
  // narrow them down. It comes this late because the handlers behind it use the members made
  // above.
  qApp->installEventFilter(this);
  FormatTitle();
  move(0, 0);
}

TForm_MAIN::~TForm_MAIN() {
  qApp->removeEventFilter(this);
  // The chip window was built on the chip form and on the core's state. Those go with the members,
  // before the base class deletes child widgets, so the window has to go first. If it is already
  // gone the pointer is null and delete does nothing.
  delete chipWindow_.data();
}

QLabel* TForm_MAIN::Panel(StatusBar bar, int index) const {
  const QList<QLabel*>& list = panels_[int(bar)];
  // The file bars have a single panel, index 0, and the main bar has 0 to 2. Any other index gives
  // null, which callers passing an index from elsewhere must expect.
  return index >= 0 && index < list.size() ? list[index] : nullptr;
}

// Gives null for an unknown name. The callers here use the result unchecked, so their names must
// match those set in BuildMenus.
QAction* TForm_MAIN::Action(const QString& name) const { return findChild<QAction*>(name); }

// Runs before core_ and main_ exist. It may therefore only create widgets; the lambdas that use
// those members are not called until the event loop runs.
void TForm_MAIN::BuildWidgets() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 8, 8);
  outer->addLayout(top, 1);

  chipArea_ = new QWidget(central);
  chipArea_->setObjectName("Panel_Chip");
  // A size for the time before a chip is shown; SyncChipWindow replaces it with the chip window's
  // own size plus the same 16 pixels.
  chipArea_->setMinimumSize(372 + 16, 365 + 16);
  top->addWidget(chipArea_, 1);

  auto* side = new QVBoxLayout;
  side->setContentsMargins(0, 8, 0, 0);
  top->addLayout(side);
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(text, central);
    b->setObjectName(name);
    // Everything in guarded_ is switched off for the length of an operation by SetControlsEnabled.
    guarded_ << b;
    return b;
  };

  auto* chipLabel = new QLabel("Device:", central);
  ComboBox_MPU = new QComboBox(central);
  ComboBox_MPU->setObjectName("ComboBox_MPU");
  ComboBox_MPU->setMaxVisibleItems(20);
  {
    QPalette p = ComboBox_MPU->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, QColor(0, 0, 128));
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    ComboBox_MPU->setPalette(p);
  }
  for (const TChipInfo& c : ChipTable()) {
    ComboBox_MPU->addItem(c.Name);
    // The palette above colours the closed box; the rows of the open list take their colour from
    // this role.
    ComboBox_MPU->setItemData(ComboBox_MPU->count() - 1, QColor(0, 0, 128), Qt::ForegroundRole);
  }
  // The signal activated comes only from the user. Code may thus call setCurrentIndex to show the
  // current chip without selecting it again. The rows follow the chip table, so the row number is
  // the chip's index.
  connect(ComboBox_MPU, &QComboBox::activated, this, [this](int i) { SelectChipFromList(i); });
  guarded_ << ComboBox_MPU;
  auto* clockLabel = new QLabel("Clock [MHz]:", central);
  ComboBox_MPUclk = new QComboBox(central);
  ComboBox_MPUclk->setObjectName("ComboBox_MPUclk");
  for (double mhz : TProgrammerMain::kClocks) {
    char text[32];
    // One decimal is enough when cutting the value to tenths changes nothing: 8.0 becomes 80, then
    // 8.0 again, and shows as " 8.0". For 11.0592 the cut gives 110 and 11.0, which differs, so
    // the text is written again with four decimals.
    std::snprintf(text, sizeof text, " %.1f", mhz);
    // 11.0592 keeps its digits.
    if (mhz != double(int(mhz * 10)) / 10) std::snprintf(text, sizeof text, " %.4f", mhz);
    ComboBox_MPUclk->addItem(text);
  }
  ComboBox_MPUclk->setCurrentIndex(2);
  ComboBox_MPUclk->setToolTip("For proper operation, select frequency\nEQUAL or LESS !!!");
  connect(ComboBox_MPUclk, &QComboBox::activated, this, [this](int i) { SelectClockFromList(i); });
  guarded_ << ComboBox_MPUclk;
  side->addWidget(chipLabel);
  side->addWidget(ComboBox_MPU);
  side->addWidget(clockLabel);
  side->addWidget(ComboBox_MPUclk);

  auto* ops = new QGridLayout;
  QPushButton* rd = button("SpeedButton_RD", "Read");
  QPushButton* vf = button("SpeedButton_VERIFY", "Verify");
  QPushButton* wr = button("SpeedButton_WR", "Write");
  QPushButton* er = button("SpeedButton_ERASE", "Erase");
  ops->addWidget(rd, 0, 0);
  ops->addWidget(vf, 0, 1);
  ops->addWidget(wr, 1, 0);
  ops->addWidget(er, 1, 1);
  // Operations are posted, not called, so the click handler has returned before a long operation
  // begins, and so they all pass through Dispatch with its rule of one at a time.
  connect(rd, &QPushButton::clicked, this, [this] { Post(WM_RUN_READ); });
  connect(vf, &QPushButton::clicked, this, [this] { Post(WM_RUN_VERIFY); });
  connect(wr, &QPushButton::clicked, this, [this] { Post(WM_RUN_WRITE); });
  connect(er, &QPushButton::clicked, this, [this] { Post(WM_RUN_ERASE); });
  QPushButton* options = button("SpeedButton_OPTIONS", "Options");
  QPushButton* fv = button("SpeedButton_FLASH", "FLASH");
  QPushButton* ev = button("SpeedButton_EEPROM", "EEPROM");
  ops->addWidget(options, 2, 0, 1, 2);
  ops->addWidget(fv, 3, 0);
  ops->addWidget(ev, 3, 1);
  connect(options, &QPushButton::clicked, this, [this] { ShowSetup(); });
  connect(fv, &QPushButton::clicked, this, [this] { ToggleFlashView(); });
  connect(ev, &QPushButton::clicked, this, [this] { ToggleEepromView(); });
  side->addSpacing(6);
  side->addLayout(ops);

  for (bool flash : {true, false}) {
    auto* g = new QGroupBox(flash ? "FLASH HEX File:" : "EEPROM HEX File:", central);
    g->setObjectName(flash ? "GroupBox_FlashFile" : "GroupBox_EepromFile");
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(6, 4, 6, 6);
    QPushButton* load = button(flash ? "SpeedButton_LoadF" : "SpeedButton_LoadE", "Load");
    // Made without the helper and so kept out of guarded_: after an operation this button must not
    // simply come back on, but only if the history has an entry. RefreshRecentMenus decides that.
    auto* reload = new QPushButton("Reload", g);
    reload->setObjectName(flash ? "SpeedButton_ReloadF" : "SpeedButton_ReloadE");
    reload->setEnabled(false);
    QPushButton* save = button(flash ? "SpeedButton_SaveF" : "SpeedButton_SaveE", "Save");
    for (QPushButton* b : {load, reload, save}) {
      b->setParent(g);
      // All three buttons get at least the width of the longest label, so the two groups line up.
      b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance("Reload") + 16);
      row->addWidget(b);
    }
    (flash ? reloadF_ : reloadE_) = reload;
    connect(load, &QPushButton::clicked, this, [this, flash] { flash ? LoadFlash() : LoadEeprom(); });
    connect(reload, &QPushButton::clicked, this, [this, flash] { flash ? ReloadFlash() : ReloadEeprom(); });
    connect(save, &QPushButton::clicked, this, [this, flash] { flash ? SaveFlash() : SaveEeprom(); });
    side->addSpacing(4);
    side->addWidget(g);
  }
  side->addStretch(1);
  Label_PROGRESS = new QLabel("Progress:", central);
  Label_PROGRESS->setObjectName("Label_PROGRESS");
  Gauge = new QProgressBar(central);
  Gauge->setObjectName("Gauge");
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  Gauge->setTextVisible(false);
  Label_PROGRESS->setVisible(false);
  Gauge->setVisible(false);
  side->addWidget(Label_PROGRESS);
  side->addWidget(Gauge);

  // The three status bars, top to bottom: FLASH file with the programmers, EEPROM file, main.
  auto bar = [&](const char* name) {
    auto* f = new QFrame(central);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(f);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    outer->addWidget(f);
    return std::make_pair(f, row);
  };
  auto panel = [&](QFrame* f, QHBoxLayout* row, int width, int index, int stretch) {
    // Every panel can report clicks, but only those given an onClick do anything with them.
    auto* l = new ClickLabel(f);
    // Gives names such as LMDStatusBar_FileF_Panel0, made of the bar's name and the panel's index.
    l->setObjectName(QString("%1_Panel%2").arg(f->objectName()).arg(index));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    if (width > 0) l->setMinimumWidth(width);
    row->addWidget(l, stretch);
    return l;
  };
  auto [fileF, rowF] = bar("LMDStatusBar_FileF");
  panels_[int(StatusBar::FlashFile)] << panel(fileF, rowF, 0, 0, 1);
  // Kept so that the constructor can add the device panel behind the file name once the core
  // exists.
  devicesRow_ = rowF;
  auto [fileE, rowE] = bar("LMDStatusBar_FileE");
  panels_[int(StatusBar::EepromFile)] << panel(fileE, rowE, 0, 0, 1);
  auto [mainBar, rowM] = bar("LMDStatusBar");
  // The order of insertion gives the index that status messages use. The first two panels keep
  // their width and the last takes the space that is left.
  panels_[int(StatusBar::Main)] << panel(mainBar, rowM, 150, 0, 0) << panel(mainBar, rowM, 215, 1, 0)
                                << panel(mainBar, rowM, 210, 2, 1);
  QLabel* abort = panels_[int(StatusBar::Main)][1];
  QFont bold = abort->font();
  bold.setBold(true);
  abort->setFont(bold);
  QPalette red = abort->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  abort->setPalette(red);
  // Both the red request and the panel after it stop the operation.
  static_cast<ClickLabel*>(abort)->onClick = [this] { ClickAbortPanel(); };
  static_cast<ClickLabel*>(panels_[int(StatusBar::Main)][2])->onClick = [this] { ClickAbortPanel(); };
  panels_[int(StatusBar::FlashFile)][0]->setText("    FLASH HEX File: ");
  panels_[int(StatusBar::EepromFile)][0]->setText(" EEPROM HEX File: ");
}

void TForm_MAIN::BuildMenus() {
  // No mnemonic on E, B, W, V, R or D: Alt with those letters belongs to the window's keys.
  auto act = [&](QMenu* m, const char* name, const QString& text, std::function<void()> f) {
    auto* a = m->addAction(text);
    a->setObjectName(name);
    // Every menu command made here runs inside Guarded, so what it calls may throw.
    connect(a, &QAction::triggered, this, [this, f] { Guarded(f); });
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("MenuItem_File");
  QAction* load = act(file, "MenuItem_LoadHex", "Load HEX", [this] { LoadFlash(); });
  // While the focus is in the main window, eventFilter takes Ctrl+O before this shortcut and loads
  // FLASH and then EEPROM. Choosing the menu item loads FLASH alone. Ctrl+S below works the same
  // way.
  load->setShortcut(QKeySequence("Ctrl+O"));
  QAction* save = act(file, "MenuItem_SaveHex", "Save HEX", [this] { SaveFlash(); });
  save->setShortcut(QKeySequence("Ctrl+S"));
  file->addSeparator();
  recentF_ = file->addMenu("&FLASH Reload");
  recentF_->setObjectName("MenuItem_FlashReload");
  recentE_ = file->addMenu("EEPROM Re&load");
  recentE_->setObjectName("MenuItem_EepromReload");
  for (bool flash : {true, false}) {
    QMenu* m = flash ? recentF_ : recentE_;
    // Entries count from 1, as ChooseRecent expects, while histF_ and histE_ are indexed from 0.
    // All are created once; RefreshRecentMenus later only changes their text and visibility.
    for (int n = 1; n <= TRecentList::kCount; ++n) {
      QAction* a = act(m, "", "", [this, flash, n] { ChooseRecent(flash, n); });
      a->setObjectName(QString(flash ? "MenuItem_HistF%1" : "MenuItem_HistE%1").arg(n));
      (flash ? histF_ : histE_) << a;
    }
    m->addSeparator();
    act(m, flash ? "MenuItem_ClearHistF" : "MenuItem_ClearHistE", "&Clear History", [this, flash] { ClearHistory(flash); });
  }
  file->addSeparator();
  act(file, "MenuItem_Info", "&Info", [this] {
    const std::string& f = core_->state.FlashFileName;
    // The file may have been removed since it was loaded, or none loaded yet; then no window
    // opens.
    if (f.empty() || !platform::FileExists(f)) return;
    fileInfo_->ShowFile(f);
    fileInfo_->exec();
  });
  act(file, "MenuItem_Exit", "E&xit", [this] { close(); });

  QMenu* device = menuBar()->addMenu("Dev&ice");
  device->setObjectName("MenuItem_Device");
  act(device, "MenuItem_Read", "Read", [this] { Post(WM_RUN_READ); });
  act(device, "MenuItem_Verify", "Verify", [this] { Post(WM_RUN_VERIFY); });
  act(device, "MenuItem_Write", "Write", [this] { Post(WM_RUN_WRITE); });
  act(device, "MenuItem_Erase", "Erase", [this] { Post(WM_RUN_ERASE); });
  act(device, "MenuItem_Blank", "Blank", [] {});

  QMenu* buffer = menuBar()->addMenu("B&uffer");
  buffer->setObjectName("MenuItem_Buffer");
  const char* names[6] = {"MenuItem_EraseAll", "MenuItem_EraseCode", "MenuItem_EraseData",
                          "MenuItem_RandomizeAll", "MenuItem_RandomizeCode", "MenuItem_RandomizeData"};
  const char* texts[6] = {"Erase All", "Erase CODE", "Erase DATA", "Randomize All", "Randomize CODE", "Randomize DATA"};
  for (int i = 0; i < 6; ++i) {
    if (i == 3) buffer->addSeparator();
    act(buffer, names[i], texts[i], [this, i] { BufferCommand(i); });
  }

  QMenu* windows = menuBar()->addMenu("Wi&ndows");
  windows->setObjectName("MenuItem_Windows");
  // Qt flips the tick itself when the item is chosen, before the handler runs; the handler and
  // onClosed then set it to match the window.
  act(windows, "MenuItem_FlashView", "FLASH View", [this] { ToggleFlashView(); })->setCheckable(true);
  act(windows, "MenuItem_EepromView", "EEPROM View", [this] { ToggleEepromView(); })->setCheckable(true);

  QMenu* usb = menuBar()->addMenu("U&SB");
  usb->setObjectName("MenuItem_USB");
  act(usb, "MenuItem_ShowDevices", "Show Devices", [this] {
    usb_->RefreshList();
    usb_->show();
    usb_->raise();
  });
  QAction* about = menuBar()->addAction("&About");
  about->setObjectName("MenuItem_About");
  connect(about, &QAction::triggered, this, [this] {
    about_->adjustSize();
    // The size is settled first, because the centre of the window is computed from it.
    about_->move(geometry().center() - about_->rect().center());
    about_->show();
  });
  QAction* history = menuBar()->addAction("&History");
  history->setObjectName("MenuItem_History");
  connect(history, &QAction::triggered, this, [this] { changes_->exec(); });
  // About and History are left out, so they stay usable during an operation.
  for (QMenu* m : {file, device, buffer, windows, usb}) guarded_ << static_cast<QWidget*>(m);
  // Comes last, as it fills the history entries and needs both lists of actions complete.
  RefreshRecentMenus();
}

void TForm_MAIN::Guarded(const std::function<void()>& f) {
  // No exception leaves an event handler: it is reported and the window goes on.
  try {
    // If this throws, the rest of f is skipped. Steps that must happen anyway belong after the
    // call to Guarded, the way Run resets busy_ and unlocks the controls.
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chipburn: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "chipburn: unexpected error\n");
  }
}

void TForm_MAIN::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Put off to the event loop, so the window is on screen before the command line may load files
  // or ask something.
  if (!activated_) QTimer::singleShot(0, this, [this] { FirstActivation(); });
}

void TForm_MAIN::FirstActivation() {
  // The window could be shown twice before the timer fires, which would queue two calls; only the
  // first one counts.
  if (activated_) return;
  activated_ = true;
  Guarded([this] {
    main_->FirstActivation(options_.args, options_.callerDir);
    AfterCommandLine();
  });
  // Stands outside Guarded, so the end of the chain is noticed even when the command line failed.
  ChainMayHaveEnded();
}

// Copies into the widgets what the command line may have changed in main_: chip, clock, history,
// file names and buffers. Setting the two combo boxes does not trigger their handlers, which
// listen to activated.
void TForm_MAIN::AfterCommandLine() {
  ComboBox_MPU->setCurrentIndex(main_->ChipListIndex());
  ComboBox_MPUclk->setCurrentIndex(main_->ClockIndex());
  SyncChipWindow();
  RefreshRecentMenus();
  FormatTitle();
  RefreshViews(true, true);
}

void TForm_MAIN::FormatTitle() {
  setWindowTitle(Q(main_ ? main_->Caption() : std::string()));
  if (!core_) return;
  Panel(StatusBar::FlashFile, 0)->setText(Q("    FLASH HEX File: " + core_->state.FlashFileName));
  Panel(StatusBar::EepromFile, 0)->setText(Q(" EEPROM HEX File: " + core_->state.EepromFileName));
}

// Makes the chip window match the current chip: deletes it when the chip is gone or another,
// builds it when missing, and otherwise refreshes it. Form and name are both compared, since a new
// form may be allocated at the address of the old one. It tolerates a null main_, because the pump
// is wired to it before main_ is made.
void TForm_MAIN::SyncChipWindow() {
  TChipForm* form = main_ ? main_->Chip() : nullptr;
  const std::string name = form ? form->Info().Name : std::string();
  // The chip form may have been replaced under the window: never touch the old one.
  if (chipWindow_ && (form != shownForm_ || name != shownChip_)) {
    delete chipWindow_.data();
    chipWindow_ = nullptr;
  }
  // The stored pointer serves for comparison alone and is not followed, as its form may be gone by
  // the next call.
  shownForm_ = form;
  shownChip_ = name;
  if (!form) return;
  if (!chipWindow_) {
    chipWindow_ = new TChipWindow(*form, core_->state, chipArea_);
    // The area grows with the chip, so a larger package pushes the window open instead of being
    // cut off.
    chipArea_->setMinimumSize(chipWindow_->width() + 16, chipWindow_->height() + 16);
    chipWindow_->show();
    return;
  }
  chipWindow_->Refresh();
}

void TForm_MAIN::Post(int message) { poster_.Post(message); }

void TForm_MAIN::Dispatch(int message) {
  // Matches the count made in beforePost, and must come first so that a message put into held_ no
  // longer counts as posted.
  --posted_;
  // One operation at a time: what arrives while one runs (its loops let events in) waits
  // here, never on the event queue, and runs once it has returned, in its order.
  if (busy_) {
    held_.push_back(message);
    return;
  }
  // False means that the window is closing; nothing more may run, not even the held messages.
  if (!Run(message)) return;
  // Suppose A runs and B arrives meanwhile: B goes to held_, A returns, and B runs here. B is
  // taken out before it runs, since it may itself let events in that add to the queue. The end of
  // the chain is looked at once, after the last of them.
  while (!held_.empty() && !busy_) {
    const int next = held_.front();
    held_.pop_front();
    if (!Run(next)) return;
  }
  ChainMayHaveEnded();
}

// Carries out one message and returns false only when the window was asked to close after the
// operation.
bool TForm_MAIN::Run(int message) {
  if (message == WM_REMOTE_CMDLINE) {
    // The line stays in remote_: it runs when the chain under way has ended.
    return true;
  }
  if (IsRunMessage(message)) {
    busy_ = true;
    SetControlsEnabled(false);
    Guarded([this, message] { main_->HandleMessage(message); });
    // Must be reset before the controls come back, because RefreshRecentMenus, called from there,
    // leaves the Reload buttons off while busy_ is set.
    busy_ = false;
    SetControlsEnabled(true);
    SyncChipWindow();
    // Reading the chip fills both buffers, so open views have to be redrawn.
    if (message == WM_RUN_READ) RefreshViews(true, true);
    // A programmer that came or went during the operation is taken in now.
    if (!usbTimer_->isActive()) Guarded([this] { DevicesChanged(); });
    if (afterOperation) Guarded(afterOperation);
    // The user agreed to close while the operation ran, and closeEvent refused the event then. Now
    // that busy_ is off, close() can go through; messages still held are dropped so they do not
    // start on a closing window.
    if (closeAfterOperation_) {
      closeAfterOperation_ = false;
      held_.clear();
      close();
      return false;
    }
  } else {
    // Other messages are steps between operations; they run without busy_ and with the controls
    // left on.
    Guarded([this, message] { main_->HandleMessage(message); });
  }
  return true;
}

// Called when a message or the first activation is done. If nothing is pending, it starts a
// waiting command line; if there is none, it announces the end and may close the program.
void TForm_MAIN::ChainMayHaveEnded() {
  if (!Idle()) return;
  // A handed-over command line waits for the first activation and for the operations
  // queued before it; it starts a chain of its own.
  if (!remote_.empty()) {
    Guarded([this] { HandleRemoteCommandLine(); });
    // Handling the line posts a message that starts its own chain, so the end is not announced now
    // but when that chain is through.
    if (!Idle()) return;
  }
  if (remote_.empty()) {
    emit ChainEnded();
    if (options_.quitWhenDone) {
      // Cleared before closing, so a later end of a chain does not ask the window to close a
      // second time.
      options_.quitWhenDone = false;
      close();
    }
  }
}

// The first element is the caller's folder and the rest are its arguments: {"/work", "a.hex"}
// means a.hex as seen from /work. An empty list is ignored. The line waits in remote_, and the
// message only makes sure that the queue is looked at.
void TForm_MAIN::ReceiveCommandLine(const QStringList& folderAndArgs) {
  if (folderAndArgs.isEmpty()) return;
  remote_.push_back(folderAndArgs);
  Post(WM_REMOTE_CMDLINE);
}

void TForm_MAIN::HandleRemoteCommandLine() {
  if (remote_.empty()) return;
  const QStringList line = remote_.front();
  // Removed before it is worked on, so a line that throws is not tried again.
  remote_.pop_front();
  // Best effort: window managers may refuse to raise a window that was not clicked.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  std::vector<std::string> args;
  for (int i = 1; i < line.size(); ++i) args.push_back(S(line[i]));
  // The views were given the buffers of the present chip, and the command line may select another
  // one.
  CloseViews();
  main_->ParseCommandLine(args, S(line[0]));
  AfterCommandLine();
  // Parsing only prepares the work; this message sets it going through the normal queue.
  Post(WM_NEXT_ACTION);
}

// Locks the window while an operation runs and unlocks it afterwards. The panels of the main
// status bar are left alone, so the abort panel can still be clicked.
void TForm_MAIN::SetControlsEnabled(bool enabled) {
  for (QWidget* w : guarded_) w->setEnabled(enabled);
  for (QMenu* m : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
    if (m != nullptr && guarded_.contains(m)) m->menuAction()->setEnabled(enabled);
  panels_[int(StatusBar::FlashFile)][0]->setEnabled(enabled);
  panels_[int(StatusBar::EepromFile)][0]->setEnabled(enabled);
  devicePanel_->setEnabled(enabled);
  // The Reload buttons follow the history when unlocking, so only locking can treat them alike.
  if (enabled) RefreshRecentMenus();
  else {
    reloadF_->setEnabled(false);
    reloadE_->setEnabled(false);
  }
}

void TForm_MAIN::RefreshRecentMenus() {
  for (bool flash : {true, false}) {
    const TRecentList& list = flash ? main_->RecentFlash : main_->RecentEeprom;
    const auto items = list.MenuItems();
    QList<QAction*>& actions = flash ? histF_ : histE_;
    // Stops at the shorter of the two lists. Entries marked as not visible are hidden, so the menu
    // shows no blank lines.
    for (int i = 0; i < actions.size() && i < int(items.size()); ++i) {
      actions[i]->setText(Q(items[std::size_t(i)].Caption));
      actions[i]->setVisible(items[std::size_t(i)].Visible);
    }
    (flash ? reloadF_ : reloadE_)->setEnabled(!busy_ && list.AnyEntry());
  }
}

void TForm_MAIN::DevicesChanged() {
  // HandleEvents stands first so that it is called even when a rescan is already pending; the
  // other way round, the condition would skip it and leave the link's events waiting.
  if (!options_.link->HandleEvents() && !rescanPending_) return;
  if (busy_ || core_->usb.IsOpen()) {
    // Remembers a change that came at a bad time. Run calls this method again after the operation,
    // and the flag then forces the rescan even without a new event.
    rescanPending_ = true;
    return;
  }
  rescanPending_ = false;
  core_->usb.Enumerate();
  RefreshDevices();
}

void TForm_MAIN::RefreshDevices() {
  usb_->RefreshList();
  devicePanel_->updateGeometry();
  // The width follows the number of programmers: 39 pixels for two, 21 for one or none.
  devicePanel_->setFixedWidth(devicePanel_->sizeHint().width());
  devicePanel_->update();
}

// Closed views are skipped, as they are given the current buffer whenever they are opened.
void TForm_MAIN::RefreshViews(bool flash, bool eeprom) {
  if (flash && flashView_->isVisible()) flashView_->RefreshView();
  if (eeprom && eeView_->isVisible()) eeView_->RefreshView();
}

// Called before the chip may change, because the views show buffers that belong to the chip form.
void TForm_MAIN::CloseViews() {
  if (flashView_->isVisible()) flashView_->close();
  if (eeView_->isVisible()) eeView_->close();
}

QString TForm_MAIN::AskFile(bool save, bool flash) {
  // When set, this hook supplies the name instead of the dialog. An empty name means cancelled,
  // and the callers rely on that.
  if (fileDialog) return fileDialog(save, flash);
  const std::string& current = flash ? core_->state.FlashFileName : core_->state.EepromFileName;
  // The dialog opens where the current file of the same kind lies.
  const QString folder = Q(platform::ExtractFilePath(current));
  QFileDialog d(this, save ? "Save HEX" : "Load HEX", folder,
                save ? "HEX Files (*.HEX *.hex)" : "HEX Files (*.HEX *.hex);;All Files (*)");
  d.setObjectName(save ? "SaveDialog" : "OpenDialog");
  if (save) {
    // A name typed without an extension gets the filter's, as the dialog's default extension.
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix("HEX");
  } else {
    d.setFileMode(QFileDialog::ExistingFile);
  }
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().front();
}

void TForm_MAIN::LoadFlash() {
  // Without a chip there is no buffer to load into. During an operation the buffer is in use, so
  // it must not change.
  if (busy_ || !main_->Chip()) return;
  const QString name = AskFile(false, true);
  if (name.isEmpty()) return;
  // The name keeps its case: on Linux another case names another file.
  main_->LoadFlashHexFile(S(name));
  // Only the FLASH view is redrawn; menus and title follow because loading can change the history
  // and the current file name.
  RefreshViews(true, false);
  RefreshRecentMenus();
  FormatTitle();
}

void TForm_MAIN::LoadEeprom() {
  if (busy_ || !main_->Chip()) return;
  const QString name = AskFile(false, false);
  if (name.isEmpty()) return;
  main_->LoadEepromHexFile(S(name));
  RefreshViews(false, true);
  RefreshRecentMenus();
  FormatTitle();
}

void TForm_MAIN::ReloadFlash() {
  if (busy_) return;
  main_->ReloadFlash();
  RefreshViews(true, false);
  FormatTitle();
}

void TForm_MAIN::ReloadEeprom() {
  if (busy_) return;
  main_->ReloadEeprom();
  RefreshViews(false, true);
  FormatTitle();
}

void TForm_MAIN::SaveFlash() {
  if (busy_ || !main_->Chip()) return;
  const QString name = AskFile(true, true);
  // A cancelled dialog gives an empty name, and nothing is written.
  if (!name.isEmpty()) main_->SaveFlash(S(name));
}

void TForm_MAIN::SaveEeprom() {
  if (busy_ || !main_->Chip()) return;
  const QString name = AskFile(true, false);
  if (!name.isEmpty()) main_->SaveEeprom(S(name));
}

void TForm_MAIN::ChooseRecent(bool flash, int n) {
  if (busy_) return;
  if (flash) main_->ChooseRecentFlash(n);
  else main_->ChooseRecentEeprom(n);
  // Exactly one view is redrawn, the one whose buffer was loaded.
  RefreshViews(flash, !flash);
  RefreshRecentMenus();
  FormatTitle();
}

void TForm_MAIN::ClearHistory(bool flash) {
  if (busy_) return;
  TRecentList& list = flash ? main_->RecentFlash : main_->RecentEeprom;
  list.Clear();
  // Stored at once, so the cleared list does not come back with the next start. The current file
  // name is emptied as well, which leaves the status panel with its bare label, and Reload goes
  // off because the list has no entry.
  list.Save(*registry_);
  (flash ? core_->state.FlashFileName : core_->state.EepromFileName).clear();
  RefreshRecentMenus();
  FormatTitle();
}

void TForm_MAIN::ToggleFlashView() {
  if (flashView_->isVisible()) {
    flashView_->close();
    return;
  }
  TChipForm* chip = main_->Chip();
  if (!chip) return;
  // Set at each opening, since the chip, and with it buffer and size, may have changed while the
  // window was closed.
  flashView_->SetBuffer(chip->FlashBuffer(), chip->FlashSize());
  flashView_->show();
  Action("MenuItem_FlashView")->setChecked(true);
}

void TForm_MAIN::ToggleEepromView() {
  if (eeView_->isVisible()) {
    eeView_->close();
    return;
  }
  TChipForm* chip = main_->Chip();
  // A chip without EEPROM has nothing to show.
  if (!chip || chip->EepromSize() == 0) {
    // Choosing the menu item has already ticked it, so the tick is taken back when no window
    // opens.
    Action("MenuItem_EepromView")->setChecked(false);
    return;
  }
  eeView_->SetBuffer(chip->EepromBuffer(), chip->EepromSize());
  eeView_->show();
  Action("MenuItem_EepromView")->setChecked(true);
}

void TForm_MAIN::ShowSetup() {
  if (busy_) return;
  settings_->Load(main_->Setup);
  // exec() returns when the dialog closes. Only Ok hands the boxes to main_; after Cancel its
  // setup is still what it was.
  if (settings_->exec() == QDialog::Accepted) main_->ApplySetup(settings_->Boxes());
}

void TForm_MAIN::SelectChipFromList(int index) {
  if (busy_) {
    // The box already shows the row the user picked, so it is set back to the chip in use.
    ComboBox_MPU->setCurrentIndex(main_->ChipListIndex());
    return;
  }
  // Picking the current chip again keeps its buffers; without this they would be lost to a
  // needless new selection.
  if (index == main_->ChipListIndex() && main_->Chip()) return;
  CloseViews();
  main_->SelectChip(index);
  ini_->UpdateFile();
  // The box shows the index main_ reports after the selection, which need not be the one asked
  // for.
  ComboBox_MPU->setCurrentIndex(main_->ChipListIndex());
  SyncChipWindow();
  FormatTitle();
}

void TForm_MAIN::SelectClockFromList(int index) {
  if (busy_) return;
  main_->SelectClock(index);
  if (isVisible()) ComboBox_MPU->setFocus();
}

// The number is the item's place in the arrays of BuildMenus: 0 to 2 erase all, code or data, and
// 3 to 5 randomize them in the same order.
void TForm_MAIN::BufferCommand(int which) {
  TChipForm* chip = main_->Chip();
  if (busy_ || !chip) return;
  switch (which) {
    case 0: chip->EraseFlashBuffer(); chip->EraseEepromBuffer(); break;
    case 1: chip->EraseFlashBuffer(); break;
    case 2: chip->EraseEepromBuffer(); break;
    case 3: chip->RandomizeFlashBuffer(); chip->RandomizeEepromBuffer(); break;
    case 4: chip->RandomizeFlashBuffer(); break;
    case 5: chip->RandomizeEepromBuffer(); break;
    default: return;
  }
  // Command 3 touches both buffers, so both flags are set; command 4 sets only code and leaves the
  // EEPROM view alone.
  const bool code = which == 0 || which == 1 || which == 3 || which == 4;
  const bool data = which == 0 || which == 2 || which == 3 || which == 5;
  RefreshViews(code, data);
}

// Only raises a flag in the core's state. The running operation has to look at it, so the click
// returns at once and the stop comes later.
void TForm_MAIN::ClickAbortPanel() { core_->state.AbortRequested = true; }

void TForm_MAIN::ClickDevicePanel(int x) {
  const int i = DevicePictureAt(x, 0, TDevicePanel::kPictureWidth, int(core_->usb.Devices.size()));
  if (i < 0) return;  // past the last picture: nothing there to pick
  core_->usb.Select(i);
  // The USB window may be open too, so its current row is moved along with the panel's green
  // picture.
  usb_->RefreshList();
  devicePanel_->update();
}

bool TForm_MAIN::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  // Masks out the rest, such as the keypad flag. The tests below ask for exactly one modifier, so
  // Alt+Shift+E is not a command.
  const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods == Qt::AltModifier) {
    int message = 0;
    switch (key) {
      case Qt::Key_E: message = WM_RUN_ERASE; break;
      case Qt::Key_B: message = WM_RUN_BLANK; break;
      case Qt::Key_W: message = WM_RUN_WRITE; break;
      case Qt::Key_V: message = WM_RUN_VERIFY; break;
      case Qt::Key_R: message = WM_RUN_READ; break;
      case Qt::Key_D:
        if (!busy_) {
          ComboBox_MPU->setFocus();
          ComboBox_MPU->showPopup();
        }
        return true;
      default: return false;
    }
    // An operation is never started inside a running one.
    if (!busy_) Post(message);
    return true;
  }
  if (mods == Qt::ControlModifier) {
    switch (key) {
      // Both files are offered one after the other; cancelling the first dialog does not skip the
      // second.
      case Qt::Key_S: SaveFlash(); SaveEeprom(); return true;
      case Qt::Key_O: LoadFlash(); LoadEeprom(); return true;
      case Qt::Key_R:
        // The button's state already says whether the history has an entry and no operation runs,
        // so it serves as the test here.
        if (reloadF_->isEnabled()) ReloadFlash();
        if (reloadE_->isEnabled()) ReloadEeprom();
        return true;
      default: return false;
    }
  }
  return false;
}

bool TForm_MAIN::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // Qt first asks with ShortcutOverride whether a widget wants the key. Accepting it there keeps
  // the menu shortcut from firing and makes Qt send an ordinary KeyPress. Dialogs and views are
  // windows of their own and keep their keys.
  if ((t == QEvent::KeyPress || t == QEvent::ShortcutOverride) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Only letter keys count: the codes of Shift, F-keys and the like lie above 0xFFFF and would
    // otherwise be cut to a character (Key_F22 to 'E').
    const int code = key->key();
    const auto letterIn = [code](const char* letters) {
      return code >= 'A' && code <= 'Z' && std::strchr(letters, code) != nullptr;
    };
    const bool ours = (mods == Qt::AltModifier && letterIn("EBWVRD")) || (mods == Qt::ControlModifier && letterIn("SOR"));
    if (ours) {
      // The window's keys come before the menus' shortcuts and the controls.
      event->accept();
      // Acts on the KeyPress alone; acting on the ShortcutOverride as well would run the command
      // twice.
      if (t == QEvent::KeyPress) Guarded([&] { HandleKey(key->key(), key->modifiers()); });
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Asks before closing while a device is open or an operation runs. No keeps the window. Yes during
// an operation refuses this event too, but raises the abort flag and lets Run call close() later,
// which then comes here with busy_ off.
void TForm_MAIN::closeEvent(QCloseEvent* event) {
  if (core_->usb.IsOpen() || busy_) {
    const BoxResult r = ui_.MessageBox("Program has open handles to Device!\r\nTerminate anyway?", "Attention!",
                                       BoxIcon::Warning, BoxButtons::YesNo);
    if (r != BoxResult::Yes) {
      event->ignore();
      return;
    }
    if (busy_) {
      // The operation stops at its next block; the window closes once it has returned.
      core_->state.AbortRequested = true;
      closeAfterOperation_ = true;
      event->ignore();
      return;
    }
  }
  // Guarded, so a failure while finishing up is reported but does not keep the window from
  // closing.
  Guarded([this] { main_->Close(); });
  usbTimer_->stop();
  // These four are opened with show() and can stand beside the main window, so they are hidden
  // along with it. The other dialogs run through exec().
  for (QWidget* w : {static_cast<QWidget*>(flashView_), static_cast<QWidget*>(eeView_), static_cast<QWidget*>(usb_),
                     static_cast<QWidget*>(about_)})
    w->hide();
  event->accept();
}

}  // namespace chipburn
