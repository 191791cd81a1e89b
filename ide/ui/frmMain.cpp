/*
 * Runs the main window of the IDE: editor pages under a tab bar, docked tool windows, and the
 * commands for files, projects, builds and external tools. Commands are made from one table,
 * looked up by name and run through ConnectAction, where a handler set from outside replaces the
 * built-in body. What happens in the window ends in CommandStatesChanged, which queues one run of
 * UpdateActions. The tab bar and the page stack are separate widgets that must hold the same pages
 * in the same order. Project data lives in the session, and a build runs through the driver's
 * callbacks.
 */
#include "frmMain.h"

#include "ActionIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileSystemWatcher>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "BuildCommand.h"
#include "BuildDriver.h"
#include "FileBytes.h"
#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "ProjectFile.h"
#include "ProjectSession.h"
#include "Prompter.h"
#include "RecentMenus.h"
#include "ProgrammerKey.h"
#include "Registry.h"
#include "ShellExtensions.h"
#include "SingleInstance.h"
#include "frmMessage.h"
#include "frmProgress.h"
#include "frmProjectSetup.h"
#include "frmSplash.h"
#include "frmWizard.h"
#include "WindowFocus.h"

namespace {

const char* const kCaption = "quorPascal compiler for AVR";
const char* const kOpenFilter = "quorPascal Unit (*.apas);;quorPascal (*.app);;All Files (*)";
const char* const kProjectFilter = "quorPascal (*.app)";
const char* const kSaveFilter = "quorPascal for AVR Unit (*.apas);;All Files (*)";
const char* const kProjectSaveFilter = "quorPascal Project (*.app);;All Files (*)";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

std::string SettingsFile() { return platform::UserConfigDir("kestrel") + "/settings.ini"; }
std::string DockFile() { return platform::UserConfigDir("kestrel") + "/DockInfo.ini"; }

// Compares the spelling of two paths without regard to case. Nothing is normalised, so callers
// that may hold a relative path make both sides absolute first, as SaveProjectAs does.
bool SamePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The wizard's answers; a clock box that does not hold a number yet gives `clock`.
TProjectAnswers WizardAnswers(const TfrmWizard& wizard, double clock) {
  TProjectAnswers a;
  a.Name = S(wizard.ProjectName());
  a.Folder = S(wizard.Folder());
  a.Device = S(wizard.Device());
  a.Description = S(wizard.Description());
  a.Clock = ClockFromText(S(wizard.ClockText())).value_or(clock);
  return a;
}

// Runs a slot body; an exception becomes an error box instead of leaving the event loop.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    // The text of an exception is read in the system's local encoding, not as UTF-8 like the
    // strings that go through Q.
    Prompter().Error(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Prompter().Error("Unexpected error.");
  }
}

// Calls `changed` whenever the watched widget is shown or hidden, however that happened.
class TVisibilityHook : public QObject {
public:
  TVisibilityHook(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees the event before the widget handles it. The callback installed by
    // AddToggledWindow merely queues an update, so the visibility is read after the event has been
    // dealt with.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) changed_();
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> changed_;
};

}  // namespace

// ---------------------------------------------------------------- pages

TEditorTabSheet::TEditorTabSheet(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

// The editor object is destroyed here, while its widget still exists. The QWidget destructor
// deletes the child widgets afterwards.
TEditorTabSheet::~TEditorTabSheet() { editor_.reset(); }

// Takes ownership of the editor, which must not be null, and puts its widget into the sheet's
// layout, which makes the sheet the widget's parent. Page and the methods built on it expect each
// sheet to have an editor, so this is called before the sheet joins the stack.
void TEditorTabSheet::SetEditor(std::unique_ptr<IEditorPage> editor) {
  editor_ = std::move(editor);
  layout()->addWidget(editor_->Widget());
}

// ---------------------------------------------------------------- window

TfrmMain::TfrmMain(const TStartOptions& start, QWidget* parent)
    : QMainWindow(parent), start_(start), pump_(std::make_unique<QtPump>()),
      debug_(std::make_unique<TInertDebugOperations>()) {
  setObjectName("frmMain");
  // Boxes asked outside a modal dialog wait over this window, which outlives every one of them.
  SetPromptOwner(this);
  events_ = new TShellEvents(this);
  // The folder ends in a separator from here on, so names such as "Defs" can be appended directly.
  exeDir_ = platform::IncludeTrailingSeparator(start.ExeDir.empty() ? ExecutableFolder() : start.ExeDir);
  registry_ = std::make_unique<platform::Registry>("kestrel");
  recent_ = std::make_unique<TRecentMenus>(*registry_, this,
                                           [this](const QString& path) { Guarded([&] { OpenFile(path); }); });
  session_ = std::make_unique<TProjectSession>(exeDir_);
  // The plain editor is the default until SetEditorPageFactory supplies another one.
  pageFactory_ = CreatePlainEditorPage;

  // The callbacks below use messages_, messagesDock_ and progress_, which are created further
  // down. That works because they capture this and read the members when called, and no build can
  // start before the constructor has finished.
  driver_ = std::make_unique<TBuildDriver>(CreatePascalFrontEnd());
  driver_->ExeDir = exeDir_;
  driver_->Pump = pump_.get();
  driver_->OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
    // Position is read before the message is moved into the list; after the move m is empty. A
    // null message or one without a position is added with show false.
    const bool show = m && m->Position > 0;
    messages_->AddMessage(std::move(m), show);
    if (messagesDock_ && !messagesDock_->isVisible()) messagesDock_->show();
  };
  driver_->OnClearMessages = [this] { messages_->ClearMessages(); };
  driver_->OnShowProgress = [this](const std::string& text, int percent) {
    progress_->ShowProgress(Q(text), percent);
    if (!progress_->isVisible()) progress_->show();
  };
  driver_->OnCloseProgress = [this] {
    if (progress_->isVisible()) progress_->hide();
  };
  driver_->OnErrorBox = [](const std::string& text) { Prompter().Error(Q(text)); };
  // SaveAllEditors returns 0 when no writable page is left modified, which the driver receives as
  // true.
  driver_->SaveAllEditors = [this] { return SaveAllEditors() == 0; };

  // The default way to start an external program. It returns false with a text in error, and
  // Launch turns that into an error box. Being a plain function object, it can be replaced without
  // touching the tool commands.
  Launcher = [](const TLaunch& l, QString& error) {
    QStringList args;
    for (const std::string& a : l.Arguments) args << Q(a);
    // A bare name is looked for on PATH as the system would, so the message can say where.
    const char* path = std::getenv("PATH");
    const TProgramLookup found = FindProgram(l.Program, path ? path : "/bin:/usr/bin");
    if (found.Path.empty()) {
      error = Q(ProgramNotFoundText(l.Program, found));
      return false;
    }
    QProcess p;
    p.setProgram(Q(found.Path));
    p.setArguments(args);
    // A detached process keeps running when the IDE is closed, and p can go out of scope right
    // after the start.
    if (!p.startDetached()) {
      error = "Cannot run \"" + Q(l.Program) + "\": " + p.errorString();
      return false;
    }
    return true;
  };

  // Central area: the tab bar over the stacked pages.
  auto* central = new QWidget(this);
  tabs_ = new QTabBar(central);
  tabs_->setObjectName("JvTabBar1");
  tabs_->setTabsClosable(true);
  tabs_->setMovable(false);
  tabs_->setDocumentMode(true);
  tabs_->setExpanding(false);
  pages_ = new QStackedWidget(central);
  pages_->setObjectName("pctrlMain");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabs_);
  layout->addWidget(pages_, 1);
  setCentralWidget(central);
  // Follows a tab chosen by the user. SetActivePage blocks this signal while it moves the tab, and
  // the comparison with the current page index drops a change that has already been carried out,
  // so PageChanged is not run twice for one switch.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < pages_->count() && pages_->currentIndex() != index) {
      pages_->setCurrentIndex(index);
      PageChanged();
      FocusActivePage();
    }
  });
  // CloseActivePage works on the active page, so the tab whose close button was pressed is
  // activated first, also when another page was in front.
  connect(tabs_, &QTabBar::tabCloseRequested, this, [this](int index) {
    Guarded([&] {
      if (Building()) return;
      SetActivePage(index);
      CloseActivePage();
    });
  });

  // Status bar: five panels of 110, 180, 110, 150 and 150 pixels.
  const int widths[5] = {110, 180, 110, 150, 150};
  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
    panels_[i]->setMinimumWidth(widths[i]);
    panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The last panel has stretch 1 and takes the width left over by the four others; widths[] are
    // minimum widths.
    statusBar()->addPermanentWidget(panels_[i], i == 4 ? 1 : 0);
  }
  statusBar()->setObjectName("StatusBar");
  statusBar()->setSizeGripEnabled(true);

  // Build windows, project windows.
  messages_ = new TfrmMessage(this);
  messages_->OnOpenRow = [this](int row) { Guarded([&] { OpenMessageRow(row); }); };
  // The driver must exist by now, since the progress window is given its Cancelled member.
  progress_ = new TfrmProgress(driver_->Cancelled, this);
  setup_ = new TfrmProjectSetup(this);
  // After a device has been chosen, the keyboard goes back to the text, so typing does not
  // continue in the device list.
  setup_->OnDeviceChosen = [this](const QString& device) {
    ProjectInfo().SetDevice(S(device));
    if (IEditorPage* e = ActiveEditor()) e->Widget()->setFocus();
    CommandStatesChanged();
  };
  setup_->OnClockChanged = [this](double mhz) {
    ProjectInfo().SetClock(mhz);
    CommandStatesChanged();
  };
  wizard_ = new TfrmWizard(this);
  wizard_->SetFolder(Q(exeDir_));

  // The order matters. ConnectActions and CreatePopupMenus look the actions up by name, and so do
  // the AddDockWindow calls below, which need an existing action for their check mark.
  CreateActions();
  ConnectActions();
  CreatePopupMenus();
  messagesDock_ = AddDockWindow(messages_, Qt::BottomDockWidgetArea, Action("actViewMessages"));
  setupDock_ = AddDockWindow(setup_, Qt::RightDockWidgetArea, Action("actProjectSetup"));
  // Both docks start hidden. A stored layout applied later in the constructor can show them again.
  setupDock_->hide();
  messagesDock_->hide();

  // No timer polls the commands' states: they follow the events that change them. Focus
  // (the clipboard commands act on a focused one-line box), a command run, the pages and
  // their text, selection and caret (OnStateChanged), the project, debugging (the debug
  // commands call CommandStatesChanged), the start and end of a build, a window coming back
  // to the front. An idle IDE runs nothing.
  stateHooks_ = new QObject(this);
  focusHook_ = connect(qApp, &QApplication::focusChanged, stateHooks_,
                       [this, box = std::make_shared<QMetaObject::Connection>()](QWidget*, QWidget* now) {
                         // The shared box holds the connection to the line edit that has the
                         // focus. It is dropped at each focus change, so selection changes are
                         // followed in one edit at a time and connections do not pile up as the
                         // focus moves around.
                         disconnect(*box);
                         if (auto* edit = qobject_cast<QLineEdit*>(now))
                           *box = connect(edit, &QLineEdit::selectionChanged, stateHooks_,
                                          [this] { CommandStatesChanged(); });
                         CommandStatesChanged();
                       });
  for (auto signal : {&TShellEvents::ProjectOpened, &TShellEvents::ProjectSaving, &TShellEvents::ProjectClosed})
    connect(events_, signal, this, [this] { CommandStatesChanged(); });
  // The active page's file is watched, so a change on disk is noticed when it happens (a
  // save that replaces the file drops the watch; the next update sets it again).
  fileWatch_ = new QFileSystemWatcher(this);
  connect(fileWatch_, &QFileSystemWatcher::fileChanged, this, [this] {
    Guarded([this] {
      // While the window is in the background, nothing is checked here; changeEvent makes the same
      // check when the window becomes active again.
      if (IEditorPage* e = ActiveEditor(); e && isActiveWindow()) e->CheckFileChanged();
      CommandStatesChanged();
    });
  });
  // Auto-save runs once an interval after a page became modified, and again while one is.
  autoSave_ = new QTimer(this);
  autoSave_->setObjectName("AutoSaveTimer");
  autoSave_->setSingleShot(true);
  connect(autoSave_, &QTimer::timeout, this, [this] { Guarded([this] { AutoSaveTick(); }); });

  // Wide enough for the four columns of the messages below the pages.
  resize(1100, 760);
  // Comes after resize, so that a stored geometry replaces the default size.
  LoadSettings();
  UpdateCaption();
  recent_->Refresh();
  if (!start_.InstanceName.isEmpty()) {
    // Files sent by a later instance arrive in ReceiveFiles. Without an instance name no server is
    // started.
    server_ = ListenForInstances(start_.InstanceName, this, [this](const QStringList& files) { ReceiveFiles(files); });
  }
  // The stored layout is applied once every dock exists, the joined ones too.
  if (start_.JoinExtensions)
    JoinExtensions();
  else
    LoadDockLayout();
  // The first update is made directly, so the commands have correct states before any event
  // arrives.
  UpdateActions();
}

