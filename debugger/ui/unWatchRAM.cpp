#include "unWatchRAM.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableView>
#include <QVBoxLayout>

#include "Cp1252Text.h"
#include "DebugViews.h"
#include "unDebugger.h"

int TRamModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ramgrid::DataRows; }
int TRamModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 17; }

QVariant TRamModel::data(const QModelIndex& index, int role) const {
  if (!Sim || !Live || !index.isValid()) return {};
  const int row = index.row() + 1, column = index.column() + 1;
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return Cp1252ToQString(ramgrid::CellText(*Sim, row, column));
  if (role == Qt::ForegroundRole && ramgrid::CellMarked(*Sim, row, column)) return QColor(Qt::red);
  if (role == Qt::ToolTipRole && column == ramgrid::AsciiColumn)
    return Cp1252ToQString(ramgrid::CellText(*Sim, row, column));
  if (role == Qt::TextAlignmentRole)
    return column == ramgrid::AsciiColumn ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(Qt::AlignCenter));
  return {};
}

QVariant TRamModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
  if (o == Qt::Horizontal) {
    if (section < 16) return QString::asprintf("%02X", section);
    return QStringLiteral("ASCII");
  }
  return QString::asprintf("%04X", section * 16);
}

Qt::ItemFlags TRamModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() < 16 && Sim && Live) f |= Qt::ItemIsEditable;
  return f;
}

bool TRamModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!Sim || role != Qt::EditRole || !index.isValid()) return false;
  const bool written = ramgrid::EditCell(*Sim, index.row() + 1, index.column() + 1,
                                         value.toString().toStdString(), OnRamEdited);
  // The row's ASCII text changes with its byte.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 16));
  return written;
}

void TRamModel::SetSimulator(TAbstractDebuger* sim) {
  Sim = sim;
  Refresh();
}

void TRamModel::SetLive(bool live) {
  Live = live;
  if (live) Refresh();
}

void TRamModel::Refresh() {
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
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
