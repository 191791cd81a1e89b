/*
 * Runs a batch of builds through the main window, over the project files found under a folder or
 * over the device list for the current project. Start marks the shell and this window busy, then
 * either scans for files or goes straight to RunBatch. RunBatch hands the runner a set of hooks
 * for building, reading messages, logging and stopping. Both routes end in Done, which clears the
 * busy state and releases the scanner. Stop and attempts to close the window while busy set only
 * stop_, which the runner reads through its hook.
 */
#include "frmRecursiveBuild.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BatchBuild.h"
#include "FindFiles.h"
#include "Paths.h"
#include "Prompter.h"
#include "DeviceList.h"
#include "IdeShell.h"
#include "frmMessage.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

TfrmRecursiveBuild::TfrmRecursiveBuild(IIdeShell& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
  setObjectName("frmRecursiveBuild");
  setWindowTitle("Recursive Build");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  edit1_ = new QLineEdit("*.app", this);
  edit1_->setObjectName("Edit1");
  edit2_ = new QLineEdit("...", this);
  edit2_->setObjectName("Edit2");
  edit3_ = new QLineEdit(QDir::homePath() + "/recursive_build_log.txt", this);
  edit3_->setObjectName("Edit3");
  auto* pickFolder = new QToolButton(this);
  pickFolder->setText("...");
  connect(pickFolder, &QToolButton::clicked, this, [this] {
    const QString folder = Prompter().FolderName("Start Folder", edit2_->text());
    // An empty answer, as from a cancelled dialog, keeps the folder already entered.
    if (!folder.isEmpty()) edit2_->setText(QDir::toNativeSeparators(folder) + "/");
  });
  auto* pickLog = new QToolButton(this);
  pickLog->setText("...");
  connect(pickLog, &QToolButton::clicked, this, [this] {
    const QString file = Prompter().SaveFileName("Log File", edit3_->text(), "Text files (*.txt);;All files (*)");
    if (!file.isEmpty()) edit3_->setText(file);
  });
  grid->addWidget(new QLabel("Project file extension:", this), 0, 0);
  grid->addWidget(edit1_, 0, 1);
  grid->addWidget(new QLabel("Start Folder:", this), 1, 0);
  grid->addWidget(edit2_, 1, 1);
  grid->addWidget(pickFolder, 1, 2);
  grid->addWidget(new QLabel("Log File:", this), 2, 0);
  grid->addWidget(edit3_, 2, 1);
  grid->addWidget(pickLog, 2, 2);
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  check1_ = new QCheckBox("over chips", this);
  check1_->setObjectName("CheckBox1");
  button1_ = new QPushButton("Start", this);
  button1_->setObjectName("Button1");
  button2_ = new QPushButton("Stop", this);
  button2_->setObjectName("Button2");
  button2_->setEnabled(false);
  connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
  row->addWidget(check1_);
  row->addStretch();
  row->addWidget(button1_);
  row->addWidget(button2_);
  layout->addLayout(row);
  memo1_ = new QPlainTextEdit(this);
  memo1_->setObjectName("Memo1");
  memo1_->setReadOnly(true);
  layout->addWidget(memo1_, 1);
  auto* bar = new QStatusBar(this);
  bar->setSizeGripEnabled(false);
  status_ = new QLabel(this);
  bar->addWidget(status_);
  layout->addWidget(bar);
  resize(520, 400);
}

TfrmRecursiveBuild::~TfrmRecursiveBuild() = default;

QString TfrmRecursiveBuild::StatusText() const { return status_->text(); }

void TfrmRecursiveBuild::SetBusy(bool busy) {
  busy_ = busy;
  // Nothing starts a second batch or changes its inputs while one searches or builds.
  for (QWidget* w : std::initializer_list<QWidget*>{edit1_, edit2_, edit3_, check1_, button1_}) w->setEnabled(!busy);
  button2_->setEnabled(busy);
}

// The common end of a batch, also used when the start folder does not exist. It destroys the
// scanner, so it must not be called from inside one of the scanner's callbacks.
void TfrmRecursiveBuild::Done() {
  shell_.SetBatchBuilding(false);
  SetBusy(false);
  finder_.reset();
}

