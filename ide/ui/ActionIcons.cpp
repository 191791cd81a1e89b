/*
 * Draws the icons of the commands and of the watch list with vector code, so no image files are
 * needed. Small shape functions paint on a shared 16 x 16 grid, and a table maps an action's name
 * to a function that combines them. ActionIcon looks a name up, has the picture rendered at three
 * sizes, plain and with a check badge, and keeps the finished icon for later calls. WatchImage
 * goes through the same renderer but uses neither the table nor the cache. Shapes painted later
 * cover earlier ones, so the order of calls inside a picture matters.
 */
#include "ActionIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <functional>
#include <map>

namespace {

// Every picture is drawn on a 16 x 16 grid; the painter is scaled for larger sizes.
using Draw = std::function<void(QPainter&)>;

// The shared palette: a colour changed here changes in every picture that uses it. Several shapes
// derive their outline with darker(150), which divides the brightness by 1.5, so 150 becomes 100.
const QColor kInk(40, 40, 40);
const QColor kGreen(30, 150, 40);
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 90, 190);
const QColor kYellow(235, 190, 40);

// Coordinates end in .5 because a pen one unit wide is centred on its line: at 3.5 it covers 3 to
// 4, one full pixel at size 16. Like the other shapes, it leaves its pen and brush set on the
// painter, so whatever is drawn next has to choose its own or knowingly inherit these.
void Page(QPainter& p, const QColor& fill = Qt::white) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(fill);
  p.drawPolygon(QPolygonF({{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}}));
  p.drawLine(QPointF(10, 1.5), QPointF(10, 4));
  p.drawLine(QPointF(10, 4), QPointF(12.5, 4));
}

// The rows start at 6.5, below the folded corner of a Page, which ends at 4. The default width
// fits inside a Page; wider frames pass their own ends, as a Window does with 3 and 13.
void Lines(QPainter& p, double x0 = 5, double x1 = 11) {
  p.setPen(QPen(QColor(120, 120, 120), 1));
  for (double y : {6.5, 8.5, 10.5, 12.5}) p.drawLine(QPointF(x0, y), QPointF(x1, y));
}

void Folder(QPainter& p) {
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(kYellow);
  p.drawPolygon(QPolygonF({{1.5, 4.5}, {6, 4.5}, {7.5, 6}, {14.5, 6}, {14.5, 13.5}, {1.5, 13.5}}));
}

// The offsets allow two disks in one picture: shifted by -1.5 and then by 1.5, the second covers
// the lower right of the first and reads as a stack.
void Disk(QPainter& p, double dx = 0, double dy = 0) {
  p.setPen(QPen(QColor(20, 40, 100), 1));
  p.setBrush(kBlue);
  p.drawRect(QRectF(2.5 + dx, 2.5 + dy, 10, 10));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5 + dx, 2.5 + dy, 6, 4));
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRectF(5 + dx, 8.5 + dy, 5, 4));
}

// x is the left edge and w the distance to the tip. Run-to-cursor passes 1.5 and 7, which puts the
// tip at 8.5 and leaves room for the cursor bar that begins at 10.
void Triangle(QPainter& p, const QColor& c, double x = 4, double w = 9) {
  p.setPen(QPen(c.darker(150), 1));
  p.setBrush(c);
  p.drawPolygon(QPolygonF({{x, 2.5}, {x + w, 8}, {x, 13.5}}));
}

// The head reaches 2 units beyond `to`, so callers end the shaft short of the place they want to
// point at.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  // Without a length there is no direction, and the division below would be by zero; only the
  // shaft's round cap has been drawn by then.
  if (len <= 0) return;
  // u is the unit vector along the shaft and n the one across it; u has to be declared first, as n
  // is built from it.
  const QPointF u = d / len, n(-u.y(), u.x());
  QPainterPath head;
  // From (7, 8) to (13, 8), u is (1, 0) and n is (0, 1), so the tip lies at (15, 8) and the base
  // corners at (10.5, 11) and (10.5, 5).
  head.moveTo(to + u * 2);
  head.lineTo(to - u * 2.5 + n * 3);
  head.lineTo(to - u * 2.5 - n * 3);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(head);
}

// The lines keep to the right of x = 9, so the left half stays free for the arrows of the step
// commands.
void SourceLines(QPainter& p) {
  p.setPen(QPen(QColor(110, 110, 110), 1.5));
  for (double y : {3.0, 8.0, 13.0}) p.drawLine(QPointF(9, y), QPointF(15, y));
}

void Dot(QPainter& p, QPointF c, double r, const QColor& colour) {
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  p.drawEllipse(c, r, r);
}

