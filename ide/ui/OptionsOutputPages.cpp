/*
 * Builds the page of output switches and the page of panel transparency. The output page only lays
 * out boxes registered with the shared TOptionChecks and keeps nothing itself. On the transparency
 * page each move of a slider or toggle of its box goes straight to OnAlpha as an opacity, while
 * Load and Store carry just the slider positions. UpdateAlphaNotes shows or hides the docked note
 * under each slider.
 */
#include "OptionsOutputPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "OptionsPageKit.h"

TOptionsOutputPage::TOptionsOutputPage(TOptionChecks& checks, QWidget* parent) : QWidget(parent) {
  QWidget* page = this;
  auto* as = new QGroupBox("&Assembly output", page);
  auto* av = new QVBoxLayout(as);
  for (const char* c : {"CheckBox6", "CheckBox8", "CheckBox9", "CheckBox10", "CheckBox13"}) {
    QCheckBox* b = checks.Make(c, as);
    // These boxes are shown greyed; on this page only "CBSourceLines" can be clicked.
    b->setEnabled(false);
    av->addWidget(b);
  }
  auto* ls = new QGroupBox("&List output", page);
  auto* lv = new QVBoxLayout(ls);
  QCheckBox* list = checks.Make("CheckBox7", ls);
  list->setEnabled(false);
  lv->addWidget(list);
  lv->addWidget(checks.Make("CBSourceLines", ls));
  auto* v = new QVBoxLayout(page);
  v->addWidget(as);
  v->addWidget(ls);
  v->addStretch();
}

TOptionsAlphaPage::TOptionsAlphaPage(TOptionChecks& checks, const AlphaHandler& onAlpha, QWidget* parent)
    : QWidget(parent), OnAlpha(onAlpha) {
  QWidget* page = this;
  auto* v = new QVBoxLayout(page);
  // A panel docked in the main window is part of that window, which no platform draws
  // see-through in parts: say so rather than seem to do nothing.
  auto* note = new QLabel(
      "Transparency applies to a panel while it floats as a window of its own (and needs a desktop "
      "that composes windows). A panel docked in the main window stays opaque.",
      page);
  note->setObjectName("AlphaNote");
  note->setWordWrap(true);
  v->addWidget(note);
  const char* groups[3] = {"Project Setup", "Messages", "Code Explorer"};
  const char* boxes[3] = {"CheckBoxProjectSetup", "CheckBoxMessages", "CheckBoxCodeExplorer"};
  const char* sliders[3] = {"JvSliderProjectSetup", "JvSliderMessages", "JvSliderCodeExplorer"};
  // One index ties together the group, box, slider and note, and is also cast to TAlphaWindow, so
  // the order of these arrays must match that enum.
  for (int i = 0; i < 3; ++i) {
    auto* g = new QGroupBox(groups[i], page);
    auto* h = new QHBoxLayout;
    QCheckBox* c = checks.Make(boxes[i], g);
    Sliders[i] = new QSlider(Qt::Horizontal, g);
    Sliders[i]->setObjectName(sliders[i]);
    Sliders[i]->setRange(0, 100);
    auto* gv = new QVBoxLayout(g);
    gv->addLayout(h);
    AlphaDocked[i] = new QLabel(g);
    // Spaces are dropped for the object name: "Project Setup" gives "AlphaDockedProjectSetup".
    AlphaDocked[i]->setObjectName(QString("AlphaDocked%1").arg(QString(groups[i]).remove(' ')));
    AlphaDocked[i]->setWordWrap(true);
    AlphaDocked[i]->setStyleSheet("color: #7a4b00;");
    gv->addWidget(AlphaDocked[i]);
    h->addWidget(c);
    h->addWidget(Sliders[i], 1);
    // `i` and `c` are captured by value because they end with the loop pass. Both signals lead
    // here, as the opacity depends on the box and the slider together.
    auto apply = [this, i, c] {
      if (OnAlpha) OnAlpha(static_cast<TAlphaWindow>(i), AlphaOpacity(c->isChecked(), Sliders[i]->value()));
    };
    connect(Sliders[i], &QSlider::valueChanged, this, apply);
    connect(c, &QCheckBox::toggled, this, apply);
    v->addWidget(g);
  }
  v->addStretch();
}

void TOptionsAlphaPage::UpdateAlphaNotes(const DockedQuery& isDocked) {
  for (int i = 0; i < 3; ++i) {
    // Without a query every panel counts as not docked, and its note is cleared and hidden.
    const bool docked = isDocked && isDocked(static_cast<TAlphaWindow>(i));
    AlphaDocked[i]->setText(docked ? "Docked now: this panel stays opaque until it floats." : QString());
    AlphaDocked[i]->setVisible(docked);
  }
}

void TOptionsAlphaPage::Load(const TIdeOptions& o) {
  for (int i = 0; i < 3; ++i) {
    // With signals blocked, loading a position moves the slider without sending an opacity to
    // OnAlpha. The block ends with each pass.
    const QSignalBlocker b(Sliders[i]);
    Sliders[i]->setValue(o.AlphaPosition[i]);
  }
}

void TOptionsAlphaPage::Store(TIdeOptions& o) const {
  // The position is stored even if its box is clear.
  for (int i = 0; i < 3; ++i) o.AlphaPosition[i] = Sliders[i]->value();
}