TfrmMain::~TfrmMain() {
  // The focus and the windows still move while the base classes close the window: nothing
  // may call back into this part of it then.
  disconnect(focusHook_);
  delete stateHooks_;
  // The null pointer is what CommandStatesChanged tests. Without it, the RemovePage calls below
  // would queue updates for a window that is being destroyed. Deleting the object also ended the
  // connections and event filters that belonged to it.
  stateHooks_ = nullptr;
  // Pages go first: their editors may call back into the window while they close.
  while (pages_->count() > 0) RemovePage(pages_->count() - 1);
}

void TfrmMain::JoinExtensions() {
  if (joined_) return;
  // Set before the call, so a second call from inside JoinShellExtensions returns at once. The
  // layout is loaded afterwards because restoreState can place just those docks that already
  // exist.
  joined_ = true;
  JoinShellExtensions(*this);
  LoadDockLayout();
}

bool TfrmMain::Building() const { return driver_->Building; }


// ---------------------------------------------------------------- actions

QAction* TfrmMain::MakeAction(const QString& name, const QString& text, const QKeySequence& key, QMenu* menu) {
  // Creates a command, registers it under its name and adds it to the window itself. The last step
  // gives commands without a menu place a working shortcut. A null menu or an empty key sequence
  // is allowed.
  auto* a = new QAction(text, this);
  a->setObjectName(name);
  // The window's commands take their keys in every window of the IDE that is not blocked by
  // a modal dialog (a dock, a tool window, the EEPROM dump, Find in Files), as in the page.
  // The editing commands act on the text that has the keyboard: they stay with this window,
  // and a control elsewhere keeps its own Ctrl+C, Del, Ctrl+A, Ctrl+Tab ...
  static const QStringList kEditingCommands = {
      "actUndo",      "actRedo",    "actCut",       "actCopy",          "actPaste",           "actDelete",
      "actSelectAll", "actComment", "actUncomment", "actGotoDelimiter", "actSelectDelimiter", "actIncrementalSearch",
      "actNextTab",   "actPrevTab"};
  a->setShortcutContext(kEditingCommands.contains(name) ? Qt::WindowShortcut : Qt::ApplicationShortcut);
  if (!key.isEmpty()) a->setShortcut(key);
  if (menu) menu->addAction(a);
  actions_[name] = a;
  addAction(a);
  // This slot is connected before the one that runs the command's body, and Qt calls slots in the
  // order of connection. The update is queued, though, so it reads the states after the body has
  // run, unless the body starts an event loop of its own, as a dialog does.
  connect(a, &QAction::triggered, this, [this] { CommandStatesChanged(); });
  return a;
}

