/*
 * Shows a build's progress and turns Cancel, Esc and closing into a request on the shared cancel
 * flag. None of them hides the window. The code that runs the build calls ShowProgress and
 * QtPump::ProcessMessages, and the latter lets a click on Cancel be delivered while the build
 * holds the thread.
 */
#include "frmProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmProgress::TfrmProgress(platform::CancelFlag& cancel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      cancel_(cancel),
      label_(new QLabel("Initializing...", this)),
      bar_(new QProgressBar(this)),
      cancelButton_(new QPushButton("Cancel", this)) {
  setObjectName("frmProgress");
  setWindowTitle("Progress");
  label_->setObjectName("JvLabel1");
  bar_->setObjectName("JvXPProgressBar1");
  cancelButton_->setObjectName("JvXPButton1");
  bar_->setRange(0, 100);
  label_->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancelButton_);
  row->addStretch();
  layout->addLayout(row);
  connect(cancelButton_, &QPushButton::clicked, this, &TfrmProgress::CancelBuild);
}

void TfrmProgress::ShowProgress(const QString& text, int percent) {
  label_->setText(text);
  // Clamped because QProgressBar ignores a value outside its range: 130 shows as 100 instead of
  // leaving the old figure.
  bar_->setValue(std::clamp(percent, 0, 100));
}

QString TfrmProgress::Text() const { return label_->text(); }
int TfrmProgress::Percent() const { return bar_->value(); }

void TfrmProgress::CancelBuild() { cancel_.Cancel(); }

void TfrmProgress::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    CancelBuild();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing the window by other means cancels too; the build closes it when it ends.
void TfrmProgress::reject() { CancelBuild(); }

void QtPump::ProcessMessages() {
  ++calls_;
  // Returns when no event is pending or after about 50 ms, so a flood of events cannot hold up the
  // build for long.
  QApplication::processEvents(QEventLoop::AllEvents, 50);
}
