/*
 * Shows data memory as a table of sixteen byte columns and one ASCII column, and lets the bytes be
 * edited. TRamModel keeps no copy: each cell is read from the simulator when the view asks, so a
 * refresh only announces that the values changed. An edit goes from setData through
 * ramgrid::EditCell to the callback, which JoinSession points at the host. The same change signal
 * makes the window fit the ASCII column. ramgrid counts rows and columns from 1, Qt from 0.
 */
#include "unWatchRAM.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "Cp1252Text.h"
#include "DebugViews.h"
#include "unAVRSimulator.h"
#include "unDebugger.h"

// A byte column 32 pixels wide leaves 26 for text: a text of 26 pixels is shown whole, one of 27
// becomes a single dot. A cut number could be taken for a complete one.
QString RamCellShownText(const QString& text, bool ascii, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  return ascii ? QStringLiteral("...") : QStringLiteral(".");
}

namespace {

// Paints a cell's text whole or, when it does not fit, "." or "..." at the cell's corner (2
// pixels right of it and 1 below), where the view would otherwise cut it with an ellipsis.
class TRamCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideNone;
    const bool ascii = index.column() == ramgrid::AsciiColumn - 1;
    // The room the style leaves for the text: the cell less its text margins on both sides.
    const int room = option->rect.width() - 2 * 3;
    const QString shown = RamCellShownText(option->text, ascii, option->fontMetrics, room);
    if (shown != option->text) {
      option->text = shown;
      option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    }
  }
};

}  // namespace

// A table has no rows or columns below a cell, so a valid parent gives 0.
int TRamModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ramgrid::DataRows; }
int TRamModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 17; }

QVariant TRamModel::data(const QModelIndex& index, int role) const {
  // Without a simulator, or while the model is not live, cells are blank for every role and memory
  // is not read.
  if (!Sim || !Live || !index.isValid()) return {};
  // The cell at Qt row 0, column 16 is grid row 1, column 17, the ASCII text of the first row.
  const int row = index.row() + 1, column = index.column() + 1;
  // The editor asks with EditRole, so it opens with the text that the cell shows.
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return Cp1252ToQString(ramgrid::CellText(*Sim, row, column));
  if (role == Qt::ForegroundRole && ramgrid::CellMarked(*Sim, row, column)) return QColor(Qt::red);
  if (role == Qt::ToolTipRole && column == ramgrid::AsciiColumn)
    return Cp1252ToQString(ramgrid::CellText(*Sim, row, column));
  if (role == Qt::TextAlignmentRole)
    return column == ramgrid::AsciiColumn ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(Qt::AlignCenter));
  return {};
}

// Reads the ASCII text of every row, so its cost grows with the memory. The texts are
// Windows-1252, one byte to a character, which makes size() the number of characters. 0 tells
// FitAsciiColumn that there is nothing to measure.
int TRamModel::WidestAsciiText() const {
  if (!Sim || !Live) return 0;
  int widest = 0;
  for (int row = 1; row <= ramgrid::DataRows; ++row)
    widest = std::max(widest, int(ramgrid::CellText(*Sim, row, ramgrid::AsciiColumn).size()));
  return widest;
}

QVariant TRamModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
  if (o == Qt::Horizontal) {
    if (section < 16) return QString::asprintf("%02X", section);
    return QStringLiteral("ASCII");
  }
  // The address of the row's first byte: section 17 gives 272, shown as 0110.
  return QString::asprintf("%04X", section * 16);
}

Qt::ItemFlags TRamModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only the byte columns can be edited, and only while their contents can be read; the ASCII
  // column is derived from them.
  if (index.isValid() && index.column() < 16 && Sim && Live) f |= Qt::ItemIsEditable;
  return f;
}

bool TRamModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!Sim || role != Qt::EditRole || !index.isValid()) return false;
  const bool written = ramgrid::EditCell(*Sim, index.row() + 1, index.column() + 1,
                                         value.toString().toStdString(), OnRamEdited);
  // The row's ASCII text changes with its byte.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 16));
  // The signal went out even if nothing was written, so a refused entry gives way to what memory
  // holds.
  return written;
}

void TRamModel::SetSimulator(TAbstractDebuger* sim) {
  Sim = sim;
  Refresh();
}

void TRamModel::SetLive(bool live) {
  // Set before the refresh, as the view would otherwise fetch blank cells. Switching it off
  // announces nothing.
  Live = live;
  if (live) Refresh();
}

