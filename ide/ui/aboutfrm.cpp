/*
 * Shows a dialog with a drawn emblem, a read-only description and three address links, and closes
 * it on a key or a click on the emblem. The constructor builds the widgets and then calls
 * LoadAddresses, which needs the three links to exist already. The emblem handles no mouse input
 * itself: the dialog watches it through an event filter. The description is written again each
 * time the box is shown.
 */
#include "aboutfrm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "IniFile.h"
#include "QLActiveLabel.h"
#include "Registry.h"

namespace {
class Emblem : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x1E, 0x3A, 0x5F));
    QFont f = font();
    f.setPointSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, "AVR");
  }
};
}  // namespace

TAboutF::TAboutF(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutF");
  setWindowTitle("About quorPascal for AVR");
  image_ = new Emblem(this);
  image_->setObjectName("Image1");
  image_->setFixedSize(110, 110);
  // Without this filter eventFilter would not see the mouse button released over the emblem.
  image_->installEventFilter(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setReadOnly(true);
  memo_->setMinimumSize(340, 150);
  auto* grid = new QGridLayout;
  email_ = AddLink("E-mail:", grid, 0);
  web_ = AddLink("Web:", grid, 1);
  forum_ = AddLink("Forum:", grid, 2);
  auto* top = new QHBoxLayout;
  top->addWidget(image_, 0, Qt::AlignTop);
  top->addWidget(memo_);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(grid);
  LoadAddresses(platform::UserConfigDir("kestrel") + "/settings.ini");
}

TQLActiveLabel* TAboutF::AddLink(const QString& caption, QGridLayout* grid, int row) {
  grid->addWidget(new QLabel(caption, this), row, 0);
  auto* link = new TQLActiveLabel(this);
  // With this policy Qt builds the context menu from the link's own actions, so adding the action
  // below is enough.
  link->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction("Copy link to clipboard", link);
  // Each link copies its own address.
  connect(copy, &QAction::triggered, link, [link] { QApplication::clipboard()->setText(link->Address()); });
  link->addAction(copy);
  grid->addWidget(link, row, 1);
  grid->setColumnStretch(1, 1);
  return link;
}

void TAboutF::LoadAddresses(const std::string& settingsFile) {
  const platform::IniFile ini(settingsFile);
  const std::pair<TQLActiveLabel*, std::pair<const char*, const char*>> links[] = {
      {email_, {"EMail", "mailto:support@example.com"}},
      {web_, {"Web", "https://www.example.com/"}},
      {forum_, {"Forum", "https://forum.example.com/"}}};
  for (const auto& [label, kd] : links) {
    const QString a = QString::fromStdString(ini.ReadString("About", kd.first, kd.second));
    label->SetAddress(a);
    // mid(7) drops the seven characters of "mailto:", so a mail link shows the bare address while
    // SetAddress received the full one.
    label->setText(a.startsWith("mailto:") ? a.mid(7) : a);
  }
}

void TAboutF::showEvent(QShowEvent* e) {
  setWindowTitle("About quorPascal for AVR");
  memo_->setPlainText(
      "quorPascal, Veltrona Pascal compiler\nfor Atmel AVR microcontrollers\nVersion: 4.0.0.2\n\nDevelopment team:\n"
      "  the kestrel developers");
  QDialog::showEvent(e);
}

// The base class is not called, so any key that reaches the dialog accepts it, Escape included.
void TAboutF::keyPressEvent(QKeyEvent*) { accept(); }

bool TAboutF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == image_ && event->type() == QEvent::MouseButtonRelease) {
    accept();
    // True ends the event here, as the dialog is already closing.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
