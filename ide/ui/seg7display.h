#pragma once
// "7 segment display decoder": click the segments of a digit, read the byte that lights them.
#include <QDialog>
#include <array>
#include <cstdint>

class QLineEdit;
class QRadioButton;

// One clickable segment (white off, red on).
class TSegmentShape : public QWidget {
  Q_OBJECT
public:
  TSegmentShape(bool circle, QWidget* parent);
  bool Lit() const { return lit_; }
  void SetLit(bool lit);
signals:
  void Toggled();

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  bool circle_;
  bool lit_ = false;
};

class TOK7seg : public QDialog {
  Q_OBJECT
public:
  explicit TOK7seg(QWidget* parent = nullptr);
  uint8_t Pattern() const { return pattern_; }
  TSegmentShape* Segment(int bit) const { return shapes_[bit]; }
  QString CathodeText() const;
  QString AnodeText() const;
  QRadioButton* HexChoice() const { return hex_; }

private:
  void ShowValues();

  std::array<TSegmentShape*, 8> shapes_{};
  uint8_t pattern_ = 0;
  QLineEdit* cathode_;
  QLineEdit* anode_;
  QRadioButton* dec_;
  QRadioButton* hex_;
};