// The handle goes first and the lens over its inner end: the rim crosses the diagonal at about
// 9.7, slightly beyond the handle's start at 9.5, so no gap shows between them.
void Magnifier(QPainter& p, double dx = 0, double dy = 0) {
  p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9.5 + dx, 9.5 + dy), QPointF(14 + dx, 14 + dy));
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(QColor(200, 230, 255));
  p.drawEllipse(QPointF(6.5 + dx, 6.5 + dy), 4.5, 4.5);
}

// The title bar takes the top 3 units, which leaves 5.5 to 13.5 for the contents that callers add.
// The ink pen stays set afterwards, and some callers rely on it.
void Window(QPainter& p, const QColor& title) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.setBrush(title);
  p.drawRect(QRectF(1.5, 2.5, 13, 3));
}

// The size is in grid units, not screen pixels: the painter is already scaled, so 8 comes out as
// 16 pixels in a 32-pixel icon. Fractions are cut off, and the result has to be at least 1 for
// setPixelSize to accept it. Only the font and the pen change; the brush stays as it was.
void Glyph(QPainter& p, const QString& text, const QColor& c, QRectF r = QRectF(0, 0, 16, 16), double size = 8) {
  QFont f("Sans Serif");
  f.setPixelSize(static_cast<int>(size));
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, text);
}

// An eye with a green mark at its lower right: the commands that add watches.
void WatchEye(QPainter& p, const QString& mark) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(250, 250, 200));
  p.drawEllipse(QPointF(8, 8), 6.5, 4);
  // The iris has to follow the white of the eye, which would otherwise cover it, and the mark
  // comes last to stay on top.
  Dot(p, QPointF(8, 8), 2.5, kBlue);
  Glyph(p, mark, kGreen, QRectF(9, 8, 8, 8), 10);
}

// The two branches mirror each other, with x replaced by 16 - x: 13 becomes 3, 6 becomes 10 and 4
// becomes 12. A change to one needs the same change in the other, or undo and redo no longer
// match.
void Curve(QPainter& p, bool left) {
  QPainterPath path;
  if (left) {
    path.moveTo(13, 12);
    path.cubicTo(13, 4, 6, 4, 4, 8);
  } else {
    path.moveTo(3, 12);
    path.cubicTo(3, 4, 10, 4, 12, 8);
  }
  p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
  // drawPath also fills an open path with the current brush, so without this the arc would become
  // a solid shape in whatever colour was used before.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  QPainterPath head;
  const double x = left ? 4 : 12;
  head.moveTo(x + (left ? -2.5 : 2.5), 6);
  head.lineTo(x + (left ? 2.5 : -2.5), 10.5);
  head.lineTo(x + (left ? -2.5 : 2.5), 11);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawPath(head);
}

void Gear(QPainter& p, const QColor& c) {
  p.setPen(QPen(c.darker(150), 1));
  p.setBrush(c);
  for (int i = 0; i < 8; ++i) {
    // Saved and restored for each tooth, so that every rotation starts from the upright position;
    // otherwise the angles and shifts would add up from one tooth to the next.
    p.save();
    p.translate(8, 8);
    p.rotate(i * 45);
    // A tooth reaches from 4 to 7 units from the centre; the body of radius 5 drawn afterwards
    // hides its inner end.
    p.drawRect(QRectF(-1.5, -7, 3, 3));
    p.restore();
  }
  p.drawEllipse(QPointF(8, 8), 5, 5);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 8), 2, 2);
}

// The pins stop at 3 and start again at 13, exactly where the outline of the body begins and ends.
// They leave the space over the body free for a caption such as the one of the EEPROM command.
void Chip(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  for (double x : {4.5, 7.5, 10.5}) {
    p.drawLine(QPointF(x, 1), QPointF(x, 3));
    p.drawLine(QPointF(x, 13), QPointF(x, 15));
  }
  p.setBrush(QColor(60, 60, 60));
  p.drawRect(QRectF(2.5, 3.5, 11, 9));
}


// A small picture in the lower right quarter, over whatever was drawn before.
void Corner(QPainter& p, const Draw& draw, double scale = 0.55) {
  // Whatever `draw` does to pen, brush, font or transformation is undone by the restore, so the
  // caller goes on as if nothing had been drawn.
  p.save();
  // The shift puts the lower right corner of the small grid on that of the full one: at 0.55 it is
  // 7.2, and 7.2 + 16 * 0.55 = 16. It has to come before the scaling, which would shrink it too.
  p.translate(16 * (1 - scale), 16 * (1 - scale));
  p.scale(scale, scale);
  draw(p);
  p.restore();
}

