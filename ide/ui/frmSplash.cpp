/*
 * Paints a splash window in code and closes it from a repeating timer once CloseSoon has been
 * called.
 */
#include "frmSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TfrmSplash::TfrmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel("Initializing...", this)),
      timer_(new QTimer(this)) {
  setObjectName("frmSplash");
  // The window deletes itself on closing, so it must be created with new and its pointer not used
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(400, 268);
  label_->setObjectName("Label1");
  label_->setAutoFillBackground(true);
  label_->setStyleSheet("background: white; padding: 2px;");
  label_->setGeometry(6, 28, 388, 22);
  // Example: on a 1920 x 1080 screen at the origin, (959, 539) - (199, 133) puts the corner at
  // (760, 406).
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  timer_->setInterval(2000);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Ticks before CloseSoon do nothing. A call 0.5 seconds after a tick closes the window about
    // 1.5 seconds later.
    if (done_) close();
  });
  timer_->start();
}

void TfrmSplash::SetText(const QString& text) { label_->setText(text); }
QString TfrmSplash::Text() const { return label_->text(); }
void TfrmSplash::CloseSoon() { done_ = true; }

void TfrmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(20, 60, 110));
  g.setColorAt(1, QColor(10, 25, 50));
  p.fillRect(rect(), g);
  p.setPen(Qt::white);
  QFont f = font();
  f.setPointSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 90, width(), 60), Qt::AlignCenter, "Kestrel");
  f.setPointSize(10);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(0, 150, width(), 30), Qt::AlignCenter, "Pascal for AVR microcontrollers");
}
