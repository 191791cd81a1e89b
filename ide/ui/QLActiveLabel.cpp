/*
 * Makes a label act as a link: a left button released inside it emits clicked() and then, if the
 * label is active, opens its address. OpenAddress checks the scheme before the installed opener or
 * the desktop service gets the address, and its false result ends in an error box.
 */
#include "QLActiveLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "Prompter.h"

namespace {
// The static is built on first use, so SetOpener can be called at any time; while it is empty, the
// desktop service opens addresses.
TQLActiveLabel::Opener& CurrentOpener() {
  static TQLActiveLabel::Opener opener;
  return opener;
}
}  // namespace

TQLActiveLabel::TQLActiveLabel(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  setPalette(p);
  setCursor(Qt::PointingHandCursor);
}

void TQLActiveLabel::SetAddress(const QString& address) {
  address_ = address;
  update();
}

void TQLActiveLabel::SetOpener(Opener opener) { CurrentOpener() = std::move(opener); }

bool TQLActiveLabel::OpenAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) return false;
  if (CurrentOpener()) return CurrentOpener()(address);
  return QDesktopServices::openUrl(url);
}

void TQLActiveLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // A press dragged off the label before the release does not count as a click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Click();
}

void TQLActiveLabel::Click() {
  emit clicked();
  if (!active_) return;
  if (address_.isEmpty()) {
    Prompter().Info("Polje  \"Address\" nije odredjeno!");
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = OpenAddress(address_);
  QApplication::restoreOverrideCursor();
  if (!ok) Prompter().Error("Naredba " + address_ + " nije poznata. Kod greske: 0");
}