void Pencil(QPainter& p) {
  p.setPen(QPen(QColor(120, 70, 20), 1));
  p.setBrush(kYellow);
  p.drawPolygon(QPolygonF({{14.5, 6.5}, {16, 8}, {9.5, 14.5}, {7.5, 15}, {8, 13}}));
}

void Globe(QPainter& p) {
  Dot(p, QPointF(8, 8), 6.5, QColor(90, 150, 220));
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
  p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  // The circles of latitude stay inside the ball: 3.5 units above or below the centre, a radius of
  // 6.5 leaves about 5.5 to either side, and the lines use 5.
  p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
  p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
}

// A tree of three entries under a root, as the code explorer shows one.
void Tree(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(4.5, 4), QPointF(4.5, 12.5));
  // The branches meet the boxes at half height: boxes 3 high starting at 6 and 11 have their
  // middles at 7.5 and 12.5.
  for (double y : {7.5, 12.5}) p.drawLine(QPointF(4.5, y), QPointF(8, y));
  p.setBrush(kBlue);
  p.drawRect(QRectF(2, 1.5, 5, 3));
  p.setBrush(kGreen);
  p.drawRect(QRectF(8.5, 6, 5, 3));
  p.setBrush(kYellow);
  p.drawRect(QRectF(8.5, 11, 5, 3));
}

// A seven-segment digit 8 in red, within `r`.
void SevenSegment(QPainter& p, QRectF r) {
  p.setPen(QPen(kRed, 1.8, Qt::SolidLine, Qt::RoundCap));
  const double l = r.left(), t = r.top(), w = r.width(), h = r.height();
  // These letters name the six corner points, not the segments: a and b are the top pair, c and d
  // the middle, e and f the bottom.
  const QPointF a(l, t), b(l + w, t), c(l, t + h / 2), d(l + w, t + h / 2), e(l, t + h), f(l + w, t + h);
  // Three horizontal strokes first, then the four upright ones. For the rectangle (5, 2, 6, 12)
  // the first runs from (5, 2) to (11, 2) and the last from (11, 8) to (11, 14).
  for (const auto& [x, y] : {std::pair{a, b}, {c, d}, {e, f}, {a, c}, {c, e}, {b, d}, {d, f}}) p.drawLine(x, y);
}

// A wrench with the tool's number: the user tools T1 ... T5.
void Wrench(QPainter& p, int number) {
  p.setPen(QPen(QColor(110, 110, 120), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 13), QPointF(9, 7));
  p.setPen(QPen(QColor(110, 110, 120), 1.5));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. Starting
  // at -30 and running 270 degrees ends at 240, so the opening of the jaw lies between 240 and 330
  // degrees.
  p.drawArc(QRectF(7.5, 1.5, 7, 7), -30 * 16, 270 * 16);
  Glyph(p, QString::number(number), kBlue, QRectF(7, 8, 9, 8), 9);
}

