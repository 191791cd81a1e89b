/*
 * Looks for a text in the project's files, the open files or a folder tree and lists the hits in a
 * docked window. Search takes its options from the dialog, clears the old rows, passes hits to
 * TfrmFind::AddHit as they come, then shows the results and updates the histories. Events run in
 * the middle of a search, so searching_ blocks a second one and cancel_ carries the wish to stop
 * from Cancel, hiding or destruction. JoinSearchWindows creates both windows and supplies the
 * callbacks through which the dialog learns about the project and the pages.
 */
#include "FindText.h"

#include <QMainWindow>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QPointer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "EditorPage.h"
#include "IdeOptions.h"
#include "Paths.h"
#include "Prompter.h"
#include "dlgSearchText.h"
#include "frmMessage.h"
#include "IdeShell.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

class TEventPump final : public platform::IPump {
public:
  // Clicks, keys and repaints are handled inside this call, so whatever the user can do may happen
  // in the middle of a search.
  void ProcessMessages() override { QApplication::processEvents(); }
};

QComboBox* HistoryBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  // Pressing Enter doesn't add the typed text as an item; the list changes only through the stored
  // settings and PutOnTop.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(10);
  box->setMinimumWidth(280);
  return box;
}

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> out;
  for (int i = 0; i < box->count(); ++i) out.push_back(S(box->itemText(i)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- results

TfrmFind::TfrmFind(QWidget* parent) : QWidget(parent) {
  setObjectName("frmFind");
  setWindowTitle("Find");
  SearchResults = new QTreeWidget(this);
  SearchResults->setObjectName("SearchResults");
  SearchResults->setHeaderLabels({"Line/Column", "File Name", "Text"});
  SearchResults->setRootIsDecorated(false);
  SearchResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  SearchResults->setColumnWidth(0, 100);
  SearchResults->setColumnWidth(1, 300);
  SearchResults->setColumnWidth(2, 300);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(SearchResults);
}

void TfrmFind::Clear() { SearchResults->clear(); }

void TfrmFind::AddHit(const TFindHit& hit) {
  new QTreeWidgetItem(SearchResults, QStringList{QString("%1/%2").arg(hit.Line).arg(hit.Column), Q(hit.File), QString()});
}

int TfrmFind::RowCount() const { return SearchResults->topLevelItemCount(); }

QString TfrmFind::RowText(int row, int column) const {
  QTreeWidgetItem* item = SearchResults->topLevelItem(row);
  // A row outside the list has no item and gives an empty text.
  return item ? item->text(column) : QString();
}

// ---------------------------------------------------------------- find in files

TFindTextFrm::TFindTextFrm(TfrmFind* results, const std::string& settingsFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog), results_(results), settingsFile_(settingsFile) {
  setObjectName("FindTextFrm");
  setWindowTitle("Find Text");
  setModal(false);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  tabs->addTab(page, "Find In Files");

  QLCombo2 = HistoryBox(page, "QLCombo2");
  QLCombo6 = HistoryBox(page, "QLCombo6");
  QLCombo3 = HistoryBox(page, "QLCombo3");
  auto* form = new QFormLayout;
  auto* tl = new QLabel("&Text to find:", page);
  tl->setBuddy(QLCombo2);
  form->addRow(tl, QLCombo2);
  auto* ml = new QLabel("Files mask:", page);
  ml->setBuddy(QLCombo6);
  form->addRow(ml, QLCombo6);
  CheckBox2 = new QCheckBox("&Case sensitive", page);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox4 = new QCheckBox("&Whole words", page);
  CheckBox4->setObjectName("CheckBox4");
  auto* where = new QGroupBox("Where", page);
  where->setObjectName("RadioGroup4");
  auto* wv = new QVBoxLayout(where);
  const char* items[3] = {"Search all files in &project", "Search all &opened files", "Search in &directories"};
  for (int i = 0; i < 3; ++i) {
    RadioGroup4[i] = new QRadioButton(items[i], where);
    RadioGroup4[i]->setObjectName(QString("RadioGroup4_%1").arg(i));
    wv->addWidget(RadioGroup4[i]);
    // Changing the choice fires this twice, for the button going off and the one going on; the
    // rule only reads the current state, so that does no harm. No button may be checked before
    // Button4 and CheckBox5 exist, since the rule uses both.
    connect(RadioGroup4[i], &QRadioButton::toggled, this, [this] { ApplyWhereRule(); });
  }
  auto* dirs = new QGroupBox("Search directory options", page);
  auto* dg = new QGridLayout(dirs);
  auto* pl = new QLabel("Pat&h:", dirs);
  pl->setBuddy(QLCombo3);
  Button4 = new QPushButton("...", dirs);
  Button4->setObjectName("Button4");
  Button4->setFixedWidth(32);
  CheckBox5 = new QCheckBox("Include &subdirectories", dirs);
  CheckBox5->setObjectName("CheckBox5");
  dg->addWidget(pl, 0, 0);
  dg->addWidget(QLCombo3, 0, 1);
  dg->addWidget(Button4, 0, 2);
  dg->addWidget(CheckBox5, 1, 1, 1, 2);
  auto* opts = new QHBoxLayout;
  opts->addWidget(CheckBox2);
  opts->addWidget(CheckBox4);
  opts->addStretch();
  auto* pv = new QVBoxLayout(page);
  pv->addLayout(form);
  pv->addLayout(opts);
  pv->addWidget(where);
  pv->addWidget(dirs);
  pv->addStretch();

  Progress = new QLabel(this);
  Progress->setObjectName("Progress");
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton("&Help", this);
  Button3->setObjectName("Button3");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Progress, 1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  auto* v = new QVBoxLayout(this);
  v->addWidget(tabs);
  v->addLayout(buttons);

  connect(QLCombo2, &QComboBox::editTextChanged, this,
          [this](const QString& t) { Button1->setEnabled(!t.isEmpty() && !searching_); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    try {
      Search();
    } catch (const std::exception& e) {
      Prompter().Error(e.what());
    }
  });
  connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
  connect(Button4, &QPushButton::clicked, this, [this] {
    const QString folder = Prompter().FolderName("Browse for folder", QLCombo3->currentText());
    // Only the edit text changes; the folder enters the history once a search has run with it.
    if (!folder.isEmpty()) QLCombo3->setEditText(Q(platform::IncludeTrailingSeparator(S(folder))));
  });

  // The stored histories and settings.
  const TFindFilesSettings s = ReadFindFilesSettings(settingsFile_);
  // The first stored item becomes the current text; with no items, -1 selects nothing and the box
  // starts empty.
  auto fill = [](QComboBox* box, const std::vector<std::string>& items) {
    for (const std::string& i : items) box->addItem(Q(i));
    box->setCurrentIndex(items.empty() ? -1 : 0);
  };
  fill(QLCombo2, s.Texts);
  fill(QLCombo3, s.Folders);
  fill(QLCombo6, s.Masks);
  CheckBox2->setChecked(s.CaseSensitive);
  CheckBox4->setChecked(s.WholeWords);
  // The stored value is used as an index, so it has to be 0, 1 or 2.
  RadioGroup4[s.Where]->setChecked(true);
  CheckBox5->setChecked(s.Subdirectories);
  ApplyWhereRule();
  Button1->setEnabled(!QLCombo2->currentText().isEmpty());
}

TFindTextFrm::~TFindTextFrm() {
  cancel_.Cancel();
  // The settings are read from the child widgets, which still exist here: QWidget's own destructor
  // deletes them after this body.
  WriteFindFilesSettings(settingsFile_, Settings());
}

// The histories are the items of the lists, so a text typed but never searched for isn't stored.
TFindFilesSettings TFindTextFrm::Settings() const {
  TFindFilesSettings s;
  s.Texts = Items(QLCombo2);
  s.Folders = Items(QLCombo3);
  s.Masks = Items(QLCombo6);
  s.CaseSensitive = CheckBox2->isChecked();
  s.WholeWords = CheckBox4->isChecked();
  s.Where = Where();
  s.Subdirectories = CheckBox5->isChecked();
  return s;
}

int TFindTextFrm::Where() const {
  for (int i = 0; i < 3; ++i)
    if (RadioGroup4[i]->isChecked()) return i;
  return 0;
}

void TFindTextFrm::ApplyWhereRule() {
  const bool dirs = RadioGroup4[2]->isChecked();
  // Path, mask, browse button and subdirectories count only for a folder search, and stay locked
  // while a search runs.
  for (QWidget* w : std::initializer_list<QWidget*>{QLCombo3, QLCombo6, Button4, CheckBox5}) w->setEnabled(dirs && !searching_);
}

void TFindTextFrm::ShowWindow() {
  // Without a BuildEnabled callback the build counts as available.
  const bool build = !BuildEnabled || BuildEnabled();
  RadioGroup4[0]->parentWidget()->setEnabled(build);
  // Each showing sets the choice anew, in place of the last or stored one: the project's files if
  // a build is possible, else directories. In the second case the whole group is disabled, so the
  // choice can't be changed.
  RadioGroup4[build ? 0 : 2]->setChecked(true);
  ApplyWhereRule();
  show();
  raise();
  activateWindow();
  QLCombo2->setFocus();
}

void TFindTextFrm::SetBusy(bool busy) {
  // Set first, because ApplyWhereRule reads it.
  searching_ = busy;
  ApplyWhereRule();
  Button1->setEnabled(!busy && !QLCombo2->currentText().isEmpty());
}

// This only sets the flag; a running search ends when it next checks it, between files in the loop
// over listed files.
void TFindTextFrm::Cancel() { cancel_.Cancel(); }

void TFindTextFrm::hideEvent(QHideEvent* event) {
  // Covers the ways to hide the window that don't pass through the Cancel button.
  cancel_.Cancel();
  QDialog::hideEvent(event);
}

void TFindTextFrm::reject() {
  cancel_.Cancel();
  QDialog::reject();
}

void TFindTextFrm::PutOnTop(QComboBox* box, const QString& text) {
  std::vector<std::string> items = Items(box);
  AddToHistory(items, S(text));
  // Clearing and refilling change the edit text, and each change would switch the OK button. The
  // text set at the end is the caller's, so nothing is missed by staying silent.
  const QSignalBlocker b(box);
  box->clear();
  for (const std::string& i : items) box->addItem(Q(i));
  box->setEditText(text);
}

void TFindTextFrm::Search() {
  // Events handled during a search could start another one, which would clear the rows and reset
  // the cancel flag of the first.
  if (searching_) return;
  // Copied before events run, so editing the boxes during the search doesn't change what is being
  // looked for.
  const TFindTextOptions options{S(QLCombo2->currentText()), CheckBox2->isChecked(), CheckBox4->isChecked()};
  if (options.Text.empty()) return;
  results_->Clear();
  // Hiding the window sets the flag even when no search runs, so without this reset the next
  // search would stop at its first check.
  cancel_.Reset();
  searched_ = 0;
  std::string error;
  TEventPump pump;
  auto progress = [this](int n) {
    searched_ = n;
    Progress->setText(QString("Files searched: %1").arg(n));
  };
  SetBusy(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QPointer<TFindTextFrm> self(this);
  if (Where() == 2) {
    const TFolderSearch where{S(QLCombo3->currentText()), S(QLCombo6->currentText()), CheckBox5->isChecked()};
    SearchFolderFiles(where, options, [this](const TFindHit& h) { results_->AddHit(h); }, progress, &pump, &cancel_, error);
  } else {
    int n = 0;
    // The list is fetched once, so pages opened or closed during the search don't disturb the
    // loop. Without a FilesOf callback it is empty.
    for (const std::string& file : FilesOf ? FilesOf(Where()) : std::vector<std::string>()) {
      if (!platform::FileExists(file)) continue;
      TFindHit hit;
      bool found = false;
      // A failed file ends the loop; its message waits in `error` until the window is usable
      // again.
      if (!SearchFile(file, options, hit, found, error)) break;
      if (found) results_->AddHit(hit);
      // Files without a hit count too: 3 files searched with 1 hit give "Files searched: 3".
      // Events run after this, so the label can be repainted with the new number.
      progress(++n);
      if (platform::PumpAndCheckCancel(&pump, &cancel_)) break;
    }
  }
  // The wait cursor belongs to the application, not to this window, so it is taken back before the
  // test that may return early.
  QApplication::restoreOverrideCursor();
  if (!self) return;  // the window went away while events ran
  SetBusy(false);
  const bool cancelled = cancel_.Cancelled();
  Progress->setText(QString(cancelled ? "Stopped after %1 files." : "Files searched: %1").arg(searched_));
  if (!error.empty()) Prompter().Error(Q(error));
  // Also reached after a cancel or an error, so the hits found until then are shown.
  if (ShowResults) ShowResults();
  PutOnTop(QLCombo2, QLCombo2->currentText());
  // An empty folder or mask isn't remembered. Filled ones move up even after a project search,
  // which doesn't use them.
  if (!QLCombo3->currentText().isEmpty()) PutOnTop(QLCombo3, QLCombo3->currentText());
  if (!QLCombo6->currentText().isEmpty()) PutOnTop(QLCombo6, QLCombo6->currentText());
}

// ---------------------------------------------------------------- joining

void JoinSearchWindows(IIdeShell& shell) {
  InstallSearchDialogs();
  auto* results = new TfrmFind(&shell.Window());
  // Hidden until a search fills it; it shares the bottom area with the messages as a tab.
  QDockWidget* dock = shell.AddDockWindow(results, Qt::BottomDockWidgetArea);
  if (shell.Messages() && shell.Messages()->parentWidget())
    if (auto* messages = qobject_cast<QDockWidget*>(shell.Messages()->parentWidget())) shell.Window().tabifyDockWidget(messages, dock);
  dock->hide();
  // The main window owns the dialog, so the settings are written when that window is destroyed.
  auto* find = new TFindTextFrm(results, UserSettingsFile("findfiles.ini"), &shell.Window());
  find->BuildEnabled = [&shell] {
    QAction* build = shell.Action("actBuild");
    // Asked at each showing, so the answer follows the current state; a missing action counts as
    // not available.
    return build && build->isEnabled();
  };
  find->FilesOf = [&shell](int where) {
    std::vector<std::string> out;
    TProjectInfo& project = shell.ProjectInfo();
    if (where == 0) {
      // Project files are listed by name and resolved on the search path.
      for (const std::string& f : project.ProjectFiles) out.push_back(project.FindInSearchPath(f));
    } else {
      // An open page's own file (a page's caption could name a file of the same name
      // elsewhere on the search path).
      for (int i = 0; i < shell.PageCount(); ++i)
        if (IEditorPage* page = shell.Page(i); page && !page->FileName().isEmpty()) out.push_back(S(page->FileName()));
    }
    return out;
  };
  find->ShowResults = [dock] {
    if (dock) {
      dock->show();
      // The dock may share its place with the messages as a tab; showing it alone could leave it
      // behind them.
      dock->raise();
    }
  };
  shell.SetActionHandler("actFindInFiles", [find] { find->ShowWindow(); });
}