// An unknown name gives null. Most callers pass names from the menu table and use the result
// directly, so renaming a row there means changing its lookups too.
QAction* TfrmMain::Action(const QString& name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QList<QAction*> TfrmMain::Actions() const {
  QList<QAction*> out;
  for (const auto& [name, a] : actions_) out << a;
  return out;
}

QMenu* TfrmMain::Menu(const QString& title) const {
  const auto it = menus_.find(title);
  return it == menus_.end() ? nullptr : it->second;
}

// The handler takes the place of the built-in body from the next trigger on. An empty function
// brings the body back, since ConnectAction tests the function before calling it.
void TfrmMain::SetActionHandler(const QString& name, std::function<void()> handler) {
  handlers_[name] = std::move(handler);
}

// Rules are evaluated at the end of UpdateActions, so their answer replaces the built-in one for
// that command.
void TfrmMain::SetActionEnabledRule(const QString& name, std::function<bool()> enabled) {
  enabledRules_[name] = std::move(enabled);
}

namespace {

// One row of the menu layout: a command, a separator ("-") or a submenu (kSubmenu, its
// object name in `name`). `menu` names where the row goes; null for commands without a
// menu place.
enum : unsigned { kCheckable = 1, kHidden = 2, kSubmenu = 4 };
// A row gives as many leading fields as it needs and leaves the rest to these defaults: {"File",
// "-"} has an empty text, no key and no flags.
struct MenuRow {
  const char* menu;
  const char* name;
  const char* text = "";
  const char* key = "";
  unsigned flags = 0;
};

// CreateActions reads the rows from top to bottom, so a submenu row must stand before the rows
// that go into it: "mnuAdvanced" is added to the Edit menu first and named as a menu afterwards.
// Separator and submenu rows need a menu, because the null case is handled for commands alone.
const MenuRow kMenuRows[] = {
    {"File", "actNew", "&New", "Ctrl+N"},
    {"File", "actFileOpen", "&Open...", "Ctrl+O"},
    {"File", "RecentFilesItem", "Recent &Files", "", kSubmenu},
    {"File", "-"},
    {"File", "actSave", "&Save", "Ctrl+S"},
    {"File", "actSaveAs", "Save &As..."},
    {"File", "actSaveAll", "Save A&ll", "Ctrl+Shift+S"},
    {"File", "-"},
    {"File", "actPrint", "&Print...", "Ctrl+P"},
    {"File", "-"},
    {"File", "actClose", "&Close", "Ctrl+F4"},
    {"File", "actCloseAll", "Close A&ll", "Ctrl+Shift+F4"},
    {"File", "-"},
    {"File", "actExit", "E&xit"},

    {"Edit", "actUndo", "&Undo", "Ctrl+Z"},
    {"Edit", "actRedo", "&Redo", "Ctrl+Shift+Z"},
    {"Edit", "-"},
    {"Edit", "actCut", "Cu&t", "Ctrl+X"},
    {"Edit", "actCopy", "&Copy", "Ctrl+C"},
    {"Edit", "actPaste", "&Paste", "Ctrl+V"},
    {"Edit", "-"},
    {"Edit", "actSelectAll", "Select &All", "Ctrl+A"},
    {"Edit", "actDelete", "&Delete", "Del"},
    {"Edit", "-"},
    {"Edit", "actFind", "&Find...", "Ctrl+F"},
    {"Edit", "actFindNext", "Find &Next", "F3"},
    {"Edit", "actReplace", "&Replace", "Ctrl+H"},
    {"Edit", "-"},
    {"Edit", "actFindInFiles", "Find &In Files..."},
    {"Edit", "-"},
    {"Edit", "mnuAdvanced", "Ad&vanced", "", kSubmenu},
    {"mnuAdvanced", "actFindDeclaration", "Find Declaration", "Ctrl+D"},
    {"mnuAdvanced", "actGotoLine", "&Goto Line", "Ctrl+G"},
    {"mnuAdvanced", "-"},
    {"mnuAdvanced", "actComment", "&Comment", "Ctrl+Shift+."},
    {"mnuAdvanced", "actUncomment", "&Uncomment", "Ctrl+Shift+,"},
    {"mnuAdvanced", "-"},
    {"mnuAdvanced", "actGotoDelimiter", "Goto &Delimiter", "Alt+G"},
    {"mnuAdvanced", "actSelectDelimiter", "&Select To Delimiter", "Alt+Shift+G"},
    {nullptr, "actIncrementalSearch", "Incremental Search", "Ctrl+E"},

    {"View", "actFrmList", "&Procedures List", "Ctrl+L"},
    {"View", "-"},
    {"View", "actProjectSetup", "Project &Setup", "", kCheckable},
    {"View", "actConvert", "Con&vert", "", kCheckable},
    {"View", "actViewCodeExplorer", "Code &Explorer", "", kCheckable},
    {"View", "actViewMessages", "&Messages", "", kCheckable},
    {"View", "actViewEeprom", "EEPROM &Dump", "", kCheckable},
    {"View", "actStatusBar", "Status &Bar"},
    {"View", "-"},
    {"View", "mnuDebugWindows", "&Debug Windows", "", kSubmenu},
    // The debug windows bring their commands (AddAction).
    {"View", "-"},
    {"View", "actViewStatistics", "View S&tatistics"},
    {"View", "actViewAssembly", "View &Assembly"},

    {"Project", "actBuild", "&Build", "Ctrl+F9"},
    {"Project", "actBuildAndProgram", "Build And &Program", "Ctrl+F11"},
    {"Project", "actBuildAll", "Build &All", "Shift+F9"},
    {"Project", "actPrepareOperands", "Prepare &Operands", "", kCheckable},
    {"Project", "-"},
    {"Project", "actNewProject", "&New Project..."},
    {"Project", "actOpenProject", "&Open Project", "Ctrl+Shift+O"},
    {"Project", "RecentProjectsItem", "&Recent Projects", "", kSubmenu},
    {"Project", "actEditProject", "&Edit Project..."},
    {"Project", "actSaveProject", "&Save Project"},
    {"Project", "actSaveProjectAs", "Save Project &As..."},
    {"Project", "-"},
    {"Project", "actCloseProject", "&Close Project"},
    {nullptr, "actAddFileToProject", "Add File To Project", "", kHidden},
    {nullptr, "actRemoveFileFromProject", "Remove File From Project", "", kHidden},

    {"Run", "actStartDebugger", "&Start Debugger", "F9"},
    {"Run", "actPauseDebugger", "&Pause Debugger", "F6"},
    {"Run", "actStopDebugger", "S&top Debugger", "Ctrl+F2"},
    {"Run", "-"},
    {"Run", "actStepInto", "Step &Into", "F7"},
    {"Run", "actStepOver", "Step &Over", "F8"},
    {"Run", "actStepOut", "Step O&ut", "Ctrl+F8"},
    {"Run", "actRunToCursor", "&Run To Cursor", "F4"},
    {"Run", "-"},
    {"Run", "actToggleBreakpoint", "Toggle &Breakpoint", "F5"},
    {"Run", "actClearBreakPoints", "&Clear Breakpoints", "Ctrl+Shift+F5"},
    {nullptr, "actAddWatch", "Add to &Watch list", "Ctrl+F5"},

    {"Tools", "actAsciiChart", "&ASCII Chart", "", kCheckable},
    {"Tools", "actTerminal", "USART &Terminal", "Ctrl+T"},
    {"Tools", "-"},
    {"Tools", "actKittiwakeProgrammer", "Chipburn &Programmer", "F11"},
    {"Tools", "Pardalote", "Pardalote UDP Terminal"},
    {"Tools", "actOriole", "Oriole MMC/SD Card Terminal"},
    {"Tools", "actSiskin", "Siskin Graphic LCD Editor"},
    {"Tools", "act7Seg", "&Seven Segment Convertor"},
    {"Tools", "actCodeToHTML", "Code To &HTML"},
    {"Tools", "actRecursiveBuild", "Recursive Build", "", kHidden},
    {"Tools", "-"},
    {"Tools", "actTool1", "T1"},
    {"Tools", "actTool2", "T2"},
    {"Tools", "actTool3", "T3"},
    {"Tools", "actTool4", "T4"},
    {"Tools", "actTool5", "T5"},
    {"Tools", "-"},
    {"Tools", "actCustomize", "Customize Toolbars", "", kHidden},
    {"Tools", "actOptions", "&Options...", "F12"},

    {"Help", "actHelp", "&Help", "F1"},
    {"Help", "-"},
    {"Help", "actCheckforUpdate", "Check for &Update"},
    {"Help", "-"},
    {"Help", "actWeb", "Veltrona &Web Page"},
    {"Help", "actForum", "Veltrona Support &Forums"},
    {"Help", "-"},
    {"Help", "actAbout", "&About"},

    // Commands without a menu place.
    {nullptr, "actNextTab", "Next Page", "Ctrl+Tab"},
    {nullptr, "actPrevTab", "Previous Page", "Ctrl+Shift+Tab"},
    {nullptr, "actSFR", "SFR"},
    {nullptr, "actClearHistory", "Clear History"},
    {nullptr, "actAddAll", "Add All"},
    {nullptr, "actViewEditToolbar", "EditToolbar", "", kCheckable},
    {nullptr, "actViewFileToolbar", "FileToolbar", "", kCheckable},
    {nullptr, "actViewDebugToolbar", "DebugToolbar", "", kCheckable},
    {nullptr, "actViewProjectToolbar", "ProjectToolbar", "", kCheckable},
    {nullptr, "actViewEditorAddOns", "EditorAddOns", "", kCheckable},
    {nullptr, "actViewToolsToolbar", "ToolsToolbar", "", kCheckable},
};

}  // namespace

void TfrmMain::CreateActions() {
  for (const auto& [title, text] : {std::pair{"File", "&File"}, std::pair{"Edit", "&Edit"}, std::pair{"View", "&View"},
                                    std::pair{"Project", "&Project"}, std::pair{"Run", "&Run"},
                                    std::pair{"Tools", "&Tools"}, std::pair{"Help", "&Help"}}) {
    QMenu* m = menuBar()->addMenu(text);
    m->setObjectName(QString("mnu") + title);
    // Menus are stored under the plain title used in kMenuRows and AddAction, without the
    // ampersand of the displayed text.
    menus_[title] = m;
  }
  for (const MenuRow& row : kMenuRows) {
    // at() throws for a menu name that has not been created yet, so a misplaced or misspelt row
    // shows at start-up instead of losing its command silently.
    QMenu* menu = row.menu ? menus_.at(row.menu) : nullptr;
    if (std::string_view(row.name) == "-") {
      menu->addSeparator();
    } else if (row.flags & kSubmenu) {
      QMenu* sub = menu->addMenu(row.text);
      sub->setObjectName(row.name);
      menus_[row.name] = sub;
    } else {
      // An empty key text gives an empty QKeySequence, for which MakeAction sets no shortcut.
      QAction* a = MakeAction(row.name, row.text, QKeySequence(row.key), menu);
      a->setCheckable(row.flags & kCheckable);
      a->setIcon(ActionIcon(row.name));
      if (row.flags & kHidden) a->setVisible(false);
    }
  }

  // The File tool bar; Open and Open Project drop down their recent lists.
  fileToolbar_ = addToolBar("File");
  fileToolbar_->setObjectName("FileToolbar");
  fileToolbar_->addAction(Action("actNew"));
  auto* openButton = new QToolButton(fileToolbar_);
  // With a default action, the button takes its icon, text and enabled state from the command; the
  // arrow beside it opens the recent list on its own.
  openButton->setDefaultAction(Action("actFileOpen"));
  openButton->setPopupMode(QToolButton::MenuButtonPopup);
  auto* openDropDown = new QMenu(openButton);
  openButton->setMenu(openDropDown);
  fileToolbar_->addWidget(openButton);
  fileToolbar_->addAction(Action("actSave"));
  fileToolbar_->addAction(Action("actSaveAll"));
  fileToolbar_->addSeparator();
  auto* openProjectButton = new QToolButton(fileToolbar_);
  openProjectButton->setDefaultAction(Action("actOpenProject"));
  openProjectButton->setPopupMode(QToolButton::MenuButtonPopup);
  auto* openProjectDropDown = new QMenu(openProjectButton);
  openProjectButton->setMenu(openProjectDropDown);
  // Each recent list appears twice, in the menu bar and under its tool button, and recent_ is
  // given both places for files and for projects.
  recent_->SetMenus(menus_.at("RecentFilesItem"), openDropDown, menus_.at("RecentProjectsItem"), openProjectDropDown);
  fileToolbar_->addWidget(openProjectButton);
  fileToolbar_->addSeparator();
  fileToolbar_->addAction(Action("actBuild"));
  fileToolbar_->addAction(Action("actBuildAll"));
  fileToolbar_->addAction(Action("actBuildAndProgram"));
  auto* debugBar = new QToolBar("Debugger", this);
  debugBar->setObjectName("DebuggerToolBar");
  addToolBar(Qt::RightToolBarArea, debugBar);
  for (const char* a : {"actStartDebugger", "actPauseDebugger", "actStopDebugger", "actStepInto", "actStepOver",
                        "actStepOut", "actRunToCursor", "actToggleBreakpoint"})
    debugBar->addAction(Action(a));
  debugBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  debugBar->setOrientation(Qt::Vertical);
}

// Commands that a running build refuses.
bool TfrmMain::RefuseWhileBuilding() const { return Building(); }

// A command runs its handler when one was set, else `body`.
void TfrmMain::ConnectAction(const QString& name, std::function<void()> body) {
  // The action must exist already. The handler is looked up when the command is triggered, not
  // when it is connected, so SetActionHandler can be called long after the window was built. With
  // neither a handler nor a body, the command does nothing.
  QAction* a = Action(name);
  connect(a, &QAction::triggered, this, [this, name, body] {
    Guarded([&] {
      if (const auto it = handlers_.find(name); it != handlers_.end() && it->second) {
        it->second();
        return;
      }
      if (body) body();
    });
  });
}

QAction* TfrmMain::AddAction(const QString& menu, const QString& name, const QString& text, const QKeySequence& key) {
  // A known name returns the existing action unchanged; the menu, text and key passed in are then
  // ignored. Two windows can therefore ask for the same command.
  if (QAction* known = Action(name)) return known;
  // Menu returns null for an unknown title, which leaves the command without a menu place but with
  // its shortcut.
  QAction* a = MakeAction(name, text, key, Menu(menu));
  a->setIcon(ActionIcon(name));
  ConnectAction(name, nullptr);
  return a;
}

void TfrmMain::ConnectActions() {
  auto on = [this](const QString& name, std::function<void()> body) { ConnectAction(name, std::move(body)); };
  // Turns a method of the editor interface into a command body. The active editor is looked up at
  // the moment of the call, so the body follows page changes and does nothing when no page is
  // open.
  auto editor = [this](void (IEditorPage::*f)()) {
    return [this, f] {
      if (IEditorPage* e = ActiveEditor()) (e->*f)();
    };
  };
  on("actNew", [this] { NewUnit(); });
  // Shared by Open and Open Project, which differ in caption and filter. OpenFile decides by the
  // suffix, so a project picked in the plain Open dialog is opened as a project too.
  auto openDialog = [this](const QString& caption, const QString& filter) {
    if (RefuseWhileBuilding()) return;
    const QStringList files = Prompter().OpenFileNames(caption, Q(ProjectInfo().ProjectDir), filter);
    for (const QString& f : files) OpenFile(f);
  };
  on("actFileOpen", [openDialog] { openDialog("Open", kOpenFilter); });
  on("actSave", [this] { SaveActiveEditor(); });
  on("actSaveAs", [this] { SaveActiveEditorAsDialog(); });
  on("actSaveAll", [this] { SaveAllEditors(); });
  on("actClose", [this] {
    if (!RefuseWhileBuilding()) CloseActivePage();
  });
  on("actCloseAll", [this] {
    if (!RefuseWhileBuilding()) CloseAllPages();
  });
  on("actExit", [this] { close(); });
  on("actUndo", editor(&IEditorPage::Undo));
  on("actRedo", editor(&IEditorPage::Redo));
  // Clipboard commands act on a focused one-line box (the converter's number boxes and the
  // like) before the active editor.
  auto clip = [editor](std::function<void(QLineEdit*)> box, void (IEditorPage::*page)()) {
    return [editor, box, page] {
      // A focused line edit takes the command even when it has nothing selected; the editor is not
      // tried as a second choice. UpdateActions uses the same order for the enabled states, and
      // the two have to agree.
      if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        box(edit);
        return;
      }
      editor(page)();
    };
  };
  on("actCut", clip([](QLineEdit* b) { b->cut(); }, &IEditorPage::Cut));
  on("actCopy", clip([](QLineEdit* b) { b->copy(); }, &IEditorPage::Copy));
  on("actPaste", clip([](QLineEdit* b) { b->paste(); }, &IEditorPage::Paste));
  on("actDelete", editor(&IEditorPage::DeleteSelection));
  on("actSelectAll", editor(&IEditorPage::SelectAll));
  on("actComment", editor(&IEditorPage::CommentCode));
  on("actUncomment", editor(&IEditorPage::UncommentCode));
  on("actGotoDelimiter", editor(&IEditorPage::GotoPairWord));
  on("actSelectDelimiter", editor(&IEditorPage::SelectPairWord));
  auto search = [this](bool replace) {
    // The dialog starts with the selected text or, without a selection, with the word at the
    // caret.
    if (IEditorPage* e = ActiveEditor()) e->ShowSearchDialog(replace, e->HasSelection() ? e->SelectedText() : e->WordAtCursor());
  };
  on("actFind", [search] { search(false); });
  on("actReplace", [search] { search(true); });
  on("actFindNext", [this] {
    if (IEditorPage* e = ActiveEditor()) {
      // While an incremental search is active, the command takes its next step instead of
      // repeating the last ordinary search.
      if (search_.Active)
        e->IncrementalSearchStep();
      else
        e->DoSearchReplace(false, false);
    }
  });
  on("actIncrementalSearch", [this] {
    // This starts the mode and empties the text. While Active is set, UpdateActions leaves status
    // panel 1 alone, so the prompt stays visible.
    search_.Active = true;
    search_.Text.clear();
    ShowStatus(1, "Searching for:");
  });
  on("actGotoLine", [this] {
    IEditorPage* e = ActiveEditor();
    if (!e) return;
    QString value = QString::number(e->CaretLine());
    if (Prompter().InputText("Goto Line", "Line number:", value)) {
      bool ok = false;
      const int line = value.trimmed().toInt(&ok);
      // Text that is not a number, zero and negative values are ignored without a message.
      if (ok && line > 0) e->GotoLineColumn(line, 1);
    }
  });
  on("actViewAssembly", [this] { OpenFile(Q(ProjectInfo().AsmFile)); });
  on("actNextTab", [this] {
    // The remainder wraps around at the end: with 3 pages and page 2 active, (2 + 1) % 3 = 0. The
    // count is tested first because % by zero is undefined.
    if (PageCount() > 0) SetActivePage((ActivePageIndex() + 1) % PageCount());
    FocusActivePage();
  });
  on("actPrevTab", [this] {
    // The page count is added before 1 is taken off, since % of a negative number is negative in
    // C++. With 3 pages and page 0 active, (0 + 3 - 1) % 3 = 2.
    if (PageCount() > 0) SetActivePage((ActivePageIndex() + PageCount() - 1) % PageCount());
    FocusActivePage();
  });
  on("actPrepareOperands", [this] {
    PrepareOperands = !PrepareOperands;
    // Triggering a checkable action already flips its mark. Setting it again from the field keeps
    // PrepareOperands the value that counts, whatever the mark was before.
    Action("actPrepareOperands")->setChecked(PrepareOperands);
  });
  on("actBuild", [this] { Build(); });
  on("actBuildAll", [this] { BuildAll(); });
  on("actBuildAndProgram", [this] { BuildAndProgram(); });
  on("actNewProject", [this] { NewProject(); });
  on("actOpenProject", [openDialog] { openDialog("Open Project", kProjectFilter); });
  on("actEditProject", [this] { EditProject(); });
  on("actSaveProject", [this] { SaveProject(); });
  on("actSaveProjectAs", [this] { SaveProjectAs(); });
  on("actCloseProject", [this] {
    if (!RefuseWhileBuilding()) CloseProject();
  });
  on("actStartDebugger", [this] {
    if (!RefuseWhileBuilding()) debug_->StartDebugger();
  });
  on("actPauseDebugger", [this] { debug_->RunOrPause(); });
  on("actStopDebugger", [this] { debug_->StopDebugger(); });
  on("actStepInto", [this] { debug_->StepInto(); });
  on("actStepOver", [this] { debug_->StepOver(); });
  on("actStepOut", [this] { debug_->StepOut(); });
  on("actRunToCursor", [this] { debug_->RunToCursor(); });
  on("actToggleBreakpoint", [this] { debug_->ToggleBreakpoint(); });
  on("actClearBreakPoints", [this] { debug_->ClearBreakpoints(); });
  on("actAddWatch", [this] { debug_->AddWatch(); });
  on("actKittiwakeProgrammer", [this] { RunProgrammer(); });
  on("actOriole", [this] { RunSiblingTool("Oriole"); });
  on("Pardalote", [this] { RunSiblingTool("Pardalote"); });
  on("actSiskin", [this] { RunSiblingTool("Siskin"); });
  // i is captured by value for each command. The action names count from 1 and RunUserTool counts
  // from 0, so actTool1 runs entry 0.
  for (int i = 0; i < 5; ++i) on(QString("actTool%1").arg(i + 1), [this, i] { RunUserTool(i); });
  auto web = [](const std::string& address) {
    // An empty address does nothing. UpdateActions hides the command in that case, so this covers
    // the time before the states are brought up to date.
    if (!address.empty()) QDesktopServices::openUrl(QUrl(Q(address)));
  };
  on("actWeb", [this, web] { web(options_.WebHome); });
  on("actForum", [this, web] { web(options_.WebForum); });
  on("actCheckforUpdate", [this, web] { web(options_.WebUpdate); });
  on("actAbout", [] {
    Prompter().Message(PromptKind::Information, "About", "Kestrel\nAn IDE for the Pascal dialect on AVR.",
                       {PromptButton::Ok});
  });
  for (const char* t : {"actViewEditToolbar", "actViewFileToolbar", "actViewDebugToolbar", "actViewProjectToolbar",
                        "actViewEditorAddOns", "actViewToolsToolbar"})
    on(t, nullptr);  // only the check mark flips
  // Commands whose windows join later do nothing until their handler is set.
  for (const char* t : {"actPrint", "actFindInFiles", "actFindDeclaration", "actFrmList", "actConvert", "actViewEeprom",
                        "actViewCodeExplorer", "actStatusBar", "actViewStatistics", "actAsciiChart", "actTerminal", "act7Seg", "actCodeToHTML", "actRecursiveBuild",
                        "actCustomize", "actOptions", "actHelp", "actSFR", "actClearHistory", "actAddAll"})
    on(t, nullptr);
}

