#include "dlgOptons.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "CodeTemplates.h"
#include "ColorScheme.h"
#include "OptionsAutoCompletePage.h"
#include "OptionsAutoCorrectPage.h"
#include "OptionsColorsPage.h"
#include "OptionsEditorPage.h"
#include "OptionsOutputPages.h"
#include "OptionsPageKit.h"
#include "OptionsSearchPathPage.h"
#include "OptionsStore.h"
#include "OptionsToolsPage.h"
#include "Paths.h"
#include "Prompter.h"
#include "SynHighlighterPas.h"
#include "ToolsFile.h"

using namespace options_kit;

namespace {

const char* const kPageCaptions[] = {"Editor", "Colors", "Alpha Blending", "AutoCorrect", "AutoComplete",
                                     "Tools", "Search Path", "Output"};

}  // namespace

// ---------------------------------------------------------------- creation

TfrmOptionsDlg::TfrmOptionsDlg(TOptionsStore& store, QWidget* parent)
    : QDialog(parent), store_(store), pas_(std::make_shared<TSynPasSyn>()), checks_(std::make_unique<TOptionChecks>()) {
  setObjectName("frmOptionsDlg");
  setWindowTitle("Preferences");

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setFixedWidth(150);
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  // Made in page order: the option boxes and the tab order follow it.
  EditorPage = new TOptionsEditorPage(*checks_, this);
  ColorsPage = new TOptionsColorsPage(store_, pas_, this);
  AlphaPage = new TOptionsAlphaPage(*checks_, OnAlpha, this);
  AutoCorrectPage = new TOptionsAutoCorrectPage(*checks_, this);
  AutoCompletePage = new TOptionsAutoCompletePage(*checks_, this);
  ToolsPage = new TOptionsToolsPage(store_, ToolAction, this);
  SearchPathPage = new TOptionsSearchPathPage(this);
  OutputPage = new TOptionsOutputPage(*checks_, this);
  const std::vector<QWidget*> pages = {EditorPage,      ColorsPage, AlphaPage,      AutoCorrectPage,
                                       AutoCompletePage, ToolsPage,  SearchPathPage, OutputPage};
  for (auto* page : std::initializer_list<std::function<void()>*>{&EditorPage->OnChanged, &ToolsPage->OnChanged,
                                                                   &SearchPathPage->OnChanged})
    *page = [this] { UpdateEnabled(); };
  EditorPage->OnEditorSettings = [this](const TEditorSettings& s) { ColorsPage->ShowEditorSettings(s); };
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i]->setObjectName(QString("Page%1").arg(kPageCaptions[i]).remove(' '));
    // F1 on these pages asks for the colours' help, wherever the key is handled.
    if (QString(kPageCaptions[i]) == "Colors" || QString(kPageCaptions[i]) == "AutoCorrect" ||
        QString(kPageCaptions[i]) == "AutoComplete")
      pages[i]->setProperty("HelpKeyword", "Colors");
    PageControl1->addWidget(pages[i]);
  }
  QTreeWidgetItem* project = nullptr;
  for (int i = 0; i < 8; ++i) {
    const QString caption = kPageCaptions[i];
    if (caption == "Search Path") {
      project = new QTreeWidgetItem(TreeView1, QStringList{"Project"});
      project->setData(0, Qt::UserRole, i);
      new QTreeWidgetItem(project, QStringList{caption});
      project->child(0)->setData(0, Qt::UserRole, i);
    } else {
      (new QTreeWidgetItem(TreeView1, QStringList{caption}))->setData(0, Qt::UserRole, i);
    }
  }
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) PageControl1->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
  });
  // The dialog's own keyword follows its page, for F1 on a control without one of its own.
  connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { setProperty("HelpKeyword", HelpKeyword()); });

  JvXPButton1 = new QPushButton("OK", this);
  JvXPButton1->setObjectName("JvXPButton1");
  JvXPButton1->setDefault(true);
  JvXPButton2 = new QPushButton("Cancel", this);
  JvXPButton2->setObjectName("JvXPButton2");
  JvXPButton3 = new QPushButton("A&pply", this);
  JvXPButton3->setObjectName("JvXPButton3");
  connect(JvXPButton1, &QPushButton::clicked, this, &QDialog::accept);
  connect(JvXPButton2, &QPushButton::clicked, this, &QDialog::reject);
  connect(JvXPButton3, &QPushButton::clicked, this, [this] { Apply(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(JvXPButton1);
  buttons->addWidget(JvXPButton2);
  buttons->addWidget(JvXPButton3);
  auto* body = new QHBoxLayout;
  body->addWidget(TreeView1);
  body->addWidget(PageControl1, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(body, 1);
  v->addLayout(buttons);

  // Creation: the stored state, the highlighter on both editors, the scheme scan, the
  // option bits, the tools.
  LoadControls(store_.Options);
  ColorsPage->TakeHighlighter();
  AutoCompletePage->TakeHighlighter(pas_);
  ColorsPage->ShowEditorSettings(EditorPage->EditorSettings());
  ColorsPage->ShowSample();
  ColorsPage->StartSchemeScan();
  flags_ = ComputeOptionFlags(Options());
  ToolsPage->ReadToolsIni();
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  UpdateEnabled();
  // Enter presses OK wherever the focus is: a button that keeps the focus after its own
  // dialog closed ("Open options dialog...", "Browse...") must not take over as the default.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != JvXPButton1) b->setAutoDefault(false);
  resize(760, 520);
}

TfrmOptionsDlg::~TfrmOptionsDlg() {
  // The scanners go first: none may report into a half-destroyed dialog.
  ColorsPage->StopSchemeScans();
  ColorsPage->SynEdit1->setLexer(nullptr);
  AutoCompletePage->SynEdit2->setLexer(nullptr);
  // The pages go after the dialog's own members: what they report while they go reaches
  // no one.
  EditorPage->OnChanged = nullptr;
  EditorPage->OnEditorSettings = nullptr;
  ToolsPage->OnChanged = nullptr;
  SearchPathPage->OnChanged = nullptr;
}

QCheckBox* TfrmOptionsDlg::Check(const QString& component) const { return checks_->Find(component); }

// ---------------------------------------------------------------- values

void TfrmOptionsDlg::LoadControls(const TIdeOptions& o) {
  EditorPage->Load(o);
  AutoCorrectPage->Load(o);
  ColorsPage->Load(o);
  for (QCheckBox* c : checks_->All()) {
    const QSignalBlocker b(c);
    c->setChecked(o.Checked(S(c->objectName())));
  }
  AutoCorrectPage->CorrectValuesListEditor->setEnabled(Check("CheckBox5")->isChecked());
  AlphaPage->Load(o);
  SetSearchPaths(o.SearchPaths);
}

TIdeOptions TfrmOptionsDlg::Options() const {
  TIdeOptions o;
  EditorPage->Store(o);
  AutoCorrectPage->Store(o);
  ColorsPage->Store(o);
  for (QCheckBox* c : checks_->All()) o.SetChecked(S(c->objectName()), c->isChecked());
  AlphaPage->Store(o);
  if (KeptSearchPaths) {
    o.SearchPaths = *KeptSearchPaths;
    return o;
  }
  for (const std::string& p : SearchPaths()) {
    bool standard = false;
    for (const std::string& s : StandardSearchPaths)
      if (platform::SameText(platform::IncludeTrailingSeparator(s), platform::IncludeTrailingSeparator(p))) standard = true;
    if (!standard) o.SearchPaths.push_back(p);
  }
  return o;
}

std::vector<TCodeTemplate> TfrmOptionsDlg::Templates() const { return AutoCompletePage->Templates(); }
std::vector<TTool> TfrmOptionsDlg::Tools() const { return ToolsPage->Tools(); }
std::vector<std::string> TfrmOptionsDlg::SearchPaths() const { return SearchPathPage->SearchPaths(); }
void TfrmOptionsDlg::SetTemplates(const std::vector<TCodeTemplate>& templates) { AutoCompletePage->SetTemplates(templates); }
void TfrmOptionsDlg::SetSearchPaths(const std::vector<std::string>& paths) { SearchPathPage->SetSearchPaths(paths); }
void TfrmOptionsDlg::UpdateAlphaNotes() { AlphaPage->UpdateAlphaNotes(IsDocked); }
QStringList TfrmOptionsDlg::SchemeNames() const { return ColorsPage->SchemeNames(); }
bool TfrmOptionsDlg::SchemeScanDone() const { return ColorsPage->SchemeScanDone(); }

void TfrmOptionsDlg::PrepareShow() {
  UpdateAlphaNotes();
  TreeView1->expandAll();
  AutoCompletePage->SelectFirst();
  ColorsPage->FillAttributes();
  ToolsPage->ReadToolsIni();
  UpdateEnabled();
}

void TfrmOptionsDlg::UpdateEnabled() {
  EditorPage->UpdateEnabled();
  ToolsPage->UpdateEnabled();
  SearchPathPage->UpdateEnabled();
}

// ---------------------------------------------------------------- apply

void TfrmOptionsDlg::Apply() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    ColorsPage->WriteScheme();
    WriteToolsFile(store_.UserFile("Tools.ini"), Tools());
    SaveCodeTemplates(store_.UserFile("AutoComplete.act"), Templates());  // a failure does not stop the apply
    const TIdeOptions o = Options();
    for (int i = 0; i < 3; ++i)
      if (OnAlpha) OnAlpha(static_cast<TAlphaWindow>(i), AlphaOpacity(o.AlphaEnabled(static_cast<TAlphaWindow>(i)), o.AlphaPosition[i]));
    flags_ = ComputeOptionFlags(o);
    SaveIdeOptions(store_.UserFile("options.ini"), o);
    applied_ = true;
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

void TfrmOptionsDlg::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Apply();
    } catch (const std::exception& e) {
      Prompter().Error(e.what());
    }
  }
  QDialog::done(result);
}

// ---------------------------------------------------------------- pages and help

void TfrmOptionsDlg::ShowPage(const QString& caption) {
  QTreeWidgetItemIterator it(TreeView1);
  for (; *it; ++it)
    if ((*it)->text(0) == caption) {
      TreeView1->setCurrentItem(*it);
      return;
    }
}

QString TfrmOptionsDlg::CurrentPage() const { return kPageCaptions[PageControl1->currentIndex()]; }

QString TfrmOptionsDlg::HelpKeyword() const {
  const QString page = CurrentPage();
  return page == "Colors" || page == "AutoCorrect" || page == "AutoComplete" ? "Colors" : QString();
}

void TfrmOptionsDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    if (OnHelp) OnHelp(HelpKeyword());
    return;
  }
  QDialog::keyPressEvent(event);
}

