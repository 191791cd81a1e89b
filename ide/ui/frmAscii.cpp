/*
 * Shows the 256 codes in a 17 by 17 table whose row 0 and column 0 are hexadecimal headings. The
 * table holds no items: the delegate paints a cell from its row and column, through AsciiCode. An
 * event filter on the table's viewport answers tooltips, refuses clicks on headings and opens the
 * copy menu. The table's current cell is the shared state: a click sets it, and the copy slots
 * read it back through SelectedCode.
 */
#include "frmAscii.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "Cp1252Text.h"
#include "ToolTexts.h"

using namespace tooltexts;

namespace {
// A one-byte result goes through Cp1252Char because a byte of 128 or more is not valid UTF-8 by
// itself and fromStdString would lose it. Longer names are decoded as UTF-8.
QString CodeText(int code) {
  const std::string d = AsciiDisplay(code);
  return d.size() == 1 ? QString(Cp1252Char(static_cast<unsigned char>(d[0]))) : QString::fromStdString(d);
}

class AsciiDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const int row = index.row(), col = index.column();
    p->save();
    const bool selected = opt.state & QStyle::State_Selected;
    // Headings are painted without asking for a code. The corner, where row and col are both 0,
    // gets its background and no digit. Column 11 prints 11 - 1 = 10 in base 16, so "A".
    if (row == 0 || col == 0) {
      p->fillRect(opt.rect, opt.palette.button());
      if (row != col) {
        QFont f = opt.font;
        f.setBold(true);
        f.setPointSize(10);
        p->setFont(f);
        p->setPen(Qt::black);
        p->drawText(opt.rect, Qt::AlignCenter, QString::number((row == 0 ? col : row) - 1, 16).toUpper());
      }
    } else {
      const int code = AsciiCode(row, col);
      QColor bg = row >= 3 && row <= 8 ? QColor(0xCD, 0xE0, 0xFE) : QColor(Qt::white);  // 16703181 as BGR
      if (selected) bg = opt.palette.highlight().color().lighter(150);
      p->fillRect(opt.rect, bg);
      QFont small = opt.font;
      small.setPointSize(8);
      p->setFont(small);
      p->setPen(Qt::gray);
      p->drawText(opt.rect.adjusted(0, 0, 0, -1), Qt::AlignHCenter | Qt::AlignBottom, QString::number(code));
      QFont big = opt.font;
      big.setPointSize(10);
      big.setBold(true);
      // Three-letter names shrink until they fit the cell.
      const QString text = CodeText(code);
      while (big.pointSize() > 6 && QFontMetrics(big).horizontalAdvance(text) > opt.rect.width() - 2)
        big.setPointSize(big.pointSize() - 1);
      p->setFont(big);
      p->setPen(Qt::red);
      // The bottom edge is raised by the height of the small font, which keeps the symbol clear of
      // the decimal number below it.
      p->drawText(opt.rect.adjusted(0, 1, 0, -QFontMetrics(small).height()), Qt::AlignCenter, CodeText(code));
    }
    p->setPen(QColor(0xC0, 0xC0, 0xC0));
    p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
    p->restore();
  }
};
}  // namespace