// A check mark on a dark green square: what a checked command shows on its picture.
void CheckBadge(QPainter& p) {
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(QColor(20, 120, 40));
  p.drawRoundedRect(QRectF(6.5, 6.5, 9, 9), 2, 2);
  QPainterPath tick;
  tick.moveTo(8.5, 11);
  tick.lineTo(10.5, 13);
  tick.lineTo(13.8, 8.8);
  p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The tick is an open path; with the green brush still set, the area between its two strokes
  // would be filled.
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

// Built on the first call and kept for the life of the process, so references to its entries stay
// valid. An entry draws in grid units on a fresh painter and has to undo any shift or scaling it
// makes: the check badge is painted afterwards with the same painter and would be displaced along
// with it.
const std::map<QString, Draw>& Pictures() {
  static const std::map<QString, Draw> pictures = {
      {"actNew", [](QPainter& p) { Page(p); }},
      // Open shows a page coming out of the folder, Open Project the chip of a project.
      {"actFileOpen", [](QPainter& p) {
         Folder(p);
         p.save();
         // At 0.6 and shifted by (3, -1), the page spans about 5.1 to 10.5 across and ends at 7.7,
         // over the upper edge of the folder.
         p.translate(3, -1);
         p.scale(0.6, 0.6);
         Page(p);
         p.restore();
         Arrow(p, QPointF(12.5, 12), QPointF(12.5, 7.5), kGreen);
       }},
      {"actSave", [](QPainter& p) { Disk(p); }},
      {"actSaveAs", [](QPainter& p) { Disk(p); Glyph(p, "A", kYellow, QRectF(8, 8, 8, 8), 8); }},
      {"actSaveAll", [](QPainter& p) { Disk(p, -1.5, -1.5); Disk(p, 1.5, 1.5); }},
      {"actPrint", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(4.5, 1.5, 7, 5));
         p.setBrush(QColor(170, 170, 170));
         p.drawRect(QRectF(1.5, 6.5, 13, 6));
         // The printed sheet comes after the grey body because it overlaps it between 10.5 and
         // 12.5.
         p.setBrush(Qt::white);
         p.drawRect(QRectF(4.5, 10.5, 7, 4));
       }},
      {"actClose", [](QPainter& p) {
         Page(p);
         p.setPen(QPen(kRed, 2));
         p.drawLine(QPointF(6, 7), QPointF(11, 12));
         p.drawLine(QPointF(11, 7), QPointF(6, 12));
       }},
      {"actCloseAll", [](QPainter& p) {
         Page(p, QColor(230, 230, 230));
         p.setPen(QPen(kRed, 2));
         p.drawLine(QPointF(5, 6), QPointF(11, 12));
         p.drawLine(QPointF(11, 6), QPointF(5, 12));
       }},
      {"actExit", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(150, 90, 40));
         p.drawRect(QRectF(2.5, 1.5, 7, 13));
         Arrow(p, QPointF(7, 8), QPointF(13, 8), kRed);
       }},
      {"actUndo", [](QPainter& p) { Curve(p, true); }},
      {"actRedo", [](QPainter& p) { Curve(p, false); }},
      {"actCut", [](QPainter& p) {
         p.setPen(QPen(kInk, 1.5));
         p.drawLine(QPointF(4, 2), QPointF(10, 11));
         p.drawLine(QPointF(12, 2), QPointF(6, 11));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(5, 12.5), 2.2, 2.2);
         p.drawEllipse(QPointF(11, 12.5), 2.2, 2.2);
       }},
      {"actCopy", [](QPainter& p) {
         // Each page is shifted within its own save and restore. Without the first restore, the
         // second shift of (2, 1) would cancel (-2, -1) and the pages would lie on top of each
         // other.
         p.save();
         p.translate(-2, -1);
         Page(p);
         p.restore();
         p.save();
         p.translate(2, 1);
         Page(p);
         Lines(p);
         p.restore();
       }},
      {"actPaste", [](QPainter& p) {
         p.setPen(QPen(QColor(110, 70, 20), 1));
         p.setBrush(QColor(190, 140, 70));
         p.drawRect(QRectF(1.5, 2.5, 10, 12));
         p.setBrush(QColor(200, 200, 200));
         p.drawRect(QRectF(4.5, 1.5, 4, 2));
         p.save();
         p.translate(3, 1);
         // Narrowed more than shortened: the page then spans 5.8 to 13 across and about 2.4 to 14
         // down, so the board still shows at its left and top.
         p.scale(0.8, 0.9);
         Page(p);
         p.restore();
       }},
      {"actSelectAll", [](QPainter& p) {
         p.setPen(QPen(kBlue, 1, Qt::DashLine));
         p.setBrush(QColor(200, 220, 255));
         p.drawRect(QRectF(1.5, 1.5, 13, 13));
         Lines(p, 4, 12);
       }},
      {"actDelete", [](QPainter& p) {
         p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(4, 4), QPointF(12, 12));
         p.drawLine(QPointF(12, 4), QPointF(4, 12));
       }},
      {"actFind", [](QPainter& p) { Magnifier(p); }},
      {"actFindNext", [](QPainter& p) { Magnifier(p, -1, -1); Arrow(p, QPointF(9, 14), QPointF(14, 14), kGreen); }},
      {"actReplace", [](QPainter& p) { Magnifier(p, -1, -1); Glyph(p, "R", kRed, QRectF(8, 8, 8, 8), 8); }},
      {"actFindInFiles", [](QPainter& p) { Folder(p); Magnifier(p, 2, 2); }},
      {"actFindDeclaration", [](QPainter& p) { Magnifier(p); Glyph(p, "D", kBlue, QRectF(2, 2, 9, 9), 7); }},
      {"actAddWatch", [](QPainter& p) { WatchEye(p, "+"); }},
      {"actStartDebugger", [](QPainter& p) { Triangle(p, kGreen); }},
      {"actPauseDebugger", [](QPainter& p) {
         p.setPen(QPen(QColor(20, 60, 140), 1));
         p.setBrush(kBlue);
         p.drawRect(QRectF(3.5, 2.5, 3, 11));
         p.drawRect(QRectF(9.5, 2.5, 3, 11));
       }},
      {"actStopDebugger", [](QPainter& p) {
         p.setPen(QPen(kRed.darker(150), 1));
         p.setBrush(kRed);
         p.drawRect(QRectF(3.5, 3.5, 9, 9));
       }},
      {"actStepInto", [](QPainter& p) {
         SourceLines(p);
         Arrow(p, QPointF(3, 2), QPointF(3, 10), kBlue);
         // Starts where the first arrow's shaft ended, which makes the path turn; its tip reaches
         // x = 9, the left end of the source lines.
         Arrow(p, QPointF(3, 10), QPointF(7, 10), kBlue);
         Dot(p, QPointF(4, 14), 1.5, kGreen);
       }},
      {"actStepOver", [](QPainter& p) {
         QPainterPath path;
         path.moveTo(2, 12);
         path.cubicTo(2, 1, 13, 1, 13, 9);
         p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
         p.setBrush(Qt::NoBrush);
         p.drawPath(path);
         // The curve itself has no head; this short arrow over its end at (13, 9) supplies one
         // pointing down.
         Arrow(p, QPointF(13, 8), QPointF(13, 10), kBlue);
         Dot(p, QPointF(7.5, 13.5), 1.5, kGreen);
       }},
      {"actStepOut", [](QPainter& p) {
         SourceLines(p);
         Arrow(p, QPointF(3, 14), QPointF(3, 4), kBlue);
         Arrow(p, QPointF(3, 4), QPointF(7, 4), kBlue);
       }},
      {"actRunToCursor", [](QPainter& p) {
         Triangle(p, kGreen, 1.5, 7);
         p.setPen(QPen(kInk, 1.5));
         p.drawLine(QPointF(12, 2), QPointF(12, 14));
         p.drawLine(QPointF(10, 2), QPointF(14, 2));
         p.drawLine(QPointF(10, 14), QPointF(14, 14));
       }},
      {"actToggleBreakpoint", [](QPainter& p) { Dot(p, QPointF(8, 8), 5, kRed); }},
      {"actClearBreakPoints", [](QPainter& p) {
         Dot(p, QPointF(7, 7), 5, kRed);
         p.setPen(QPen(Qt::white, 2));
         // The cross stays inside the disc: its ends are about 4.2 units from the centre, against
         // a radius of 5.
         p.drawLine(QPointF(4, 4), QPointF(10, 10));
         p.drawLine(QPointF(10, 4), QPointF(4, 10));
       }},
      {"actViewBreakpoints", [](QPainter& p) { Window(p, kBlue); Dot(p, QPointF(5, 9.5), 2, kRed); Dot(p, QPointF(10, 9.5), 2, kRed); }},
      {"actBuild", [](QPainter& p) { Gear(p, QColor(120, 120, 140)); }},
      {"actBuildAll", [](QPainter& p) {
         p.save();
         p.scale(0.7, 0.7);
         Gear(p, QColor(120, 120, 140));
         // This shift is applied after the scaling and shrinks with it: 6 becomes 4.2, which moves
         // the centre of the second gear from 5.6 to 9.8.
         p.translate(6, 6);
         Gear(p, QColor(90, 90, 110));
         p.restore();
       }},
      {"actBuildAndProgram", [](QPainter& p) {
         Chip(p);
         p.save();
         p.translate(7, 7);
         p.scale(0.55, 0.55);
         Gear(p, kYellow);
         p.restore();
       }},
      {"actKittiwakeProgrammer", [](QPainter& p) { Chip(p); Arrow(p, QPointF(8, 1), QPointF(8, 9), kYellow); }},
      {"actNewProject", [](QPainter& p) { Folder(p); Glyph(p, "+", kGreen, QRectF(6, 6, 10, 10), 10); }},
      {"actOpenProject", [](QPainter& p) { Folder(p); Corner(p, Chip); }},
      {"actEditProject", [](QPainter& p) { Folder(p); Pencil(p); }},
      {"actSaveProjectAs", [](QPainter& p) {
         Folder(p);
         // Disk also takes offsets, and default arguments do not count when a function is stored
         // in a Draw, so it needs a lambda around it; Chip takes just the painter and can be
         // passed directly.
         Corner(p, [](QPainter& q) { Disk(q); });
         Glyph(p, "A", kRed, QRectF(0, 6, 8, 9), 8);
       }},
      {"actSaveProject", [](QPainter& p) { Folder(p); p.save(); p.translate(6, 6); p.scale(0.6, 0.6); Disk(p); p.restore(); }},
      {"actCloseProject", [](QPainter& p) {
         Folder(p);
         p.setPen(QPen(kRed, 2));
         p.drawLine(QPointF(8, 8), QPointF(13, 13));
         p.drawLine(QPointF(13, 8), QPointF(8, 13));
       }},
      {"actHelp", [](QPainter& p) { Dot(p, QPointF(8, 8), 6.5, kBlue); Glyph(p, "?", Qt::white, QRectF(0, 0, 16, 16), 11); }},
      {"actAbout", [](QPainter& p) { Dot(p, QPointF(8, 8), 6.5, kBlue); Glyph(p, "i", Qt::white, QRectF(0, 0, 16, 16), 11); }},
      {"actOptions", [](QPainter& p) { Gear(p, QColor(100, 140, 190)); }},
      {"actTerminal", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(20, 20, 20));
         p.drawRect(QRectF(1.5, 2.5, 13, 11));
         Glyph(p, ">_", QColor(80, 230, 80), QRectF(1, 2, 14, 11), 7);
       }},
      {"actViewWatchValues", [](QPainter& p) { Window(p, kBlue); Glyph(p, "x=", kInk, QRectF(1, 5, 14, 9), 7); }},
      {"actViewRam", [](QPainter& p) { Window(p, kBlue); Glyph(p, "0F", kInk, QRectF(1, 5, 14, 9), 7); }},
      {"actHistory", [](QPainter& p) { Window(p, kBlue); Lines(p, 3, 13); }},
      {"actViewClock", [](QPainter& p) {
         Dot(p, QPointF(8, 8), 6.5, Qt::white);
         p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(8, 8), QPointF(8, 4));
         p.drawLine(QPointF(8, 8), QPointF(11, 9));
       }},
      {"actEditRegisters", [](QPainter& p) { Window(p, kBlue); Glyph(p, "R0", kInk, QRectF(1, 5, 14, 9), 7); }},

      // Edit, Advanced.
      {"actGotoLine", [](QPainter& p) {
         Page(p);
         Lines(p, 6, 11);
         // The arrow points at the third text line, which is at 10.5 as well; the lines start at 6
         // to make room for it.
         Arrow(p, QPointF(0.5, 10.5), QPointF(5, 10.5), kBlue);
       }},
      {"actComment", [](QPainter& p) { Page(p); Glyph(p, "//", kGreen, QRectF(3, 4, 10, 10), 9); }},
      {"actUncomment", [](QPainter& p) {
         Page(p);
         Glyph(p, "//", kGreen, QRectF(3, 4, 10, 10), 9);
         p.setPen(QPen(kRed, 1.5));
         p.drawLine(QPointF(4, 13), QPointF(12, 5));
       }},
      {"actGotoDelimiter", [](QPainter& p) {
         Glyph(p, "{", kBlue, QRectF(0, 0, 7, 14), 12);
         Glyph(p, "}", kBlue, QRectF(9, 0, 7, 14), 12);
         Arrow(p, QPointF(5, 13.5), QPointF(11, 13.5), kGreen);
       }},
      {"actSelectDelimiter", [](QPainter& p) {
         // The highlight goes down before the braces and without a border, so it looks like
         // selected text behind them.
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(170, 200, 250));
         p.drawRect(QRectF(1, 2, 14, 11));
         Glyph(p, "{", kBlue, QRectF(0, 0, 7, 14), 12);
         Glyph(p, "}", kBlue, QRectF(9, 0, 7, 14), 12);
       }},
      // View.
      {"actFrmList", [](QPainter& p) {
         Window(p, kBlue);
         p.setPen(QPen(kInk, 1));
         for (double y : {7.5, 10.0, 12.5}) {
           p.drawPoint(QPointF(4, y));
           p.drawLine(QPointF(6, y), QPointF(12.5, y));
         }
       }},
      {"actProjectSetup", [](QPainter& p) {
         Window(p, kGreen);
         p.save();
         // Halved and shifted, the chip with its pins spans 6 to 13 in height, within the window's
         // area below the title.
         p.translate(4, 5.5);
         p.scale(0.5, 0.5);
         Chip(p);
         p.restore();
       }},
      {"actConvert", [](QPainter& p) {
         Glyph(p, "0x", kBlue, QRectF(0, 0, 11, 8), 8);
         Glyph(p, "10", kInk, QRectF(5, 8, 11, 8), 8);
         Arrow(p, QPointF(3, 10), QPointF(3, 14), kGreen);
         Arrow(p, QPointF(13, 6), QPointF(13, 2), kGreen);
       }},
      {"actViewCodeExplorer", [](QPainter& p) { Tree(p); }},
      {"actViewMessages", [](QPainter& p) {
         Window(p, kBlue);
         Dot(p, QPointF(4.5, 8), 1.5, kRed);
         Dot(p, QPointF(4.5, 11.5), 1.5, kYellow);
         p.setPen(QPen(QColor(120, 120, 120), 1));
         for (double y : {8.0, 11.5}) p.drawLine(QPointF(7, y), QPointF(12.5, y));
       }},
      {"actViewEeprom", [](QPainter& p) { Chip(p); Glyph(p, "EE", Qt::white, QRectF(2, 3, 12, 10), 7); }},
      {"actStatusBar", [](QPainter& p) {
         Window(p, kBlue);
         // Only the brush is set: the outline uses the ink pen that Window left behind.
         p.setBrush(QColor(150, 150, 150));
         p.drawRect(QRectF(1.5, 10.5, 13, 3));
       }},
      {"actViewStatistics", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
         const std::pair<double, QColor> bars[] = {{6, kBlue}, {11, kGreen}, {8, kRed}};
         for (int i = 0; i < 3; ++i) {
           p.setBrush(bars[i].second);
           // y grows downwards, so the top of a bar is the base line less its height: 14.5 - 11 =
           // 3.5 for the tallest. Bars are 3 wide and start every 4 units.
           p.drawRect(QRectF(2.5 + i * 4, 14.5 - bars[i].first, 3, bars[i].first));
         }
       }},
      {"actViewAssembly", [](QPainter& p) { Page(p); Lines(p); Corner(p, Chip, 0.5); }},
      // Project.
      {"actPrepareOperands", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(200, 220, 255));
         p.drawRect(QRectF(1.5, 1.5, 5, 4));
         p.drawRect(QRectF(1.5, 7.5, 5, 4));
         // The lambda supplies the colour that Gear needs besides the painter.
         Corner(p, [](QPainter& q) { Gear(q, QColor(120, 120, 140)); }, 0.6);
       }},
      // Tools.
      {"actAsciiChart", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(1.5, 1.5, 13, 13));
         p.setPen(QPen(QColor(170, 170, 170), 1));
         for (double v : {6.0, 10.5}) {
           p.drawLine(QPointF(v, 2), QPointF(v, 14));
           p.drawLine(QPointF(2, v), QPointF(14, v));
         }
         Glyph(p, "A", kBlue, QRectF(1, 1, 6, 6), 6);
       }},
      {"Pardalote", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(20, 20, 20));
         // Two units lower in height than the frame of the terminal picture, which leaves the
         // strip at the bottom for the line with its end dots.
         p.drawRect(QRectF(1.5, 2.5, 13, 9));
         Glyph(p, ">_", QColor(80, 230, 80), QRectF(1, 2, 14, 9), 7);
         p.setPen(QPen(kBlue, 1.2));
         p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
         Dot(p, QPointF(3, 14.5), 1.3, kBlue);
         Dot(p, QPointF(13, 14.5), 1.3, kBlue);
       }},
      {"actOriole", [](QPainter& p) {
         p.setPen(QPen(QColor(20, 40, 100), 1));
         p.setBrush(kBlue);
         // The same outline as Page, written out because Page insists on the ink pen and this card
         // has a blue border.
         p.drawPolygon(QPolygonF({{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}}));
         p.setPen(QPen(kYellow, 1));
         for (double x : {5.5, 7.5, 9.5}) p.drawLine(QPointF(x, 2.5), QPointF(x, 5));
         Glyph(p, "SD", Qt::white, QRectF(3, 7, 10, 7), 6);
       }},
      {"actSiskin", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(150, 190, 60));
         p.drawRect(QRectF(1.5, 3.5, 13, 9));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(30, 50, 20));
         // Each square stands 2 units further right and 1.2 higher than the one before, from (3,
         // 10) to (11, 5.2).
         for (int i = 0; i < 5; ++i) p.drawRect(QRectF(3 + i * 2, 10 - i * 1.2, 1.5, 1.5));
       }},
      {"act7Seg", [](QPainter& p) { SevenSegment(p, QRectF(5, 2, 6, 12)); }},
      {"actCodeToHTML", [](QPainter& p) { Page(p); Glyph(p, "<>", kRed, QRectF(3, 5, 10, 9), 8); }},
      {"actRecursiveBuild", [](QPainter& p) {
         Curve(p, false);
         Corner(p, [](QPainter& q) { Gear(q, QColor(120, 120, 140)); }, 0.6);
       }},
      {"actTool1", [](QPainter& p) { Wrench(p, 1); }},
      {"actTool2", [](QPainter& p) { Wrench(p, 2); }},
      {"actTool3", [](QPainter& p) { Wrench(p, 3); }},
      {"actTool4", [](QPainter& p) { Wrench(p, 4); }},
      {"actTool5", [](QPainter& p) { Wrench(p, 5); }},
      {"actCustomize", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(220, 220, 220));
         p.drawRect(QRectF(0.5, 2.5, 15, 6));
         for (double x : {2.5, 6.5}) {
           p.setBrush(kBlue);
           p.drawRect(QRectF(x, 4, 3, 3));
         }
         // Drawn last, over the toolbar and its buttons.
         Pencil(p);
       }},
      // Help.
      {"actCheckforUpdate", [](QPainter& p) { Globe(p); Arrow(p, QPointF(12, 6), QPointF(12, 13), kGreen); }},
      {"actWeb", [](QPainter& p) { Globe(p); }},
      {"actForum", [](QPainter& p) {
         p.setPen(QPen(kInk, 1));
         p.setBrush(QColor(200, 225, 255));
         p.drawRoundedRect(QRectF(0.5, 1.5, 10, 7), 2, 2);
         p.setBrush(QColor(255, 240, 190));
         p.drawRoundedRect(QRectF(5.5, 7.5, 10, 6), 2, 2);
         p.drawLine(QPointF(12, 13.5), QPointF(13.5, 15.5));
       }},
  };
  return pictures;
}

