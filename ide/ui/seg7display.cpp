/*
 * Turns clicks on the eight shapes of a digit into the byte that lights them, shown for a common
 * cathode and a common anode display. A click flips the shape's own lit flag, then its Toggled
 * signal makes the dialog flip the matching bit and refill both read-only boxes. The lit flags and
 * pattern_ hold the same state twice; they agree because both start at zero and a click changes
 * both. SetLit alone repaints the shape but does not reach pattern_.
 */
#include "seg7display.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ToolTexts.h"

TSegmentShape::TSegmentShape(bool circle, QWidget* parent) : QWidget(parent), circle_(circle) {
  setCursor(Qt::PointingHandCursor);
}

void TSegmentShape::SetLit(bool lit) {
  lit_ = lit;
  update();
}

void TSegmentShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(lit_ ? QColor(Qt::red) : QColor(Qt::white));
  // The one pixel pen is centred on the outline, so half a pixel of inset keeps its outer half
  // inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (circle_)
    p.drawEllipse(r);
  else
    p.drawRoundedRect(r, 4, 4);
}

void TSegmentShape::mousePressEvent(QMouseEvent*) {
  SetLit(!lit_);
  emit Toggled();
}

TOK7seg::TOK7seg(QWidget* parent) : QDialog(parent) {
  setObjectName("OK7seg");
  setWindowTitle("7 segment display decoder");
  auto* digit = new QWidget(this);
  digit->setFixedSize(150, 230);
  // Segments a-g and the point: place in the digit (x, y, width, height).
  const QRect places[8] = {{30, 10, 80, 14},  {112, 26, 14, 80}, {112, 124, 14, 80}, {30, 206, 80, 14},
                           {14, 124, 14, 80}, {14, 26, 14, 80},  {30, 108, 80, 14},  {130, 204, 16, 16}};
  for (int bit = 0; bit < 8; ++bit) {
    auto* s = new TSegmentShape(bit == 7, digit);
    s->setObjectName(QString("s%1").arg(bit + 1));
    s->setGeometry(places[bit]);
    shapes_[bit] = s;
    connect(s, &TSegmentShape::Toggled, this, [this, bit] {
      // XOR follows the shape's own flip: clicks on bits 0 and 2 give 1 ^ 4 = 5, and another click
      // on bit 0 leaves 4.
      pattern_ ^= uint8_t(1u << bit);
      ShowValues();
    });
  }
  cathode_ = new QLineEdit(this);
  cathode_->setObjectName("Edit1");
  anode_ = new QLineEdit(this);
  anode_->setObjectName("Edit2");
  for (QLineEdit* e : {cathode_, anode_}) e->setReadOnly(true);
  auto* group = new QGroupBox("Decode in:", this);
  group->setObjectName("RadioGroup1");
  dec_ = new QRadioButton("decimal value", group);
  hex_ = new QRadioButton("hex value", group);
  dec_->setChecked(true);
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(dec_);
  gl->addWidget(hex_);
  // The two buttons exclude each other within the group, so hex_ toggles on a switch in either
  // direction and one connection is enough.
  connect(hex_, &QRadioButton::toggled, this, [this] { ShowValues(); });
  auto* close = new QPushButton("Close", this);
  close->setObjectName("Button1");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Common cathode", this));
  right->addWidget(cathode_);
  right->addWidget(new QLabel("Common anode", this));
  right->addWidget(anode_);
  right->addWidget(group);
  right->addStretch();
  right->addWidget(close);
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(digit);
  lay->addLayout(right);
  ShowValues();
}

QString TOK7seg::CathodeText() const { return cathode_->text(); }
QString TOK7seg::AnodeText() const { return anode_->text(); }

void TOK7seg::ShowValues() {
  const auto [c, a] = tooltexts::SegmentValues(pattern_, hex_->isChecked());
  cathode_->setText(QString::fromStdString(c));
  anode_->setText(QString::fromStdString(a));
}
