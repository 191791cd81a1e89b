#include "unHistory.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "unAVRSimulator.h"

TfrmHistory::TfrmHistory(QWidget* parent) : QWidget(parent) {
  setObjectName("frmHistory");
  setWindowTitle("History");
  mHistory = new QPlainTextEdit(this);
  mHistory->setObjectName("mHistory");
  mHistory->setReadOnly(true);
  mHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  mHistory->setFont(QFont("Courier New", 9));
  mHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction("Clear", mHistory);
  auto* copy = new QAction("Copy", mHistory);
  auto* all = new QAction("Select All", mHistory);
  connect(clear, &QAction::triggered, this, &TfrmHistory::Clear1Click);
  connect(copy, &QAction::triggered, mHistory, &QPlainTextEdit::copy);
  connect(all, &QAction::triggered, mHistory, &QPlainTextEdit::selectAll);
  mHistory->addActions({clear, copy, all});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mHistory);
  resize(420, 300);
}

void TfrmHistory::SetSimulator(TAVRSimulator* sim) {
  Sim = sim;
  if (Sim) Sim->SetHistoryEnabled(true);
  Refresh();
}

void TfrmHistory::Refresh() {
  QStringList lines;
  if (Sim)
    for (const std::string& l : Sim->HistoryLines()) lines << QString::fromStdString(l);
  mHistory->setPlainText(lines.join('\n'));
  mHistory->moveCursor(QTextCursor::End);
}

void TfrmHistory::Clear1Click() {
  if (Sim) Sim->ClearHistory();
  mHistory->clear();
}