// The one update routine: enabled and checked states and the status bar, run after the
// events that change them (CommandStatesChanged). It does not run while a build runs; the
// build sets the refused commands itself.
void TfrmMain::UpdateActions() {
  const bool building = Building();
  const bool debugging = Debugging();
  IEditorPage* e = ActiveEditor();
  const bool pages = PageCount() > 0;
  // A project counts as named once it has a file. Building, saving and editing the project depend
  // on this.
  const bool named = !ProjectInfo().ProjectFile.empty();
  auto set = [this](const char* name, bool enabled) {
    if (QAction* a = Action(name)) a->setEnabled(enabled);
  };
  set("actNew", true);
  set("actFileOpen", !building);
  set("actSave", e && e->Modified());
  // Unsaved changes in the active page make the last build out of date, so the "Compiled" and
  // "Programmed" marks are withdrawn here and vanish from the status bar further down in the same
  // run.
  if (e && e->Modified()) Compiled = Programmed = false;
  set("actSaveAs", pages);
  set("actSaveAll", AnyEditorModified());
  set("actClose", pages && !building);
  set("actCloseAll", pages && !building);
  set("actExit", !building);
  set("actPrint", e != nullptr);
  set("actCodeToHTML", pages);
  set("actViewAssembly", !ProjectInfo().AsmFile.empty() && platform::FileExists(ProjectInfo().AsmFile));
  set("actUndo", e && e->CanUndo());
  set("actRedo", e && e->CanRedo());
  // The clipboard commands follow the focused line edit, with the same precedence as their bodies
  // in ConnectActions. A read-only edit still allows copying.
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    set("actCut", edit->hasSelectedText() && !edit->isReadOnly());
    set("actCopy", edit->hasSelectedText());
    set("actPaste", !edit->isReadOnly());
  } else {
    set("actCut", e && e->HasSelection());
    set("actCopy", e && e->HasSelection());
    set("actPaste", e && e->CanPaste());
  }
  set("actDelete", e && e->HasSelection());
  set("actSelectAll", e != nullptr);
  for (const char* n : {"actFind", "actReplace", "actFindNext", "actComment", "actUncomment", "actGotoDelimiter",
                        "actSelectDelimiter", "actFindDeclaration"})
    set(n, pages);
  set("actGotoLine", e != nullptr);
  set("actIncrementalSearch", true);
  set("actNextTab", pages);
  set("actPrevTab", pages);
  set("actBuild", named && !building);
  set("actBuildAll", named && !building);
  set("actBuildAndProgram", named && !building);
  set("actNewProject", !building);
  set("actOpenProject", !building);
  set("actEditProject", named && !building);
  const bool saveProject = ProjectInfo().Modified && named;
  set("actSaveProject", saveProject);
  // Unsaved project settings, such as another device or clock, withdraw the build marks just as
  // unsaved text does.
  if (saveProject) Compiled = Programmed = false;
  set("actSaveProjectAs", named && !building);
  set("actCloseProject", !ProjectInfo().MainUnit.empty() && !building);
  set("actAddFileToProject", false);
  set("actRemoveFileFromProject", false);
  set("actStartDebugger", !building && !ProjectInfo().DbgFile.empty() && platform::FileExists(ProjectInfo().DbgFile));
  set("actAddAll", !building && !ProjectInfo().DbgFile.empty() && platform::FileExists(ProjectInfo().DbgFile));
  for (const char* n : {"actPauseDebugger", "actStopDebugger", "actStepInto", "actStepOver", "actStepOut",
                        "actRunToCursor", "actAddWatch", "actClearHistory"})
    set(n, debugging);
  set("actToggleBreakpoint", e != nullptr);
  set("actClearBreakPoints", true);
  set("actSFR", false);
  set("actOptions", !building);
  set("actViewStatistics", !ProjectInfo().DbgFile.empty() && platform::FileExists(ProjectInfo().DbgFile));
  // A web command without an address is hidden rather than left grey for good.
  auto shown = [this](const char* name, bool visible) {
    // The visibility is touched when it differs, which avoids needless changes in the menus at
    // each update.
    if (QAction* a = Action(name); a && a->isVisible() != visible) a->setVisible(visible);
  };
  shown("actWeb", !options_.WebHome.empty());
  shown("actForum", !options_.WebForum.empty());
  shown("actCheckforUpdate", !options_.WebUpdate.empty());
  for (int i = 0; i < 5; ++i) {
    QAction* a = Action(QString("actTool%1").arg(i + 1));
    // The pointer is used without a test, which relies on actTool1 to actTool5 being rows of
    // kMenuRows. A blank program name greys the command, as RunUserTool would refuse it.
    a->setEnabled(!platform::Trim(options_.Tools[i].FileName).empty());
    if (a->text().isEmpty()) a->setText(QString("T%1").arg(i + 1));
  }
  Action("actPrepareOperands")->setChecked(PrepareOperands);
  // Every window command's check mark is the window's visibility, however it was hidden.
  for (const auto& [toggle, window] : toggledWindows_)
    if (toggle && window && toggle->isChecked() != window->isVisible()) toggle->setChecked(window->isVisible());
  // This loop comes after the built-in states on purpose: a rule set from outside has the last
  // word for its command.
  for (const auto& [name, rule] : enabledRules_)
    if (QAction* a = Action(name); a && rule) a->setEnabled(rule());

  WatchActiveFile();
  // A modified page starts the auto-save interval.
  if ((options_.Flags & ofAutoSave) && !autoSave_->isActive() && AnyEditorModified()) autoSave_->start();

  // Status bar.
  if (e) {
    const int line = e->CaretLine(), column = e->CaretColumn();
    char buf[32] = "";
    if (line > 0 && column > 0) std::snprintf(buf, sizeof buf, " %6d:%3d ", line, column);
    ShowStatus(0, buf);
    // Panel 1 belongs to the incremental search while one is active; writing here would erase its
    // prompt.
    if (!search_.Active) ShowStatus(1, e->Modified() ? "Modified" : "");
    ShowStatus(2, e->ReadOnly() ? "Read Only" : e->InsertMode() ? "Insert" : "Overwrite");
    ShowStatus(4, e->FileName());
  } else {
    ShowStatus(0, "");
    if (!search_.Active) ShowStatus(1, "");
    ShowStatus(2, "");
    ShowStatus(4, "");
  }
  if (progress_->isVisible()) progress_->hide();
  QString state;
  if (Compiled) state = "Compiled";
  // With both marks set the text reads "Compiled\Programmed"; a programmer started without a build
  // shows "Programmed" alone.
  if (Programmed) state += Compiled ? "\\Programmed" : "Programmed";
  ShowStatus(3, state);
}

// The states follow once the events at hand are handled (a burst of them updates once, and a
// save right after typing finds Save enabled).
void TfrmMain::CommandStatesChanged() {
  // The first call queues an update and the following ones return here until it has run, so ten
  // changes in one event cost one update. A null stateHooks_ means the window is being destroyed.
  if (updatePending_ || !stateHooks_) return;
  updatePending_ = true;
  QTimer::singleShot(0, this, [this] {
    // The flag is cleared before the update, so a change caused by the update itself can queue
    // another one.
    updatePending_ = false;
    // An update that falls into a build is dropped, not postponed. Nothing is lost, because
    // BuildProject calls UpdateActions itself at the end.
    if (!Building()) Guarded([this] { UpdateActions(); });
  });
}

// Keeps the watcher on one file at most, the active page's. Called at each update, it also renews
// a watch that was lost when the file was replaced on disk.
void TfrmMain::WatchActiveFile() {
  IEditorPage* e = ActiveEditor();
  // A page without a name, or whose file does not exist, gives an empty path and so no watch.
  const QString path = e && !e->FileName().isEmpty() && QFileInfo(e->FileName()).isFile() ? e->FileName() : QString();
  const QStringList watched = fileWatch_->files();
  // Returns when the watch is already right. No path and nothing watched compares 0 with 0; one
  // path with the same file watched compares 1 with 1 and then the names. In other cases the old
  // watch is removed and the new one set.
  if (watched.size() == (path.isEmpty() ? 0 : 1) && (path.isEmpty() || watched.first() == path)) return;
  if (!watched.isEmpty()) fileWatch_->removePaths(watched);
  if (!path.isEmpty()) fileWatch_->addPath(path);
}

void TfrmMain::ShowStatus(int panel, const QString& text) {
  // The text is set when it differs, so frequent updates do not redraw the bar. The panel number
  // must lie between 0 and 4; it is not checked here as it is in StatusText.
  if (panels_[panel]->text() != text) panels_[panel]->setText(text);
}

QString TfrmMain::StatusText(int panel) const { return panel >= 0 && panel < 5 ? panels_[panel]->text() : QString(); }