// Like any use of QPixmap, this needs the GUI application to exist already.
QPixmap Render(const Draw& draw, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents; without the fill, the parts that the picture leaves open
  // would show them.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Divided by 16.0 so that the factor keeps its fraction: size 24 gives 1.5, where whole numbers
  // would give 1 and leave a third of the icon empty.
  p.scale(size / 16.0, size / 16.0);
  draw(p);
  return pixmap;
}

// For pictures that have no checked state. The three sizes let Qt choose a close match instead of
// stretching a single one.
QIcon Compose(const Draw& draw) {
  QIcon icon;
  for (int size : {16, 24, 32}) icon.addPixmap(Render(draw, size));
  return icon;
}

// A command's picture: as drawn, and with a check mark for the checked state of a toggle (a
// menu draws the checked state's image in place of its check box).
QIcon ComposeCommand(const Draw& draw) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    icon.addPixmap(Render(draw, size), QIcon::Normal, QIcon::Off);
    // The badge is added inside the picture function so that it is scaled with the rest. Holding
    // `draw` by reference is enough, as Render calls the lambda before it returns.
    icon.addPixmap(Render([&draw](QPainter& p) { draw(p); CheckBadge(p); }, size), QIcon::Normal, QIcon::On);
  }
  return icon;
}

}  // namespace

