/*
 * Builds two small tool windows. TfrmSFR is a tool box whose context menu enables or disables its
 * pages and changes its font and colour; the colour choice goes through SetTheme, which keeps the
 * number in theme_ and recolours the box. TfrmTime is a fixed grid of labels without further
 * behaviour.
 */
#include "unSFR.h"

#include <QAction>
#include <QActionGroup>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBox>
#include <QVBoxLayout>

TfrmSFR::TfrmSFR(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("frmSFR");
  setWindowTitle("SFR");
  pane_ = new QToolBox(this);
  pane_->setObjectName("NavPane");
  pane_->setMinimumWidth(220);
  for (const char* page : {"&PORT", "&USART", "S&PI", "&I2C", "&ADC", "&Comparator"})
    pane_->addItem(new QWidget(pane_), page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pane_);

  // With this policy the widget's own action list is the context menu, so the addActions call
  // below sets its content and order.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* hideAll = new QAction("Hide All", this);
  connect(hideAll, &QAction::triggered, this, [this] {
    for (int i = 0; i < pane_->count(); ++i) pane_->setItemEnabled(i, false);
  });
  auto* showAll = new QAction("Show All", this);
  connect(showAll, &QAction::triggered, this, [this] {
    for (int i = 0; i < pane_->count(); ++i) pane_->setItemEnabled(i, true);
  });
  auto* font = new QAction("Font...", this);
  connect(font, &QAction::triggered, this, [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, pane_->font(), this);
    if (ok) pane_->setFont(f);
  });
  auto* colors = new QMenu("Colors", this);
  auto* group = new QActionGroup(this);
  // The position in this list is the theme number and must match the colour table in SetTheme:
  // Standard is 0, Olive is 3. Each handler captures its own copy, so the counter can go on.
  int tag = 0;
  for (const char* name : {"Standard", "Blue", "Silver", "Olive"}) {
    QAction* a = colors->addAction(name);
    a->setCheckable(true);
    a->setChecked(tag == 0);
    // An action group is exclusive by default, so choosing one colour unticks the one before.
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, tag] { SetTheme(tag); });
    ++tag;
  }
  addActions({hideAll, showAll, font, colors->menuAction()});
  resize(220, 360);
}

void TfrmSFR::SetTheme(int theme) {
  static const QColor colors[4] = {QColor(), QColor(0xC4, 0xDA, 0xFA), QColor(0xE0, 0xE0, 0xE8), QColor(0xDC, 0xE6, 0xC0)};
  // A number outside 0 to 3 falls back to 0, so SetTheme(7) stores 0 and the table is never read
  // past its end.
  theme_ = theme >= 0 && theme < 4 ? theme : 0;
  QPalette p = pane_->palette();
  // Entry 0 is an invalid colour that stands for this window's own button colour, which undoes an
  // earlier theme.
  p.setColor(QPalette::Button, colors[theme_].isValid() ? colors[theme_] : palette().color(QPalette::Button));
  pane_->setPalette(p);
}

TfrmTime::TfrmTime(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("frmTime");
  setWindowTitle("Time");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Time for library compiling:", this), 0, 0);
  grid->addWidget(new QLabel(this), 0, 1);
  grid->addWidget(new QLabel("sec", this), 0, 2);
  grid->addWidget(new QLabel("Time for compiling:", this), 1, 0);
  grid->addWidget(new QLabel(this), 1, 1);
  grid->addWidget(new QLabel("sec", this), 1, 2);
}