QDockWidget* TfrmMain::AddDockWindow(QWidget* window, Qt::DockWidgetArea area, QAction* toggle) {
  auto* dock = new QDockWidget(window->windowTitle(), this);
  // saveState and restoreState recognise docks by object name. The window's own name must
  // therefore be set before this call, be unique and stay the same between runs, or its stored
  // place is lost.
  dock->setObjectName("dock_" + window->objectName());
  dock->setWidget(window);
  addDockWidget(area, dock);
  if (toggle) {
    toggle->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked. The connection below can
    // therefore set the mark without showing or hiding the dock again.
    connect(toggle, &QAction::triggered, dock, [dock](bool on) { dock->setVisible(on); });
    // visibilityChanged is also emitted when a dock's tab is selected or deselected in a tabbed
    // area, so the mark is taken from isVisible and not from the signal's argument.
    connect(dock, &QDockWidget::visibilityChanged, toggle, [toggle, dock] { toggle->setChecked(dock->isVisible()); });
    toggledWindows_.emplace_back(toggle, dock);
  }
  return dock;
}

// For windows that are not docks and have no visibility signal. An event filter reports when they
// are shown or hidden, and UpdateActions copies the visibility to the check mark. The filter
// belongs to stateHooks_, so it goes away at the start of the window's destructor. A null window
// or action is ignored.
void TfrmMain::AddToggledWindow(QWidget* window, QAction* toggle) {
  if (!window || !toggle) return;
  toggle->setCheckable(true);
  toggledWindows_.emplace_back(toggle, window);
  window->installEventFilter(new TVisibilityHook(stateHooks_, [this] { CommandStatesChanged(); }));
}

void TfrmMain::CreatePopupMenus() {
  // The editors' context menu, shared by every page.
  editorMenu_ = new QMenu(this);
  editorMenu_->setObjectName("PopupActionBar1");
  for (const char* n : {"actAddWatch", "actFindDeclaration", "-", "actComment", "actUncomment", "-", "actGotoDelimiter",
                        "actSelectDelimiter", "-", "actCut", "actCopy", "actPaste", "-", "actSelectAll"}) {
    if (std::string_view(n) == "-")
      editorMenu_->addSeparator();
    else
      editorMenu_->addAction(Action(n));
  }
  // The tab bar's menu: a right click on a tab makes it the active page first.
  tabMenu_ = new QMenu(this);
  tabMenu_->setObjectName("PopupActionBar2");
  tabMenu_->addAction(Action("actClose"));
  tabMenu_->addAction(Action("actCloseAll"));
  tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tabs_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    Guarded([&] {
      const int index = tabs_->tabAt(pos);
      // A right click beside the tabs hits no tab, gives -1 and opens no menu.
      if (index < 0) return;
      if (index != ActivePageIndex()) SetActivePage(index);
      // Called directly, since a queued update might not have run by the time the menu appears.
      UpdateActions();
      tabMenu_->popup(tabs_->mapToGlobal(tabs_->tabRect(index).bottomRight()));
    });
  });
}

void TfrmMain::ShowEditorMenu(const QPoint& globalPos) {
  // The commands' states follow the page that asked, before the menu shows them.
  UpdateActions();
  editorMenu_->popup(globalPos);
}

void TfrmMain::UpdateTabMark(QWidget* sheet) {
  // An editor may report a change before its sheet has joined the stack. The index is then -1,
  // Sheet gives null and the call returns.
  const int index = pages_->indexOf(sheet);
  TEditorTabSheet* s = Sheet(index);
  if (!s || !s->Editor()) return;
  // A modified page shows its caption with a trailing "*" in dark red.
  const bool modified = s->Editor()->Modified();
  const QString text = modified ? s->Caption + "*" : s->Caption;
  // The change is made without tab bar signals, so repainting a caption cannot start a page
  // switch.
  QSignalBlocker block(tabs_);
  if (tabs_->tabText(index) != text) tabs_->setTabText(index, text);
  // An invalid QColor puts the tab back to the colour of the style.
  tabs_->setTabTextColor(index, modified ? QColor(128, 0, 0) : QColor());
  // The mark is stored with the tab, so TabMarked need not read it back from the caption, where a
  // name could itself end in "*".
  tabs_->setTabData(index, modified);
}

bool TfrmMain::TabMarked(int index) const { return tabs_->tabData(index).toBool(); }

void TfrmMain::SetEditorPageFactory(EditorPageFactory factory) {
  // An empty factory restores the plain editor, so pageFactory_ can be called without a test.
  // Pages that are already open keep their editors.
  pageFactory_ = factory ? std::move(factory) : EditorPageFactory(CreatePlainEditorPage);
}

void TfrmMain::SetDebugOperations(std::unique_ptr<IDebugOperations> debug) {
  // A null argument installs the inert object. debug_ is therefore not null at any time, and the
  // commands call it unchecked.
  debug_ = debug ? std::move(debug) : std::make_unique<TInertDebugOperations>();
}

void TfrmMain::ApplyOptions(const TShellOptions& options) {
  options_ = options;
  // Entries holding nothing but blanks are removed first, so neither the session nor the driver
  // receives an empty folder name.
  options_.SearchPaths.erase(std::remove_if(options_.SearchPaths.begin(), options_.SearchPaths.end(),
                                            [](const std::string& p) { return platform::Trim(p).empty(); }),
                             options_.SearchPaths.end());
  session_->OnOptionsApplied(options_.SearchPaths);
  // OptionFolders is read after the session has been given the new paths; in the opposite order
  // the driver would build with the folders of the previous options.
  driver_->OptionSearchPaths = session_->OptionFolders();
  driver_->InsertSourceLines = options_.InsertSourceLines;
  // The interval is at least one minute: 0 gives 1 * 60000 ms, 5 gives 300000 ms. The timer itself
  // is started by UpdateActions once a page is modified.
  autoSave_->setInterval(std::max(1, options_.AutoSaveMinutes) * 60000);
  if (!(options_.Flags & ofAutoSave)) autoSave_->stop();
  for (int i = 0; i < 5; ++i) {
    QAction* a = Action(QString("actTool%1").arg(i + 1));
    const TTool& t = options_.Tools[i];
    // A tool without a name shows as "T1" to "T5" by its position.
    a->setText(t.Name.empty() ? QString("T%1").arg(i + 1) : Q(t.Name));
    a->setToolTip(Q(t.Name));
    a->setShortcut(QKeySequence(Q(ShortCutToText(t.ShortCut))));
  }
  // 2 stands for never, 1 for always and 0 for neither; with both flags set, never wins.
  // NewEditorPage repeats this choice for pages opened later, so a change here belongs there as
  // well.
  const int reload = (options_.Flags & ofReloadNever) ? 2 : (options_.Flags & ofReloadAlways) ? 1 : 0;
  for (int i = 0; i < PageCount(); ++i) {
    Page(i)->SetReloadMode(reload);
    Page(i)->SetHighlightPairs(options_.Flags & ofHighlightBeginEnd);
    Page(i)->SetHighlightBrackets(options_.Flags & ofHighlightBrackets);
  }
  CommandStatesChanged();
}

// ---------------------------------------------------------------- settings

void TfrmMain::LoadSettings() {
  const platform::IniFile ini(SettingsFile());
  const QByteArray geometry = QByteArray::fromHex(QByteArray::fromStdString(ini.ReadString("frmMain", "Placement", "")));
  // A missing or undecodable entry gives an empty array, and the size set in the constructor
  // stays.
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const long top = ini.ReadInteger("frmMain", "Progress_Top", -1);
  const long left = ini.ReadInteger("frmMain", "Progress_Left", -1);
  // The default of -1 marks a coordinate that was not stored. The window is moved when both values
  // lie between 0 and 19999; one usable value alone is not enough.
  if (top >= 0 && left >= 0 && top < 20000 && left < 20000) progress_->move(static_cast<int>(left), static_cast<int>(top));
  std::vector<std::string> recent;
  for (const long i : platform::CountedEntries(ini, "frmMain", "RecentDevices_Count", {"RecentDevices_Item"}, 0, 10))
    recent.push_back(ini.ReadString("frmMain", "RecentDevices_Item" + std::to_string(i), ""));
  recentDevices_.SetItems(recent);
  fileToolbar_->show();
}

void TfrmMain::SaveSettings() {
  // The file is opened anew here, after CloseProject has written Last_Project to it during the
  // same closing.
  platform::IniFile ini(SettingsFile());
  ini.WriteString("frmMain", "Placement", saveGeometry().toHex().toStdString());
  ini.WriteInteger("frmMain", "Progress_Top", progress_->y());
  ini.WriteInteger("frmMain", "Progress_Left", progress_->x());
  // Written when the key is absent, so a value already in the file is kept.
  if (!ini.ValueExists("frmMain", "Color_Print")) ini.WriteBool("frmMain", "Color_Print", true);
  const auto& recent = recentDevices_.Items();
  // The items are numbered from 0 up to this count minus 1, which is how LoadSettings reads them
  // back.
  ini.WriteInteger("frmMain", "RecentDevices_Count", static_cast<long>(recent.size()));
  for (size_t i = 0; i < recent.size(); ++i) ini.WriteString("frmMain", "RecentDevices_Item" + std::to_string(i), recent[i]);
  ini.UpdateFile();
}

void TfrmMain::LoadDockLayout() {
  const platform::IniFile ini(DockFile());
  const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(ini.ReadString("DockInfo", "State", "")));
  // A damaged layout leaves the default arrangement.
  layoutRestored_ = !state.isEmpty() && restoreState(state);
}

void TfrmMain::SaveDockLayout() {
  platform::IniFile ini(DockFile());
  ini.WriteString("DockInfo", "State", saveState().toBase64().toStdString());
  ini.UpdateFile();
}

// ---------------------------------------------------------------- start-up

void TfrmMain::StartUp() {
  // Scans the device units and fills the device lists before any file is opened, because opening a
  // project selects its device in those lists. The splash window is optional.
  if (start_.ShowSplash) {
    splash_ = new TfrmSplash();
    splash_->show();
  }
  const std::string defs = exeDir_ + "Defs";
  for (const std::string& path : ScanDeviceUnits(defs)) {
    if (!IsDeviceUnitPath(path, defs)) continue;
    // The cast gives null when no splash was asked for or when it has gone in the meantime, and
    // the scan goes on without it.
    if (auto* s = qobject_cast<TfrmSplash*>(splash_.data())) {
      s->SetText("Loading: " + QFileInfo(Q(path)).fileName() + "...");
      // The scan runs in the event loop's own thread, so events are handled here or the splash
      // would not repaint. Other events can arrive here as well.
      QApplication::processEvents();
    }
    devices_.AddDevice(DeviceNameFromPath(path));
  }
  devices_.PutRecentOnTop(recentDevices_.Items());
  RefreshDeviceLists();
  // Recent devices were moved to the top first, so the fallback selection is normally one of them.
  // A device already selected is left alone.
  if (setup_->cbDeviceName->currentIndex() < 0 && !devices_.Items().empty())
    setup_->SelectIndex(devices_.Selectable(0));
  if (splash_) {
    auto* s = qobject_cast<TfrmSplash*>(splash_.data());
    if (s) s->CloseSoon();
  }
  // Set before the start-up files are opened, since they count as ordinary work after the scan.
  scanDone_ = true;
  RunStartUpFiles();
}

void TfrmMain::RunStartUpFiles() {
  if (!start_.Files.isEmpty()) {
    for (const QString& f : start_.Files)
      if (QFileInfo(f).isFile()) OpenFile(f);
    // Files given at the start take the place of the last project, even when none of them exists.
    return;
  }
  const platform::IniFile ini(SettingsFile());
  // CloseProject stores an empty name when the option to restore the last project is off, so this
  // entry alone decides.
  const QString last = Q(ini.ReadString("frmMain", "Last_Project", ""));
  if (!last.isEmpty() && QFileInfo(last).isFile()) OpenFile(last);
}