// Asks the table alone, so no icon is rendered for the answer.
bool HasOwnActionIcon(const QString& actionName) { return Pictures().count(actionName) != 0; }

// An unknown name gives an empty icon, and that is remembered too. The cache has no lock and
// rendering uses pixmaps, so calls belong on the GUI thread.
QIcon ActionIcon(const QString& actionName) {
  static std::map<QString, QIcon> cache;
  if (const auto it = cache.find(actionName); it != cache.end()) return it->second;
  const auto& pictures = Pictures();
  const auto it = pictures.find(actionName);
  QIcon icon = it != pictures.end() ? ComposeCommand(it->second) : QIcon();
  cache.emplace(actionName, icon);
  return icon;
}

// Renders anew on each call, so a caller that needs an image often should keep the icon.
QIcon WatchImage(TWatchImage image) {
  switch (image) {
    case TWatchImage::SortDescending:
    case TWatchImage::SortAscending: {
      const bool down = image == TWatchImage::SortDescending;
      return Compose([down](QPainter& p) {
        QPainterPath path;
        // The two triangles mirror each other about the middle of the grid: the base at 5 becomes
        // 11 and the tip at 12 becomes 4.
        if (down) {
          path.moveTo(3, 5);
          path.lineTo(13, 5);
          path.lineTo(8, 12);
        } else {
          path.moveTo(3, 11);
          path.lineTo(13, 11);
          path.lineTo(8, 4);
        }
        path.closeSubpath();
        p.setPen(QPen(kBlue.darker(140), 1));
        p.setBrush(down ? kBlue : kGreen);
        p.drawPath(path);
      });
    }
    case TWatchImage::Properties:
      return Compose([](QPainter& p) {
        Page(p);
        p.setPen(QPen(kBlue, 1.5));
        // Three rows of a point and a short line, spaced to stay within the page and below its
        // fold.
        for (double y : {6.5, 9.5, 12.5}) {
          p.drawPoint(QPointF(5.5, y));
          p.drawLine(QPointF(7.5, y), QPointF(11, y));
        }
      });
  }
  // Reached only by a value without a case above; the caller then gets an empty icon.
  return {};
}