void TfrmRecursiveBuild::Button1Click() {
  // The method is public and can be called while the button is disabled, so the busy state is
  // checked here too.
  if (busy_) return;
  shell_.SetBatchBuilding(true);
  // A stop request left from an earlier batch would otherwise end this one.
  stop_ = false;
  SetBusy(true);
  // The device run works on the project already open and needs no file search. RunBatch reads the
  // box again and gets the same answer from the user's side, because SetBusy has disabled it.
  if (check1_->isChecked()) {
    RunBatch();
    return;
  }
  projects_.clear();
  memo1_->clear();
  const std::string folder = S(edit2_->text());
  if (!platform::DirectoryExists(folder)) {
    Done();
    return;
  }
  memo1_->appendPlainText("Searching for files...");
  // The scanner receives a way to postpone a call: each one goes through a zero timer and runs
  // from the event loop, so the window can repaint and take clicks between steps. With this window
  // as context, a call still waiting is dropped if the window is destroyed.
  finder_ = std::make_unique<TFindFiles>([this](std::function<void()> call) {
    QTimer::singleShot(0, this, std::move(call));
  });
  finder_->FileTypes = S(edit1_->text());
  finder_->SearchFolder = folder;
  // The paths are collected first, and building starts after the scan has finished.
  finder_->FileFound = [this](const std::string& file) { projects_.push_back(file); };
  finder_->Finished = [this](TFindFiles*) {
    memo1_->appendPlainText("Processing...");
    // The scanner is released outside its own call.
    QTimer::singleShot(0, this, [this] { RunBatch(); });
  };
  finder_->StartScan();
}

// Only leaves a request; a running build is not interrupted here. The runner sees the flag when it
// next calls StopRequested.
void TfrmRecursiveBuild::Button2Click() { stop_ = true; }

void TfrmRecursiveBuild::RunBatch() {
  TBatchHooks hooks;
  hooks.BuildProject = [this](const std::string& path) {
    // BuildProject takes no path, so the file is opened in the shell first and the build follows.
    shell_.OpenFile(Q(path));
    return shell_.BuildProject(false);
  };
  hooks.FileExists = [](const std::string& path) { return platform::FileExists(path); };
  hooks.MessageRows = [this] {
    std::vector<std::string> rows;
    TfrmMessage* m = shell_.Messages();
    // The columns are joined with blanks and the ends trimmed: "0:0", "", "Done", "" gives "0:0
    // Done", with two blanks for the empty column.
    for (int i = 0; i < m->RowCount(); ++i) rows.push_back(S(m->RowTexts(i).join(" ").trimmed()));
    return rows;
  };
  hooks.Memo = [this](const std::string& line) { memo1_->appendPlainText(Q(line)); };
  hooks.Status = [this](const std::string& text) { status_->setText(Q(text)); };
  hooks.StopRequested = [this] { return stop_; };
  std::string error;
  bool ok = true;
  // An exception must not skip Done below, or the window would stay busy and refuse to close.
  try {
    if (check1_->isChecked()) {
      // The project gets its own device and modified state back afterwards.
      TProjectInfo& project = shell_.ProjectInfo();
      const std::string device = project.DeviceName;
      const bool modified = project.Modified;
      // Changes the device of the open project for one build; the values saved above are put back
      // after the run.
      hooks.BuildForDevice = [this](const std::string& name) {
        shell_.ProjectInfo().SetDevice(name);
        return shell_.BuildProject(false);
      };
      ok = RunBatchOverDevices(shell_.DeviceList().Items(), S(edit3_->text()), hooks, error);
      project.SetDevice(device);
      // Set after SetDevice, so the flag ends as it was before the batch whatever the device
      // changes did to it.
      project.Modified = modified;
    } else {
      ok = RunBatchOverProjects(projects_, S(edit3_->text()), hooks, error);
    }
  } catch (...) {
    ok = false;
    // A reason the runner has already written is kept; the general text fills in when there is
    // none.
    if (error.empty()) error = "The batch build stopped on an unexpected error.";
  }
  // The busy state ends before the message box opens, so the window is usable again once the box
  // is answered.
  Done();
  if (!ok) Prompter().Error(Q(error));
}

void TfrmRecursiveBuild::reject() {
  // The window stays while a batch runs; Stop ends it after the running build.
  if (busy_) {
    stop_ = true;
    return;
  }
  QDialog::reject();
}

void TfrmRecursiveBuild::closeEvent(QCloseEvent* e) {
  if (busy_) {
    stop_ = true;
    // Ignoring the event keeps the window open; the user closes it again after the batch has
    // ended.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