void TfrmMain::ReceiveFiles(const QStringList& files) {
  // Files handed over while a box or dialog waits open once it has closed: a project opened
  // now would close the pages such a dialog may belong to, under the user.
  if (QApplication::activeModalWidget()) {
    // The list is copied and tried again every 200 ms until no modal window is left. With this as
    // context, the retry is dropped if the window is destroyed.
    QTimer::singleShot(200, this, [this, files] { ReceiveFiles(files); });
    return;
  }
  Guarded([&] {
    // The user asked for the files from elsewhere: the window comes up first (a box about a
    // file shows over it), then the last file's page has the keyboard.
    BringUpWindow(this);
    for (const QString& f : files)
      if (QFileInfo(f).isFile()) OpenFile(f);
  });
}

// Call this after each change to devices_. Setting the lists anew may disturb the selection in the
// setup window, so the project's device is selected again.
void TfrmMain::RefreshDeviceLists() {
  setup_->SetDevices(devices_.Items());
  wizard_->SetDevices(devices_.Items());
  if (!ProjectInfo().DeviceName.empty()) setup_->SelectDevice(Q(ProjectInfo().DeviceName));
}

// ---------------------------------------------------------------- pages

TEditorTabSheet* TfrmMain::Sheet(int index) const {
  // An index outside the stack gives null, including the -1 of an empty stack. ActiveEditor
  // therefore returns null without pages, and its callers test for that.
  return qobject_cast<TEditorTabSheet*>(pages_->widget(index));
}

int TfrmMain::PageCount() const { return pages_->count(); }
IEditorPage* TfrmMain::Page(int index) const {
  TEditorTabSheet* s = Sheet(index);
  return s ? s->Editor() : nullptr;
}
QString TfrmMain::PageCaption(int index) const {
  TEditorTabSheet* s = Sheet(index);
  return s ? s->Caption : QString();
}
int TfrmMain::ActivePageIndex() const { return pages_->currentIndex(); }
IEditorPage* TfrmMain::ActiveEditor() const { return Page(ActivePageIndex()); }

// The usual way to change pages from code. The stack moves first, then the tab with its signal
// blocked, so the handler of currentChanged stays out of it and PageChanged runs once, from here.
// It also runs when the page was active already. An index out of range is ignored.
void TfrmMain::SetActivePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  pages_->setCurrentIndex(index);
  if (tabs_->currentIndex() != index) {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
  }
  PageChanged();
}

void TfrmMain::PageChanged() {
  CommandStatesChanged();
  // Emitted before the test for a page, so listeners also learn that no page is left.
  emit events_->ActivePageChanged();
  IEditorPage* e = ActiveEditor();
  if (!e) return;
  // Overwrites the project's active tab with each page that comes to the front, which is why
  // OpenProject reads the stored value before it opens any page.
  ProjectInfo().ActiveTab = ActivePageIndex();
  e->CheckFileChanged();
  debug_->PageChanged(e);
}

// The active page takes the keyboard: now when the window is active, else as soon as it is
// (after a dialog closed, when the window manager gives the window back).
void TfrmMain::FocusActivePage() {
  if (IEditorPage* e = ActiveEditor()) e->Widget()->setFocus(Qt::OtherFocusReason);
}

IEditorPage* TfrmMain::FindEditorByPath(const QString& path) const {
  // Pages without a file name are skipped; an empty path would otherwise match the first of them.
  for (int i = 0; i < PageCount(); ++i)
    if (!Page(i)->FileName().isEmpty() && SamePath(Page(i)->FileName(), path)) return Page(i);
  return nullptr;
}

bool TfrmMain::AnyEditorModified() const {
  for (int i = 0; i < PageCount(); ++i)
    if (Page(i)->Modified()) return true;
  return false;
}

void TfrmMain::AddPage(TEditorTabSheet* sheet) {
  pages_->addWidget(sheet);
  {
    // The tab bar makes its first tab current by itself and would report it. With the signal
    // blocked, the activation below does the work once. Stack and tab bar both append at the end,
    // which keeps their indexes equal.
    QSignalBlocker block(tabs_);
    tabs_->addTab(sheet->Caption);
  }
  SetActivePage(pages_->count() - 1);
}

void TfrmMain::RemovePage(int index) {
  TEditorTabSheet* s = Sheet(index);
  if (!s) return;
  {
    // The tab bar picks a new current tab here, and the blocked signal keeps the stack from
    // following. The two can differ until the caller activates a page, as CloseActivePage and
    // OpenFile do.
    QSignalBlocker block(tabs_);
    tabs_->removeTab(index);
  }
  // removeWidget takes the sheet out of the stack without deleting it; the delete then destroys
  // the sheet together with its editor, so pointers to that editor are invalid from here on.
  pages_->removeWidget(s);
  delete s;
  CommandStatesChanged();
  emit events_->ActivePageChanged();
}

void TfrmMain::SyncTabs() {
  for (int i = 0; i < PageCount(); ++i) UpdateTabMark(Sheet(i));
}

IEditorPage* TfrmMain::NewEditorPage() {
  auto* sheet = new TEditorTabSheet(pages_);
  // The counter rises for opened files as well, so the numbers of new units can skip: a new unit,
  // an opened file and another new unit give numbers two apart.
  ++NewUnitCounter;
  sheet->SetEditor(pageFactory_(sheet));
  IEditorPage* e = sheet->Editor();
  const uint32_t f = options_.Flags;
  e->SetReloadMode((f & ofReloadNever) ? 2 : (f & ofReloadAlways) ? 1 : 0);
  e->SetHighlightPairs(f & ofHighlightBeginEnd);
  e->SetHighlightBrackets(f & ofHighlightBrackets);
  // The callbacks capture raw pointers to the editor and its sheet. That holds because the editor
  // owns the callbacks and dies with the sheet.
  e->OnGutterClick = [this, e](int line) { debug_->GutterClicked(e, line); };
  e->OnStateChanged = [this, sheet] {
    UpdateTabMark(sheet);
    CommandStatesChanged();
  };
  e->OnContextMenu = [this](const QPoint& at) { Guarded([&] { ShowEditorMenu(at); }); };
  // A placeholder. NewUnit and OpenFile set the real caption after this method returns and bring
  // the tab up to date with SyncTabs.
  sheet->Caption = "Unit";
  // The page is added last because activating it runs PageChanged, which already uses the editor.
  AddPage(sheet);
  return e;
}

void TfrmMain::NewUnit() {
  IEditorPage* e = NewEditorPage();
  Sheet(ActivePageIndex())->Caption = QString("Unit%1").arg(NewUnitCounter);
  e->NewText(true);
  // Marks the new text as unsaved, so closing it asks first and the tab shows its "*".
  e->SetModified(true);
  SyncTabs();
  FocusActivePage();
}

void TfrmMain::OpenFile(const QString& path) {
  if (path.isEmpty()) return;
  // A project goes its own way and is not opened as text. The comparison ignores case, so
  // "Lamp.APP" is a project as well.
  if (QFileInfo(path).suffix().compare("app", Qt::CaseInsensitive) == 0) {
    if (RefuseWhileBuilding()) return;
    // The current project (or, without one, every page) closes first, with its questions.
    if (CloseAllPages() == 0 && PageCount() == 0) OpenProject(path);
    return;
  }
  // A file that is already open gets no second page; its page comes to the front and its text is
  // not read again.
  if (IEditorPage* found = FindEditorByPath(path)) {
    for (int i = 0; i < PageCount(); ++i)
      if (Page(i) == found) SetActivePage(i);
    FocusActivePage();
  } else {
    IEditorPage* e = NewEditorPage();
    e->OnHover = [this](const QString& word) { return debug_->ValueHint(word); };
    TEditorTabSheet* sheet = Sheet(ActivePageIndex());
    const QFileInfo info(path);
    if (!info.exists()) {
      // A path that does not exist gives a fresh page to which no file name is set here. The
      // caption is the bare name: "Lamp" for "Lamp.apas".
      e->NewText(false);
      sheet->Caption = info.completeBaseName();
    } else {
      const QString ext = info.suffix().toLower();
      if (ext == "qil") e->SetReadOnly(true);
      if (ext == "asm") {
        e->UseAssemblyHighlighter();
        e->SetReadOnly(true);
      }
      if (!e->LoadFile(path)) {
        // A file that could not be read gets no page bound to its name: one key and a save
        // would replace it.
        Prompter().Error(e->LastError());
        RemovePage(ActivePageIndex());
        // Removing the failed page leaves the stack and the tab bar to their own choice, so the
        // last page is activated on purpose. The return also keeps the path out of the recent
        // files.
        if (PageCount() > 0) SetActivePage(PageCount() - 1);
        return;
      }
      // The name is bound after the file has been read successfully.
      e->SetFileName(path);
      sheet->Caption = e->ShortName();
      auto& other = ProjectInfo().OtherFiles;
      // A path is listed once, compared without case. Adding one changes the project, which
      // OpenProject undoes after opening its own files.
      if (std::none_of(other.begin(), other.end(), [&](const std::string& s) { return SamePath(Q(s), path); })) {
        other.push_back(S(path));
        ProjectInfo().Modified = true;
      }
    }
    SyncTabs();
    FocusActivePage();
  }
  recent_->AddFile(path);
}

// True means that nothing is left to save, so no open page counts as success. A page without a
// name goes to the dialog, whose answer is passed on, and an unmodified read-only page is not
// written at all.
bool TfrmMain::SaveActiveEditor() {
  IEditorPage* e = ActiveEditor();
  if (!e) return true;
  if (e->FileName().isEmpty()) return SaveActiveEditorAsDialog();
  if (e->ReadOnly() && !e->Modified()) return true;
  if (!e->SaveFile(QString())) {
    Prompter().Message(PromptKind::Error, "Error saving file", "File \"" + e->FileName() + "\" is not saved.",
                       {PromptButton::Ok});
    return false;
  }
  return true;
}

bool TfrmMain::SaveActiveEditorAs(const QString& path) {
  IEditorPage* e = ActiveEditor();
  if (!e) return false;
  if (!e->SaveFile(path)) {
    Prompter().Message(PromptKind::Error, "Error saving file", "File \"" + path + "\" is not saved.",
                       {PromptButton::Ok});
    return false;
  }
  return true;
}

bool TfrmMain::SaveActiveEditorAsDialog() {
  IEditorPage* e = ActiveEditor();
  if (!e) return false;
  TEditorTabSheet* sheet = Sheet(ActivePageIndex());
  QString suggested = e->FileName().isEmpty() ? sheet->Caption + ".apas" : e->FileName();
  // The folder is put in front without a separator, so ProjectDir has to end in one. A page that
  // already has an absolute name keeps its own folder.
  if (QFileInfo(suggested).isRelative() && !ProjectInfo().ProjectDir.empty()) suggested = Q(ProjectInfo().ProjectDir) + suggested;
  QString path = Prompter().SaveFileName("Save " + sheet->Caption + " as", suggested, kSaveFilter);
  if (path.isEmpty()) return false;
  // "Lamp" becomes "Lamp.apas". This precedes the question below, so that it asks about the file
  // that will really be written.
  if (QFileInfo(path).suffix().isEmpty()) path += ".apas";
  if (QFileInfo::exists(path) && !SamePath(path, e->FileName()) &&
      !Prompter().YesNo("File \"" + path + "\" already exists.\nDo you want to replace it?"))
    return false;
  // Kept before the page is renamed; the list of open files is searched for it further down.
  const QString old = e->FileName();
  if (!SaveActiveEditorAs(path)) return false;
  // The page takes the new name after the save succeeded, so a failed save leaves it bound to its
  // old file.
  e->SetFileName(path);
  sheet->Caption = e->ShortName();
  SyncTabs();
  // The project's list of open files follows the new name.
  if (!old.isEmpty()) {
    for (std::string& s : ProjectInfo().OtherFiles)
      if (SamePath(Q(s), old)) {
        s = S(path);
        ProjectInfo().Modified = true;
      }
  }
  return true;
}

