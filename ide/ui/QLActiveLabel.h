#pragma once
// A label that opens its address (a web page or a mail link) when clicked.
#include <QLabel>
#include <functional>

class TQLActiveLabel : public QLabel {
  Q_OBJECT
public:
  explicit TQLActiveLabel(QWidget* parent = nullptr);
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  const QString& Address() const { return address_; }
  void SetAddress(const QString& address);

  // How addresses are opened (QDesktopServices by default; tests replace it). Only http,
  // https and mailto addresses are handed on: an address comes from settings, and must not
  // be able to start a program.
  using Opener = std::function<bool(const QString&)>;
  static void SetOpener(Opener opener);
  static bool OpenAddress(const QString& address);

signals:
  void clicked();

protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void Click();

private:
  bool active_ = true;
  QString address_;
};
