#include "unHistory.h"

#include <algorithm>

#include <QAction>
#include <QTimer>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "OptionsStore.h"
#include "SynHighlighterAvrAsm.h"
#include "SynLexerAdapter.h"
#include "unAVRSimulator.h"

namespace {

// The scheme's highlighter of the scanner's language (the one a scheme load changes).
TSynCustomHighlighter* SchemeLike(const TSchemeHighlighters& scheme, const TSynCustomHighlighter& scanner) {
  for (const auto& h : scheme.All())
    if (h->GetLanguageName() == scanner.GetLanguageName()) return h.get();
  return nullptr;
}

}  // namespace

TfrmHistory::TfrmHistory(QWidget* parent, TSchemeHighlighters* scheme)
    : QWidget(parent), Scheme(scheme ? scheme : &IdeSchemeHighlighters()) {
  setObjectName("frmHistory");
  setWindowTitle("History");
  mHistory = new QsciScintilla(this);
  mHistory->setObjectName("mHistory");
  mHistory->setUtf8(false);
  Lexer_ = new TSynLexerAdapter(std::make_unique<TSynAvrAsmSyn>(), mHistory);
  QFont font = TSynLexerAdapter::EditorFont();  // Courier New when installed
  font.setPointSize(9);
  Lexer_->SetBaseFont(font);
  mHistory->setLexer(Lexer_);
  for (int m = 0; m < 5; ++m) mHistory->setMarginWidth(m, 0);  // no gutter
  mHistory->setWrapMode(QsciScintilla::WrapNone);
  // A sideways scroll bar only for lines wider than the window.
  mHistory->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1UL);
  mHistory->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  mHistory->setReadOnly(true);
  mHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction("Clear", mHistory);
  auto* copy = new QAction("Copy", mHistory);
  auto* all = new QAction("Select All", mHistory);
  connect(clear, &QAction::triggered, this, &TfrmHistory::Clear1Click);
  connect(copy, &QAction::triggered, mHistory, &QsciScintilla::copy);
  connect(all, &QAction::triggered, mHistory, [this] { mHistory->selectAll(); });
  mHistory->addActions({clear, copy, all});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mHistory);
  resize(420, 300);
  TakeScheme();
  // A scheme loaded or edited changes many attributes at once: take them once, afterwards.
  if (TSynCustomHighlighter* like = SchemeLike(*Scheme, Lexer_->Scanner()))
    SchemeHook = like->HookAttrChangeEvent([this] {
      if (SchemePending) return;
      SchemePending = true;
      QTimer::singleShot(0, this, [this] {
        SchemePending = false;
        TakeScheme();
      });
    });
}

TDebugViewCommand TfrmHistory::Command() const {
  return {"actHistory", "mnuDebugWindows", "&History", "", 3, Qt::RightDockWidgetArea};
}

TfrmHistory::~TfrmHistory() {
  if (TSynCustomHighlighter* like = SchemeLike(*Scheme, Lexer_->Scanner())) like->UnhookAttrChangeEvent(SchemeHook);
}

void TfrmHistory::TakeScheme() {
  if (const TSynCustomHighlighter* like = SchemeLike(*Scheme, Lexer_->Scanner())) Lexer_->TakeAttributes(*like);
}

void TfrmHistory::SetSimulator(TAVRSimulator* sim) {
  Sim = sim;
  if (Sim) Sim->SetHistoryEnabled(true);
  Refresh();
}

void TfrmHistory::Refresh() {
  std::string text;
  if (Sim)
    for (const std::string& l : Sim->HistoryLines()) {
      if (!text.empty()) text += '\n';
      text += l;
    }
  mHistory->setText(QString::fromStdString(text));
  // The newest line in view, from its start: the end of the text could scroll the window
  // sideways while it is still narrow.
  mHistory->SendScintilla(QsciScintilla::SCI_GOTOLINE, static_cast<unsigned long>(std::max(0, mHistory->lines() - 1)));
  mHistory->SendScintilla(QsciScintilla::SCI_SETXOFFSET, 0UL);
}

void TfrmHistory::Clear1Click() {
  if (Sim) Sim->ClearHistory();
  mHistory->clear();
}