void TRamModel::Refresh() {
  // The table's shape is fixed, so announcing changed values is enough. No roles are named, which
  // makes the view fetch colours as well as texts.
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

TDebugViewCommand TfrmWatchRAM::Command() const {
  return {"actViewRam", "mnuDebugWindows", "View &RAM", "Ctrl+Shift+F6", 2, Qt::BottomDockWidgetArea};
}

void TfrmWatchRAM::JoinSession(IDebugViewHost& host) {
  // The callback keeps a reference to the host, which must live as long as cells can be edited.
  SetOnRamEdited([this, &host](int address, int value) {
    host.BeginEdit(*this);
    host.WriteData(address, value);
    host.EndEdit(*this);
  });
}

void TfrmWatchRAM::AttachSimulator(TAVRSimulator* sim) { SetSimulator(sim); }

void TfrmWatchRAM::RunEnded() {
  EndRun();
  Repaint();
}

TfrmWatchRAM::TfrmWatchRAM(QWidget* parent) : QWidget(parent) {
  setObjectName("frmWatchRAM");
  setWindowTitle("RAM");
  Model = new TRamModel(this);
  JvStringGrid1 = new QTableView(this);
  JvStringGrid1->setObjectName("JvStringGrid1");
  JvStringGrid1->setModel(Model);
  JvStringGrid1->setFont(QFont("Courier New", 9));
  JvStringGrid1->horizontalHeader()->setDefaultSectionSize(32);
  // The ASCII column holds a row of sixteen printable bytes (" A A ..."); rows with control
  // names are wider and show their whole text as a tool tip.
  const QFontMetrics fm(JvStringGrid1->font());
  const int ascii = fm.horizontalAdvance(QString(" W").repeated(16)) + 16;
  JvStringGrid1->horizontalHeader()->resizeSection(16, ascii);
  // Kept as the least width that FitAsciiColumn asks for.
  AsciiBaseWidth = ascii;
  JvStringGrid1->setItemDelegate(new TRamCellDelegate(JvStringGrid1));
  JvStringGrid1->setTextElideMode(Qt::ElideNone);
  // Connected after AsciiBaseWidth is set, since FitAsciiColumn reads it. Resizing a column does
  // not change the model's data, so the signal does not loop.
  connect(Model, &QAbstractItemModel::dataChanged, this, [this] { FitAsciiColumn(); });
  JvStringGrid1->verticalHeader()->setDefaultSectionSize(20);
  JvStringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  JvStringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(JvStringGrid1);
  // Wide enough for the header column, the sixteen bytes, the ASCII column and a scroll bar.
  const int header = fm.horizontalAdvance("0000") + 24;
  resize(header + 16 * 32 + ascii + 24, 360);
}

QSize TfrmWatchRAM::sizeHint() const {
  const QHeaderView* columns = JvStringGrid1->horizontalHeader();
  const int frame = 2 * JvStringGrid1->frameWidth();
  // Asks for eight of the sixteen byte columns, 256 pixels at the default width of 32, and the
  // ASCII column; a dock can then start narrower and scroll to the rest.
  const int width = frame + JvStringGrid1->verticalHeader()->sizeHint().width() + 8 * columns->sectionSize(0) +
                    columns->sectionSize(16) + JvStringGrid1->verticalScrollBar()->sizeHint().width();
  return {width, QWidget::sizeHint().height()};
}

void TfrmWatchRAM::FitAsciiColumn() {
  const int chars = Model->WidestAsciiText();
  if (chars == 0) return;
  const QFontMetrics fm(JvStringGrid1->font());
  // At 8 pixels a character, 40 characters want 40 * 8 + 16 = 336 pixels, more than the base of 32
  // * 8 + 16 = 272.
  const int wanted = std::max(AsciiBaseWidth, fm.horizontalAdvance(QString(chars, QChar('W'))) + 16);
  QHeaderView* header = JvStringGrid1->horizontalHeader();
  // Only a wider content widens it again: a column the user narrowed stays so meanwhile.
  if (wanted > FittedWidth && header->sectionSize(16) < wanted) header->resizeSection(16, wanted);
  // Holds the widest width wanted so far and never falls. After 336, a column narrowed to 200
  // stays there while the content wants 336 or less; 41 characters want 344 and widen it again.
  FittedWidth = std::max(FittedWidth, wanted);
}