// Returns 0 when the page was closed or there was none, and 2 when it stays open because the user
// cancelled or the save failed. Callers closing several pages stop at the first result that is not
// 0.
int TfrmMain::CloseActivePage() {
  const int index = ActivePageIndex();
  IEditorPage* e = ActiveEditor();
  if (!e) return 0;
  if (e->Modified()) {
    const QString name = e->FileName().isEmpty() ? Sheet(index)->Caption : e->FileName();
    const PromptButton answer = Prompter().YesNoCancel("Do you want to save changes to " + name);
    if (answer == PromptButton::Cancel) return 2;
    if (answer == PromptButton::Yes) {
      const bool saved = e->FileName().isEmpty() ? SaveActiveEditorAsDialog() : SaveActiveEditor();
      if (!saved) return 2;  // a failed or cancelled save keeps the page
    }
  }
  const QString fileName = e->FileName();
  if (!fileName.isEmpty()) {
    auto& other = ProjectInfo().OtherFiles;
    const size_t before = other.size();
    // The file leaves the project's list before the page is destroyed. When something was removed,
    // the project counts as modified.
    other.erase(std::remove_if(other.begin(), other.end(), [&](const std::string& s) { return SamePath(Q(s), fileName); }),
                other.end());
    if (other.size() != before) ProjectInfo().Modified = true;
  }
  RemovePage(index);
  if (PageCount() > 0) {
    // The tab bar has chosen a neighbour of the removed tab, and the stack is brought to the same
    // page. A current index of -1 becomes 0, and the upper limit keeps the value within the pages
    // left.
    SetActivePage(std::min(tabs_->currentIndex() < 0 ? 0 : tabs_->currentIndex(), PageCount() - 1));
    FocusActivePage();
  }
  return 0;
}

// With a project this closes the project; without one, every page with its question. A
// page kept open stops it.
int TfrmMain::CloseAllPages() {
  // The result has more than one meaning: CloseProject's value with a project, else the number of
  // pages left. 0 is the value that means everything was closed.
  if (!ProjectInfo().ProjectFile.empty()) return CloseProject();
  while (PageCount() > 0) {
    SetActivePage(PageCount() - 1);
    if (CloseActivePage() != 0) return PageCount();
  }
  return 0;
}

int TfrmMain::SaveAllEditors() {
  // Saving works on the active page, so each modified page is activated in turn and the original
  // one is brought back at the end.
  const int active = ActivePageIndex();
  for (int i = PageCount() - 1; i >= 0; --i) {
    IEditorPage* e = Page(i);
    // Only modified pages are written; a read-only page never is.
    if (!e->Modified() || e->ReadOnly()) continue;
    SetActivePage(i);
    if (e->FileName().isEmpty())
      SaveActiveEditorAsDialog();
    else
      SaveActiveEditor();
  }
  if (active >= 0 && active < PageCount()) SetActivePage(active);
  // Ends the guard that AutoSaveTick set before calling this method.
  autoSaving_ = false;
  // The pages are examined again instead of collecting the results of the saves, so a cancelled
  // dialog and a failed write both give 1. A modified read-only page does not count.
  for (int i = PageCount() - 1; i >= 0; --i)
    if (Page(i)->Modified() && !Page(i)->ReadOnly()) return 1;
  return 0;
}

void TfrmMain::AutoSaveTick() {
  // A Save As dialog opened by auto-save runs its own event loop, in which the timer can fire
  // again. The flag stops a second round from starting inside the first.
  if (autoSaving_ || Building()) return;
  autoSaving_ = true;
  if (AnyEditorModified())
    SaveAllEditors();
  else
    autoSaving_ = false;
  // A page still modified (its Save As cancelled) is offered again an interval later.
  if ((options_.Flags & ofAutoSave) && AnyEditorModified()) autoSave_->start();
}

QStringList TfrmMain::RecentFiles() const { return recent_->Files(); }
QStringList TfrmMain::RecentProjects() const { return recent_->Projects(); }

// ---------------------------------------------------------------- projects

void TfrmMain::UpdateCaption() {
  setWindowTitle(ProjectInfo().ProjectFile.empty() ? QString(kCaption)
                                               : QString(kCaption) + " - " + QFileInfo(Q(ProjectInfo().ProjectFile)).fileName());
}

// Expects the earlier project and its pages to be closed already, which OpenFile takes care of.
// The order of pages is main unit, project files, then other files, and the stored tab index
// counts in that order.
void TfrmMain::OpenProject(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    Prompter().Error("File \"" + path + "\" was not found.");
    return;
  }
  std::string error;
  if (!session_->OnProjectOpened(S(path), error)) {
    // A file that cannot be read leaves an empty model with no file attached.
    emit events_->ProjectClosed();
    UpdateCaption();
    Prompter().Error(Q(error));
    return;
  }
  UpdateCaption();
  // Every page opened below becomes the active one and records itself as the project's
  // active tab; the stored one is read first.
  const int storedTab = ProjectInfo().ActiveTab;
  if (!ProjectInfo().MainUnit.empty()) {
    // The main unit is looked up as units are (case aside). A missing one is said, and gets
    // no empty page: a key and a save there would write a made-up text under its name.
    const std::string mainUnit = platform::FindFileInFolder(ProjectInfo().ProjectDir, ProjectInfo().MainUnit);
    if (mainUnit.empty())
      Prompter().Error("Main unit \"" + Q(ProjectInfo().MainUnit) + "\" was not found in \"" + Q(ProjectInfo().ProjectDir) +
                       "\".");
    else
      OpenFile(Q(mainUnit));
  }
  // Loops over a copy, because OpenFile works on the same project model while the loop runs.
  for (const std::string& f : std::vector<std::string>(ProjectInfo().ProjectFiles)) {
    const std::string found = ProjectInfo().FindInSearchPath(f);
    if (!found.empty()) OpenFile(Q(found));
  }
  // A copy is needed: OpenFile can append to OtherFiles, and a growing vector would invalidate a
  // loop over it.
  std::vector<std::string> other = ProjectInfo().OtherFiles;
  for (size_t i = 0; i < other.size(); ++i) {
    if (other[i].empty()) continue;
    if (QFileInfo(Q(other[i])).isFile()) {
      OpenFile(Q(other[i]));
    } else {
      // The name is copied because the loop below clears other[i] itself. Clearing all equal
      // entries saves looking for the same missing file again.
      const std::string missing = other[i];
      for (std::string& s : other)
        if (s == missing) s.clear();
    }
  }
  other.erase(std::remove(other.begin(), other.end(), std::string()), other.end());
  // Opening added each page's file; keep the list as read, less the missing ones.
  ProjectInfo().OtherFiles.erase(std::remove_if(ProjectInfo().OtherFiles.begin(), ProjectInfo().OtherFiles.end(),
                                            [](const std::string& s) { return s.empty() || !QFileInfo(Q(s)).isFile(); }),
                             ProjectInfo().OtherFiles.end());
  // The stored index may be too high when files have disappeared; the page opened last then stays
  // active.
  if (storedTab >= 0 && storedTab < PageCount()) SetActivePage(storedTab);
  FocusActivePage();
  // Opening the pages has marked the project as modified through OtherFiles. It is as it was read,
  // so closing it must not ask.
  ProjectInfo().Modified = false;
  recent_->AddProject(path);
  setup_->SelectDevice(Q(ProjectInfo().DeviceName));
  setup_->SetClockText(Q(SetupClockText(ProjectInfo().Clock)));
  messages_->ClearMessages();
  FillProjectWizard();
  // Emitted last, when pages, device, clock and wizard all show the new project.
  emit events_->ProjectOpened();
}

bool TfrmMain::SaveProject() {
  // Emitted before writing, so listeners can still put their data into the project.
  emit events_->ProjectSaving();
  std::string error;
  // Without pages the stored tab is -1, which OpenProject later rejects as out of range.
  const int tab = PageCount() > 0 ? ActivePageIndex() : -1;
  const bool ok = WriteProjectFile(ProjectInfo(), options_.Flags & ofRestoreOpenFiles, tab, error);
  if (!ok) Prompter().Error(Q(error));
  pump_->ProcessMessages();
  return ok;
}

// Returns 0 when everything was closed. Otherwise it is 2 for a cancelled question about the
// project or, without a project, about a page; with a project it is the number of pages still
// open. The project data is given up when no page is left, so a cancelled page question keeps the
// project.
int TfrmMain::CloseProject() {
  if (ProjectInfo().ProjectFile.empty()) {
    UpdateCaption();
    // Without a project every page still closes with its own question.
    while (PageCount() > 0) {
      SetActivePage(PageCount() - 1);
      if (CloseActivePage() != 0) return 2;
    }
    return 0;
  }
  // Taken before the session forgets the project file. With the option off it is empty, which
  // clears the entry of an earlier run.
  const std::string lastProject = (options_.Flags & ofRestoreLastProject) ? ProjectInfo().ProjectFile : "";
  if (ProjectInfo().Modified) {
    const PromptButton answer =
        Prompter().YesNoCancel("Do you want to save changes to \"" + Q(ProjectInfo().ProjectFile) + "\"");
    if (answer == PromptButton::Cancel) return 2;
    if (answer == PromptButton::Yes) SaveProject();
  } else if (PageCount() > 0 && platform::FileExists(ProjectInfo().ProjectFile)) {
    // Nothing else has changed, so the tab index alone goes into the existing project file and no
    // question is asked.
    WriteProjectTabIndex(ProjectInfo().ProjectFile, ActivePageIndex());
  }
  debug_->ClearBreakpoints();
  while (PageCount() > 0) {
    SetActivePage(PageCount() - 1);
    if (CloseActivePage() != 0) break;
  }
  const int result = PageCount();
  if (result == 0) {
    Compiled = Programmed = false;
    // The name of the .dbg file is passed on before OnProjectClosed gives up the project data.
    debug_->ProjectClosing(ProjectInfo().DbgFile);
    session_->OnProjectClosed();
    emit events_->ProjectClosed();
    messages_->ClearMessages();
    platform::IniFile ini(SettingsFile());
    ini.WriteString("frmMain", "Last_Project", lastProject);
    ini.UpdateFile();
  }
  UpdateCaption();
  return result;
}

void TfrmMain::FillProjectWizard() {
  wizard_->SetProjectName(Q(ProjectInfo().ProjectName));
  // Without a project the wizard proposes the IDE's own folder.
  wizard_->SetFolder(ProjectInfo().ProjectFile.empty() ? Q(exeDir_) : Q(ProjectInfo().ProjectDir));
  wizard_->SetDescription(Q(ProjectInfo().Description));
  wizard_->SetDevices(devices_.Items());
  wizard_->SelectDevice(Q(ProjectInfo().DeviceName));
  wizard_->MainUnitExt = ".apas";
  wizard_->SetClockText(Q(WizardClockText(ProjectInfo().Clock)));
}

