/*
 * Shows build messages as rows of a four-column tree list and keeps the message objects behind
 * them. AddMessage appends one list item and one entry to messages_, and ClearMessages empties
 * both, so a row number is valid for either; code that inserts, removes or sorts rows must keep
 * them in step. Activating a row passes its number to OnOpenRow, if one is set, and the receiver
 * can fetch the message through RowMessage. The context menu copies the selected row's cells to
 * the clipboard.
 */
#include "frmMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "MessageRows.h"

namespace {

QColor KindColor(const TErrorStructure& m) {
  // Kinds 4 and 5 keep the window's colours, though no stage reports them today.
  switch (m.Kind) {
    case mkError: return QColor(0xFF, 0, 0);
    // Among hints, only the infinite-loop code gets teal; the others are navy.
    case mkHint: return m.Code == hcInfiniteLoop ? QColor(0, 0x80, 0x80) : QColor(0, 0, 0x80);
    case mkWarning:
    case 4: return QColor(0x80, 0, 0x80);
    case mkStatus: return QColor(0, 0x80, 0);
    case 5: return QColor(0, 0, 0xFF);
    default: return QApplication::palette().color(QPalette::WindowText);
  }
}

// Draws each cell as the style does, then the list's grid line under it. (A style sheet rule
// for the items would take their painting over and lose the selection's colours: the selected
// row's text came out in the highlight's text colour on the plain background, unreadable.)
class TGridLineDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // The painter is shared with the cells drawn afterwards, so the pen change must not outlast
    // this call.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};

}  // namespace

TfrmMessage::TfrmMessage(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this)) {
  setObjectName("frmMessage");
  setWindowTitle("Messages");
  list_->setObjectName("MessagesList");
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHeaderLabels({"Line/Column", "Message No.", "Message Text", "Unit"});
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 100);
  list_->setColumnWidth(2, 350);
  list_->setColumnWidth(3, 300);
  // The view does not take ownership of a delegate; passing list_ as parent is what gets it
  // deleted.
  list_->setItemDelegate(new TGridLineDelegate(list_));
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
    const int row = list_->indexOfTopLevelItem(item);
    if (row >= 0 && OnOpenRow) OnOpenRow(row);
  });
  // The position arrives in viewport coordinates, hence the mapping through viewport() below.
  // Copying acts on the selected row, not on the point clicked, and is disabled when nothing is
  // selected.
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* copy = menu.addAction("&Copy as text");
    copy->setEnabled(SelectedRow() >= 0);
    connect(copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(SelectedRowText()); });
    menu.exec(list_->viewport()->mapToGlobal(at));
  });
}

TfrmMessage::~TfrmMessage() = default;

// Takes ownership of the message; a null one adds no row.
void TfrmMessage::AddMessage(std::unique_ptr<TErrorStructure> message, bool showPosition) {
  if (!message) return;
  const TMessageRow row = MakeMessageRow(*message, showPosition);
  auto* item = new QTreeWidgetItem({QString::fromStdString(row.LineColumn), QString::fromStdString(row.Number),
                                    QString::fromStdString(row.Text), QString::fromStdString(row.Unit)});
  // The colour has to be read before the message is moved into messages_ below. It is fixed here,
  // so a later palette change does not recolour existing rows.
  for (int c = 0; c < 4; ++c) item->setForeground(c, KindColor(*message));
  messages_.push_back(std::move(message));
  list_->addTopLevelItem(item);
}

void TfrmMessage::ClearMessages() {
  // Repainting is held off while rows go one by one, last first. takeTopLevelItem hands the item
  // to the caller, which must delete it.
  list_->setUpdatesEnabled(false);
  while (list_->topLevelItemCount() > 0) delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
  messages_.clear();
  list_->setUpdatesEnabled(true);
}

int TfrmMessage::RowCount() const { return list_->topLevelItemCount(); }

// Answers null for a row out of range; the pointer stays owned by messages_ and dies with
// ClearMessages.
const TErrorStructure* TfrmMessage::RowMessage(int row) const {
  return row >= 0 && row < static_cast<int>(messages_.size()) ? messages_[row].get() : nullptr;
}

QStringList TfrmMessage::RowTexts(int row) const {
  QStringList out;
  if (QTreeWidgetItem* item = list_->topLevelItem(row))
    for (int c = 0; c < 4; ++c) out << item->text(c);
  return out;
}

// Changes the first cell only, not the stored message, so RowTexts and the copied text show the
// new caption.
void TfrmMessage::SetRowCaption(int row, const QString& caption) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(0, caption);
}

int TfrmMessage::SelectedRow() const {
  const auto items = list_->selectedItems();
  return items.isEmpty() ? -1 : list_->indexOfTopLevelItem(items.first());
}

void TfrmMessage::SelectRow(int row) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
  }
}

void TfrmMessage::ScrollToRow(int row) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) list_->scrollToItem(item);
}

// Joins the cells with single spaces: a, b, c and d give "a b c d". Without a selection the result
// is empty.
QString TfrmMessage::SelectedRowText() const {
  const int row = SelectedRow();
  return row < 0 ? QString() : RowTexts(row).join(' ');
}
