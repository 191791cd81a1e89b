/*
 * Shows the 32 registers as a grid of boxes and writes a typed value to the simulator as soon as
 * the text changes. UpdateRegisters carries the state from the simulator through Model into the
 * boxes; BoxEdited goes the other way, with its write enclosed by the two callbacks that
 * JoinSession ties to the host. Without a simulator neither does anything.
 */
#include "unEditRegisters.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "unAVRSimulator.h"
#include "unDebugger.h"

TfrmEditRegisters::TfrmEditRegisters(QWidget* parent) : QWidget(parent) {
  setObjectName("frmEditRegisters");
  setWindowTitle("Edit Registers");
  auto* grid = new QGridLayout(this);
  grid->setSpacing(2);
  QFont bold("Courier New", 9);
  bold.setBold(true);
  for (int r = 0; r < 32; ++r) {
    // Labels stand one grid row above their boxes: R20 has its label in row 2 and its box in row
    // 3, both in column 4.
    const int row = r < 16 ? 1 : 3, col = r % 16;
    auto* label = new QLabel(QString("R%1").arg(r), this);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, row - 1, col);
    auto* box = new QLineEdit(this);
    box->setObjectName(QString("Edit%1").arg(r + 1));
    box->setMaxLength(3);
    box->setFont(bold);
    box->setFrame(false);
    box->setFixedWidth(34);
    // textEdited comes from the user's typing and not from setText, so UpdateRegisters can fill
    // the boxes without writing back to the simulator.
    connect(box, &QLineEdit::textEdited, this, [this, r](const QString& t) { BoxEdited(r, t); });
    // A click into a box selects its whole text.
    connect(box, &QLineEdit::cursorPositionChanged, this, [box](int, int) {
      // The mouse test leaves cursor moves by keyboard alone. The selection waits for the event
      // loop, since the click still being handled would undo it.
      if (box->hasFocus() && !box->hasSelectedText() && QApplication::mouseButtons() != Qt::NoButton)
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
    });
    grid->addWidget(box, row, col);
    Boxes[size_t(r)] = box;
  }
  SRLabel = new QLabel(this);
  SRLabel->setObjectName("SRLabel");
  SRLabel->setFont(bold);
  SRLabel->setAutoFillBackground(true);
  QPalette pal = SRLabel->palette();
  pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  SRLabel->setPalette(pal);
  grid->addWidget(SRLabel, 4, 0, 1, 16);
}

TDebugViewCommand TfrmEditRegisters::Command() const {
  return {"actEditRegisters", "mnuDebugWindows", "&Edit Registers", "Shift+F6", 5, Qt::BottomDockWidgetArea};
}

void TfrmEditRegisters::JoinSession(IDebugViewHost& host) {
  OnBeginEdit = [this, &host] { host.BeginEdit(*this); };
  OnEndEdit = [this, &host] { host.EndEdit(*this); };
}

void TfrmEditRegisters::AttachSimulator(TAVRSimulator* sim) { SetSimulator(sim); }

void TfrmEditRegisters::UpdateRegisters() {
  if (!Sim) return;
  Model.Update(*Sim);
  for (int r = 0; r < 32; ++r) {
    QLineEdit* box = Boxes[size_t(r)];
    QPalette pal = box->palette();
    // Unmarked registers get the normal colour back, which removes the red of an earlier update.
    pal.setColor(QPalette::Text, TRegisterModel::Marked(*Sim, r) ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    box->setPalette(pal);
    box->setText(QString::fromStdString(Model.Text(r)));
  }
  SRLabel->setText(QString::fromStdString(TRegisterModel::StatusText(*Sim)));
}

void TfrmEditRegisters::BoxEdited(int r, const QString& text) {
  if (!Sim || !Model.Updating()) return;
  if (OnBeginEdit) OnBeginEdit();
  Model.Edit(*Sim, r, text.toStdString());
  if (OnEndEdit) OnEndEdit();
  // The typed box is not rewritten here, as setText would move the cursor to its end.
  SRLabel->setText(QString::fromStdString(TRegisterModel::StatusText(*Sim)));
}
