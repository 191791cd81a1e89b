#pragma once
// The splash window shown while the device units are scanned: borderless, 400 x 268,
// centred, on top; its label names the unit being read. It closes up to two seconds after
// the scan has ended.
#include <QWidget>

class QLabel;
class QTimer;

class TfrmSplash : public QWidget {
  Q_OBJECT
public:
  TfrmSplash();
  void SetText(const QString& text);
  QString Text() const;
  // The scan has ended: close at the next tick.
  void CloseSoon();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QLabel* label_;
  QTimer* timer_;
  bool done_ = false;
};