// A tool window of the main window: above it, never above a dialog or another program.
TfrmAscii::TfrmAscii(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("frmAscii");
  setWindowTitle("ASCII Chart");
  JvStringGrid1 = new QTableWidget(17, 17, this);
  JvStringGrid1->setObjectName("JvStringGrid1");
  JvStringGrid1->horizontalHeader()->hide();
  JvStringGrid1->verticalHeader()->hide();
  JvStringGrid1->setShowGrid(false);
  JvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  JvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  JvStringGrid1->setItemDelegate(new AsciiDelegate(JvStringGrid1));
  JvStringGrid1->horizontalHeader()->setMinimumSectionSize(10);
  JvStringGrid1->verticalHeader()->setMinimumSectionSize(10);
  for (int i = 0; i < 17; ++i) {
    JvStringGrid1->setColumnWidth(i, 30);
    JvStringGrid1->setRowHeight(i, 35);
  }
  JvStringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  JvStringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The table is exactly as large as its cells plus the frame on both sides, 17 * 30 = 510 by 17 *
  // 35 = 595 pixels without the frame, so nothing needs scrolling.
  JvStringGrid1->setFixedSize(17 * 30 + 2 * JvStringGrid1->frameWidth(), 17 * 35 + 2 * JvStringGrid1->frameWidth());
  JvStringGrid1->viewport()->installEventFilter(this);
  JvStringGrid1->setMouseTracking(true);
  // No cell is current at first, so SelectedCode gives -1 and the copy commands do nothing until a
  // cell is chosen.
  JvStringGrid1->setCurrentCell(-1, -1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction("Copy CHR", this, &TfrmAscii::CopyCHR1Click)->setObjectName("CopyCHR1");
  PopupMenu1->addAction("Copy DEC", this, &TfrmAscii::CopyDEC1Click)->setObjectName("CopyDEC1");
  PopupMenu1->addAction("Copy HEX", this, &TfrmAscii::CopyHEX1Click)->setObjectName("CopyHEX1");
  PopupMenu1->addAction("Copy BIN", this, &TfrmAscii::CopyBIN1Click)->setObjectName("CopyBIN1");

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(JvStringGrid1);
  setFixedSize(sizeHint());
}

QString TfrmAscii::HintAt(int row, int col) const {
  if (row < 1 || col < 1 || row > 16 || col > 16) return QString();
  const int code = AsciiCode(row, col);
  QString hint = QString::fromStdString(AsciiHint(code));
  // fromStdString cannot decode a lone byte of 128 or more, so for a one-byte symbol the character
  // at index 5 is written again from the code.
  if (AsciiDisplay(code).size() == 1) hint.replace(5, 1, Cp1252Char(static_cast<unsigned char>(code)));
  return hint;
}

int TfrmAscii::SelectedCode() const {
  const int row = JvStringGrid1->currentRow(), col = JvStringGrid1->currentColumn();
  // Covers both no current cell (-1) and a heading (0), which can still become current from the
  // keyboard.
  if (row < 1 || col < 1) return -1;
  return AsciiCode(row, col);
}

bool TfrmAscii::eventFilter(QObject* watched, QEvent* event) {
  if (watched != JvStringGrid1->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const QModelIndex i = JvStringGrid1->indexAt(help->pos());
      const QString hint = i.isValid() ? HintAt(i.row(), i.column()) : QString();
      if (hint.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), QString(hint).replace("\r\n", "\n"), JvStringGrid1->viewport());
      return true;
    }
    case QEvent::MouseButtonPress: {
      // Only body cells can be selected.
      auto* m = static_cast<QMouseEvent*>(event);
      const QModelIndex i = JvStringGrid1->indexAt(m->position().toPoint());
      // Returning true swallows the press, so the table keeps its current cell when a heading or
      // empty space is clicked.
      if (!i.isValid() || i.row() == 0 || i.column() == 0) return true;
      if (m->button() == Qt::RightButton) {
        // The cell becomes current before the menu opens because the copy slots know the code only
        // through SelectedCode.
        JvStringGrid1->setCurrentCell(i.row(), i.column());
        PopupMenu1->popup(m->globalPosition().toPoint());
        return true;
      }
      return false;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

void TfrmAscii::CopyCHR1Click() {
  // Code 0 is a valid code to copy; a negative value means there is none.
  if (const int c = SelectedCode(); c >= 0) QApplication::clipboard()->setText(CodeText(c));
}
void TfrmAscii::CopyDEC1Click() {
  if (const int c = SelectedCode(); c >= 0) QApplication::clipboard()->setText(QString::number(c));
}
void TfrmAscii::CopyHEX1Click() {
  if (const int c = SelectedCode(); c >= 0) QApplication::clipboard()->setText(QString::fromStdString(AsciiHex(c)));
}
void TfrmAscii::CopyBIN1Click() {
  if (const int c = SelectedCode(); c >= 0) QApplication::clipboard()->setText(QString::fromStdString(AsciiBinary(c)));
}
