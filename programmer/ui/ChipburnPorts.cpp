#include "ChipburnPorts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <cstdio>

#include "BufferViews.h"

namespace chipburn {

namespace {
QString BoxText(const std::string& text) {
  QString t = QString::fromLocal8Bit(text.c_str());
  t.replace("\r\n", "\n");
  return t;
}

const char* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return "error";
    case BoxIcon::Warning: return "warning";
    case BoxIcon::Information: return "information";
    default: return "none";
  }
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                                            BoxButtons buttons, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
  box->setText(BoxText(text));
  box->setIcon(icon == BoxIcon::Error         ? QMessageBox::Critical
               : icon == BoxIcon::Warning     ? QMessageBox::Warning
               : icon == BoxIcon::Information ? QMessageBox::Information
                                              : QMessageBox::NoIcon);
  if (buttons == BoxButtons::YesNo) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
  }
  return box;
}

BoxResult QtUi::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) {
  BoxResult r = buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Ok;
  if (scripted) {
    if (buttons == BoxButtons::YesNo && !answers.empty()) {
      r = answers.front() == BoxResult::Yes ? BoxResult::Yes : BoxResult::No;
      answers.pop_front();
    }
    if (print) {
      std::printf("BOX %s | %s | %s | %s\n", IconName(icon), caption.c_str(), EscapeControls(text).c_str(),
                  r == BoxResult::Yes ? "Yes" : r == BoxResult::No ? "No" : "Ok");
      std::fflush(stdout);
    }
  } else {
    // A box waits in an event loop of its own, where timers and deferred deletes go on: its
    // parent must outlive it. That is the modal dialog it is asked from (whose wait lies
    // beneath the box's) or the main window, never the active window as such. A guard keeps
    // even a parent that went against this rule from freeing the box twice: the box then
    // answers as if cancelled.
    QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent.data();
    const QPointer<QMessageBox> box = MakeMessageBox(text, caption, icon, buttons, owner).release();
    const int pressed = box->exec();
    if (box && buttons == BoxButtons::YesNo) r = pressed == QMessageBox::Yes ? BoxResult::Yes : BoxResult::No;
    delete box.data();
  }
  log.push_back({text, caption, icon, buttons, r});
  return r;
}

std::vector<std::string> QtUi::Texts() const {
  std::vector<std::string> t;
  for (const Box& b : log) t.push_back(b.text);
  return t;
}

void QtUi::SetAnswers(const std::string& list) {
  answers.clear();
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(at, comma - at);
    for (char& c : item) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (item == "yes" || item == "y") answers.push_back(BoxResult::Yes);
    else if (item == "no" || item == "n") answers.push_back(BoxResult::No);
    at = comma + 1;
  }
}

void QtProgress::SetRange(long minimum, long maximum) {
  if (!gauge_) return;
  // QProgressBar holds ints; the HEX readers and block transfers stay far below that.
  gauge_->setRange(int(minimum), int(std::max(minimum, maximum)));
}

void QtProgress::SetPosition(long position) {
  if (!gauge_) return;
  gauge_->setValue(int(ClampToRange(position, gauge_->minimum(), gauge_->maximum())));
}

void QtProgress::SetVisible(bool visible) {
  if (gauge_) gauge_->setVisible(visible);
  if (label_) label_->setVisible(visible);
}

void QtStatus::SetPanel(StatusBar bar, int index, const std::string& text) {
  if (!panel) return;
  if (QLabel* l = panel(bar, index)) l->setText(QString::fromLocal8Bit(text.c_str()));
}

void QtPump::ProcessMessages() {
  if (beforeEvents) beforeEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPoster::Post(int message) {
  if (!receiver) return;
  if (beforePost) beforePost(message);
  auto d = dispatch;
  QMetaObject::invokeMethod(
      receiver.data(), [d, message] { if (d) d(message); }, Qt::QueuedConnection);
}

}  // namespace chipburn