void TfrmMain::NewProject() {
  if (RefuseWhileBuilding()) return;
  // The wizard is filled before the project is closed, so the new one starts from the device,
  // clock and folder of the current project.
  FillProjectWizard();
  if (CloseProject() != 0) return;
  if (CloseAllPages() != 0 || PageCount() > 0) return;
  wizard_->SetNameEditable(true);
  // The old project is closed by now; cancelling the wizard leaves the window without a project.
  if (wizard_->exec() != QDialog::Accepted) return;
  const QString name = wizard_->ProjectName();
  const QString folder = wizard_->Folder();
  // A clock box without a number gives 0 here, as there is no earlier clock to keep.
  session_->OnProjectCreated(WizardAnswers(*wizard_, 0));
  recentDevices_.Add(S(wizard_->Device()));
  // The folder from the wizard is joined without a separator, so it has to end in one.
  const QString mainPath = folder + name + ".apas";
  OpenFile(mainPath);
  // For a new name, OpenFile has made a page without a file; this save creates the file on disk.
  // An existing file is not written at this point.
  if (!QFileInfo::exists(mainPath)) SaveActiveEditorAs(mainPath);
  if (IEditorPage* e = ActiveEditor()) {
    e->NewText(false);
    QString text = e->Text();
    // Replaces everything before the first line break with the heading, so a project called Blink
    // starts with "program Blink;" and the rest of the template stays. This relies on NewText
    // supplying at least one line break.
    text.replace(0, text.indexOf('\n'), "program " + name + ";");
    e->SetText(text);
    e->SetModified(true);
  }
  emit events_->ProjectOpened();
  // The page's file is part of the project, not a further open file.
  SaveProject();
  setup_->SelectIndex(wizard_->DeviceIndex());
  setup_->SetClockText(Q(SetupClockText(ProjectInfo().Clock)));
  recent_->AddProject(Q(ProjectInfo().ProjectFile));
  UpdateCaption();
}

void TfrmMain::EditProject() {
  if (RefuseWhileBuilding() || ProjectInfo().ProjectFile.empty()) return;
  FillProjectWizard();
  // An existing project keeps its name here; a new name goes through SaveProjectAs.
  wizard_->SetNameEditable(false);
  if (wizard_->exec() != QDialog::Accepted) return;
  recentDevices_.Add(S(wizard_->Device()));
  devices_.PutRecentOnTop(recentDevices_.Items());
  const QString device = wizard_->Device();
  RefreshDeviceLists();
  setup_->SelectDevice(device);
  // If the clock box holds no number, the project's present clock is kept, where NewProject falls
  // back to 0.
  session_->OnProjectEdited(WizardAnswers(*wizard_, ProjectInfo().Clock));
  setup_->SetClockText(Q(SetupClockText(ProjectInfo().Clock)));
}

void TfrmMain::SaveProjectAs() {
  if (RefuseWhileBuilding() || ProjectInfo().ProjectFile.empty()) return;
  QString target = Prompter().SaveFileName("Save Project As", Q(ProjectInfo().ProjectDir + ProjectInfo().ProjectName + ".app"),
                                            kProjectSaveFilter);
  if (target.isEmpty()) return;
  if (QFileInfo(target).suffix().isEmpty()) target += ".app";
  const QString oldMain = Q(ProjectInfo().ProjectDir + ProjectInfo().MainUnit);
  // The new main unit is named after the project: saving as "/work/Lamp.app" gives
  // "/work/Lamp.apas".
  const QString newMain = QFileInfo(target).absolutePath() + "/" + QFileInfo(target).completeBaseName() + ".apas";
  // Absolute paths are compared, so a relative spelling of the same file is recognised. Either
  // match is refused, because the copy would overwrite the project or the main unit it is made
  // from.
  if (SamePath(QFileInfo(target).absoluteFilePath(), QFileInfo(Q(ProjectInfo().ProjectFile)).absoluteFilePath()) ||
      SamePath(QFileInfo(newMain).absoluteFilePath(), QFileInfo(oldMain).absoluteFilePath())) {
    Prompter().Error("The project cannot be saved onto itself.");
    return;
  }
  if (QFileInfo::exists(newMain) && !Prompter().YesNo("File \"" + newMain + "\" already exists.\nDo you want to replace it?"))
    return;
  // The copy takes the main unit's current text, also when its page holds unsaved changes.
  // A main unit that is not open is copied byte for byte; one that cannot be read stops the
  // save rather than give the new project an empty main unit.
  QByteArray bytes;
  QString error;
  if (IEditorPage* e = FindEditorByPath(oldMain)) {
    bytes = e->Text().toUtf8();
  } else if (!platform::ReadFileBytes(oldMain, bytes, error)) {
    Prompter().Error(error);
    return;
  }
  // The main unit is written before the session is switched to the new project. Up to this point a
  // failure leaves the open project as it was.
  if (!platform::ReplaceFileBytes(newMain, bytes, error)) {
    Prompter().Message(PromptKind::Error, "Error saving file", "File \"" + newMain + "\" is not saved.\n" + error,
                       {PromptButton::Ok});
    return;
  }
  // From here on the project model describes the new files, and SaveProject writes to the target.
  session_->OnSaveAs(S(target), S(QFileInfo(newMain).fileName()));
  if (!SaveProject()) return;
  // Pages of the old project close without saving their changes into the old files: the
  // main unit's text went into the copy.
  if (IEditorPage* e = FindEditorByPath(oldMain)) e->SetModified(false);
  ProjectInfo().Modified = false;
  // Other modified pages still ask; a page kept open ends the command here, before the new project
  // is read.
  if (CloseAllPages() != 0) return;
  OpenProject(target);
}

// ---------------------------------------------------------------- build

int TfrmMain::BuildProject(bool buildAll) {
  // Returns 1 when a build is already running, 0 meaning success. Events are handled during a
  // build through the driver's Pump, so commands can arrive in the middle of it.
  if (Building()) return 1;
  // Build settings are handed over just before each build, so a change made since the last one
  // takes effect.
  driver_->PrepareOperands = PrepareOperands;
  driver_->InsertSourceLines = options_.InsertSourceLines;
  // The refused commands are disabled for the whole build; the update routine does not run.
  for (const char* n : {"actBuild", "actBuildAll", "actBuildAndProgram", "actStartDebugger", "actFileOpen",
                        "actOpenProject", "actNewProject", "actCloseProject", "actClose", "actCloseAll",
                        "actEditProject", "actSaveProjectAs", "actOptions", "actExit"})
    Action(n)->setEnabled(false);
  const int result = driver_->BuildProject(ProjectInfo(), buildAll);
  Compiled = driver_->Compiled;
  // A new build, successful or not, means that the chip no longer holds the latest result.
  Programmed = false;
  if (progress_->isVisible()) progress_->hide();
  UpdateActions();
  if (closeAfterBuild_) {
    closeAfterBuild_ = false;
    // The close is queued, so the command that started the build can first show its errors and
    // tell the debugger that the build has ended.
    QTimer::singleShot(0, this, &QWidget::close);
  }
  return result;
}

void TfrmMain::Build() {
  if (Building() || ProjectInfo().ProjectFile.empty()) return;
  // Read before the build, which may end a debugging session; BuildEnded is told what the state
  // was at the start.
  const bool wasDebugging = Debugging();
  const int r = BuildProject(false);
  SelectFirstError();
  debug_->BuildEnded(r, wasDebugging);
}

void TfrmMain::BuildAll() {
  if (Building() || ProjectInfo().ProjectFile.empty()) return;
  const int r = BuildProject(true);
  SelectFirstError();
  debug_->BuildEnded(r, false);
}

void TfrmMain::BuildAndProgram() {
  if (Building() || ProjectInfo().ProjectFile.empty()) return;
  const int r = BuildProject(false);
  // The programmer is started after a build without errors, and before the messages are looked
  // through.
  if (r == 0) RunProgrammer();
  SelectFirstError();
  debug_->BuildEnded(r, false);
}

// Goes down the list until a row decides. A row of kind 0 is selected and its place opened; a row
// of kind 3 met first scrolls to the end of the list instead. A row without a message ends the
// search.
void TfrmMain::SelectFirstError() {
  for (int row = 0; row < messages_->RowCount(); ++row) {
    const TErrorStructure* m = messages_->RowMessage(row);
    if (!m) return;
    if (m->Kind == 0) {
      messages_->SelectRow(row);
      OpenMessageRow(row);
      return;
    }
    if (m->Kind == 3) {
      messages_->ScrollToRow(messages_->RowCount() - 1);
      return;
    }
  }
}

void TfrmMain::OpenMessageRow(int row) {
  const TErrorStructure* m = messages_->RowMessage(row);
  if (!m || platform::Trim(m->FileName).empty()) return;
  // The project's search path has precedence; the name as given is tried second. When neither
  // finds a file, nothing is opened and no box appears.
  std::string path = ProjectInfo().FindInSearchPath(m->FileName);
  if (path.empty() && platform::FileExists(m->FileName)) path = m->FileName;
  if (path.empty()) return;
  // Copied before OpenFile, which can run code that clears the messages and so destroys what m
  // points to.
  const TSourcePos position = m->Position;
  OpenFile(Q(path));
  IEditorPage* e = ActiveEditor();
  // A position of 0 means the message names a file but no place in it; the file is shown and the
  // caret is left alone.
  if (!e || position == 0) return;
  const int line = PositionLine(position), column = PositionColumn(position);
  messages_->SetRowCaption(row, QString("%1:%2").arg(line).arg(column));
  e->GotoLineColumn(line, column);
  FocusActivePage();
  e->SetErrorLine(line);
}

// ---------------------------------------------------------------- tools

void TfrmMain::Launch(const TLaunch& launch, bool& started) {
  QString error;
  // An empty Launcher counts as a failed start, and the box then uses the general text, since
  // error is empty as well.
  started = Launcher && Launcher(launch, error);
  if (!started) Prompter().Error(error.isEmpty() ? "Cannot run \"" + Q(launch.Program) + "\"." : error);
}

void TfrmMain::RunProgrammer() {
  bool warned = false;
  // chipburn records its folder in its own per-user store, where its other keys live.
  const platform::Registry programmerStore(platform::kProgrammerStore);
  const std::string programmer = FindProgrammer(programmerStore, exeDir_, warned);
  // The warning does not end the command; the start is still tried with the name FindProgrammer
  // returned.
  if (warned) Prompter().Warning(kProgrammerNotFound);
  bool started = false;
  Launch(ProgrammerLaunch(programmer, ProjectInfo().HexFile, ProjectInfo().DeviceName), started);
  // Records that the programmer was started. Whether the chip was written is not known here.
  if (started) Programmed = true;
}

void TfrmMain::RunSiblingTool(const std::string& name) {
  bool started = false;
  Launch(SiblingToolLaunch(exeDir_, name), started);
}

void TfrmMain::RunUserTool(int index) {
  // An index outside the five tools or an entry without a program does nothing.
  if (index < 0 || index >= 5 || platform::Trim(options_.Tools[index].FileName).empty()) return;
  TToolContext c;
  c.ProjectFile = ProjectInfo().ProjectFile;
  c.DeviceName = ProjectInfo().DeviceName;
  c.Clock = ProjectInfo().Clock;
  // Without a page, HasEditor and the fields for file, caret and word keep their defaults; the
  // project's fields are filled in either case.
  if (IEditorPage* e = ActiveEditor()) {
    c.HasEditor = true;
    c.UnitFileName = S(e->FileName());
    c.Line = e->CaretLine();
    c.Column = e->CaretColumn();
    c.WordAtCursor = S(e->WordAtCursor());
  }
  bool started = false;
  Launch(UserToolLaunch(options_.Tools[index], c), started);
}

// ---------------------------------------------------------------- closing

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Coming back to the window looks whether the active page's file changed meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // The check waits until the activation has been handled, so anything it shows does not open in
    // the middle of the window change.
    QTimer::singleShot(0, this, [this] {
      Guarded([this] {
        if (IEditorPage* e = ActiveEditor()) e->CheckFileChanged();
      });
    });
    // Files may have come or gone meanwhile (".dbg", ".asm").
    CommandStatesChanged();
  }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (Building()) {
    // A close request cancels the build; the window closes when the build has ended.
    driver_->Cancelled.Cancel();
    // BuildProject reads this flag at its end and closes the window then. The present request is
    // refused.
    closeAfterBuild_ = true;
    event->ignore();
    return;
  }
  // The value stays 0 if CloseProject throws: the user sees the error box, and the window goes on
  // closing.
  int result = 0;
  Guarded([&] { result = CloseProject(); });
  if (result != 0) {
    event->ignore();
    return;
  }
  // Layout and settings are saved once the close is certain, while the docks and the progress
  // window still have their places.
  SaveDockLayout();
  SaveSettings();
  event->accept();
}
