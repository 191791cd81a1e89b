/*
 * Shows two memory buffers in dialogs: a painted text dump that only reads its bytes, and an
 * editable grid of 16 bytes per row. SetBuffer stores the caller's pointer and size, Prepare sizes
 * the widgets for them and RefreshView draws the current bytes, so a buffer that moves or changes
 * size has to be set again. In the dump, the scroll bar's value is the first row, and painting
 * asks the dialog for the rows from there. In the grid, the current cell ties the table, the hex
 * field and the address label together: keys typed on the grid go to the field, and each change of
 * the field's text is written to the buffer at that cell.
 */
#include "Views.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "BufferViews.h"

namespace chipburn {

namespace {
QFont DumpFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

// Builds the strip with the size label and two buttons shared by both dialogs. The label and the
// button row come back through the reference parameters, so a caller can insert more widgets into
// the row, as the grid dialog does with its address label and hex field.
QWidget* TopPanel(QWidget* parent, QLabel*& sizeLabel, const std::function<void()>& erase,
                  const std::function<void()>& randomize, QHBoxLayout*& row, bool sizeOnOwnRow) {
  auto* top = new QWidget(parent);
  auto* rows = new QVBoxLayout(top);
  rows->setContentsMargins(6, 4, 15, 4);
  rows->setSpacing(4);
  sizeLabel = new QLabel(top);
  row = new QHBoxLayout;
  // With the label on its own line, a stretch pushes the buttons to the right; otherwise the label
  // takes the spare width and has the same effect.
  if (sizeOnOwnRow) {
    rows->addWidget(sizeLabel);
    row->addStretch(1);
  } else {
    row->addWidget(sizeLabel, 1);
  }
  rows->addLayout(row);
  auto* e = new QPushButton("Erase", top);
  e->setObjectName("Button_Erase");
  auto* r = new QPushButton("Randomize", top);
  r->setObjectName("Button_Randomize");
  QObject::connect(e, &QPushButton::clicked, top, erase);
  QObject::connect(r, &QPushButton::clicked, top, randomize);
  row->addWidget(e);
  row->addWidget(r);
  return top;
}
}  // namespace

// The dump, painted from the buffer: one text row per 8 bytes.
class TDumpArea final : public QWidget {
public:
  explicit TDumpArea(TForm_FLASH* view) : QWidget(view), view_(view) {
    setObjectName("PaintBox");
    setFont(DumpFont());
    // The white background is filled before each paint, so paintEvent draws text only and no old
    // rows show through.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    const int h = QFontMetrics(font()).height();
    const QStringList rows = view_->VisibleRows();
    // drawText takes the baseline, not the top of the line, hence the ascent. With a height of 16
    // and an ascent of 13, row 2 is drawn at y = 45.
    for (int i = 0; i < rows.size(); ++i)
      painter.drawText(10, i * h + QFontMetrics(font()).ascent(), rows[i]);
  }

private:
  TForm_FLASH* view_;
};

TForm_FLASH::TForm_FLASH(QWidget* parent, int screenHeight) : QDialog(parent), rows_(FlashViewRows(screenHeight)) {
  setObjectName("Form_FLASH");
  setWindowTitle("Program Memory Dump - Read Only");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QHBoxLayout* row;
  // The callbacks are tested at click time, so they may be assigned after construction. The
  // refresh comes second because it has to show the bytes the callback left behind.
  top_ = TopPanel(this, sizeLabel_, [this] { if (onErase) onErase(); RefreshView(); },
                  [this] { if (onRandomize) onRandomize(); RefreshView(); }, row, false);
  layout->addWidget(top_);
  auto* body = new QHBoxLayout;
  area_ = new TDumpArea(this);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName("ScrollBar");
  body->addWidget(area_, 1);
  body->addWidget(scroll_);
  layout->addLayout(body, 1);
  // Every scroll repaints the dump; the page never reaches past the last row.
  connect(scroll_, &QScrollBar::valueChanged, this, [this] { area_->update(); });
}

// Only the pointer is kept, so the buffer must stay valid while the dialog can paint. A null
// buffer gives an empty dump.
void TForm_FLASH::SetBuffer(const std::uint8_t* buffer, std::uint32_t size) {
  buffer_ = buffer;
  size_ = size;
  Prepare();
}

void TForm_FLASH::Prepare() {
  // Qt's maximum is the highest first row: the page is not part of it.
  scroll_->setRange(0, FlashTopLimit(size_, rows_));
  scroll_->setPageStep(rows_);
  scroll_->setSingleStep(1);
  // Going to the top emits valueChanged only if the position was not 0 already, so the refresh at
  // the end is what guarantees a repaint for a new buffer.
  scroll_->setValue(0);
  const int h = QFontMetrics(area_->font()).height();
  // A row formatted without a buffer serves to measure the text; the 20 is the 10 pixel left
  // margin of paintEvent plus as much on the right. The minimum of 378 covers dump and scroll bar
  // together, so the bar's width is added here and taken off again below. With 300 pixels of text
  // and a 16 pixel bar, the sum is 336, 378 wins and the area gets 362.
  const int width = QFontMetrics(area_->font()).horizontalAdvance(
                        FlashDumpRow(nullptr, 0, 0).c_str()) + 20 + scroll_->sizeHint().width();
  area_->setMinimumSize(std::max(378, width) - scroll_->sizeHint().width(), h * rows_ + 2);
  adjustSize();
  RefreshView();
}

int TForm_FLASH::Position() const { return scroll_->value(); }

QStringList TForm_FLASH::VisibleRows() const {
  QStringList out;
  if (!buffer_) return out;
  // The span includes its last row, so the loop runs up to and including it.
  const TRowSpan s = FlashVisibleRows(scroll_->value(), rows_, size_);
  for (int r = s.first; r <= s.last; ++r) out << QString::fromLatin1(FlashDumpRow(buffer_, size_, r).c_str());
  return out;
}

void TForm_FLASH::RefreshView() {
  // Whole kilobytes by integer division: 8192 bytes show as 8K, and anything below 1024 as 0K.
  sizeLabel_->setText(QString("FLASH Memory Size: %1K").arg(size_ / 1024));
  area_->update();
}

void TForm_FLASH::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // right() is the last pixel inside the rectangle, hence the + 1. With right() at 1919 and a
  // frame 400 wide, the window starts at 1520 and ends exactly at 1919.
  if (QScreen* s = screen()) move(s->availableGeometry().right() - frameGeometry().width() + 1, s->availableGeometry().top());
}

void TForm_FLASH::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, for example on minimising, and does not count
  // as closing.
  if (!event->spontaneous() && onClosed) onClosed();
}

void TForm_FLASH::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() != Qt::NoModifier) return;
  // Only the sign of the turn counts, so one event moves by one step however large its delta is.
  const int steps = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
  scroll_->setValue(FlashWheel(scroll_->value(), steps, size_, rows_));
  event->accept();
}

void TForm_FLASH::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- EEPROM

TForm_EE::TForm_EE(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_EE");
  setWindowTitle("EEprom Dump");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFont(DumpFont());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QHBoxLayout* row;
  top_ = TopPanel(this, sizeLabel_, [this] { if (onErase) onErase(); RefreshView(); },
                  [this] { if (onRandomize) onRandomize(); RefreshView(); }, row, true);
  adr_ = new QLabel("0x0000", top_);
  adr_->setObjectName("AdrLabel");
  edit_ = new QLineEdit(top_);
  edit_->setObjectName("HexEdit");
  edit_->setMaxLength(2);
  edit_->setFixedWidth(QFontMetrics(edit_->font()).horizontalAdvance("WWW") + 10);
  row->insertWidget(0, adr_);
  row->insertWidget(1, edit_);
  layout->addWidget(top_);
  grid_ = new QTableWidget(16, 17, this);
  grid_->setObjectName("DataGrid");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(19);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  const int cell = QFontMetrics(grid_->font()).horizontalAdvance("WW") + 8;
  grid_->setColumnWidth(0, std::max(50, QFontMetrics(grid_->font()).horizontalAdvance("0xFFFF") + 8));
  for (int c = 1; c <= 16; ++c) grid_->setColumnWidth(c, cell);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(grid_, 1);
  // Both widgets send their keys through eventFilter: the grid to pass typing on to the field, the
  // field to check and convert it.
  grid_->installEventFilter(this);
  edit_->installEventFilter(this);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int r, int c) { SelectCell(r, c); });
  // textChanged also fires for setText, unlike textEdited. Code that merely displays a byte must
  // therefore block the field's signals, while LeaveEdit relies on them.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { EditChanged(t); });
  connect(edit_, &QLineEdit::editingFinished, this, [this] { LeaveEdit(); });
  // Cells are filled only for the visible rows, so each scroll has to fill the rows it brings into
  // view.
  connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshView(); });
}

// Hiding the dialog on its way out takes the focus from the hex field, which then reports its
// editing finished: by then this object is only a QDialog, so the field must be heard no more.
TForm_EE::~TForm_EE() { edit_->disconnect(this); }

// The pointer is not const because edits go straight into the caller's buffer; there is no
// separate copy to apply or cancel.
void TForm_EE::SetBuffer(std::uint8_t* buffer, std::uint32_t size) {
  buffer_ = buffer;
  size_ = size;
  Prepare();
}

void TForm_EE::Prepare() {
  sizeLabel_->setText(QString("EEPROM Memory Size: %1 Bytes").arg(size_));
  const int rows = EepromRows(size_);
  grid_->setRowCount(rows);
  int width = 4;
  for (int c = 0; c <= 16; ++c) width += grid_->columnWidth(c);
  width += grid_->verticalScrollBar()->sizeHint().width();
  grid_->setFixedHeight(EepromShownRows(size_) * grid_->verticalHeader()->defaultSectionSize() +
                        2 * grid_->frameWidth());
  setFixedWidth(width);
  adjustSize();
  // Column 0 holds the row caption, so the first byte is in column 1. An empty buffer has no rows
  // and gets row -1, meaning no current cell. If the cell was current already, no signal comes,
  // and RefreshView reloads the field instead.
  grid_->setCurrentCell(rows > 0 ? 0 : -1, 1);
  RefreshView();
}

void TForm_EE::RefreshView() {
  if (!buffer_) return;
  const int rows = grid_->rowCount();
  // Only rows that exist: the one past the last visible row may not.
  const int first = std::max(0, grid_->rowAt(0));
  // rowAt gives -1 when the rows end above the bottom of the viewport; then all rows to the end
  // are filled. Otherwise one more is taken: with rows 10 to 25 visible, 10 to 26 are filled.
  // Without rows, last becomes -1 and the loop does not run.
  int last = grid_->rowAt(grid_->viewport()->height() - 1);
  last = last < 0 ? rows - 1 : std::min(rows - 1, last + 1);
  for (int r = first; r <= last; ++r) {
    auto set = [&](int c, const QString& t) {
      // Items are created the first time their row is shown, and the table owns them from setItem
      // on.
      QTableWidgetItem* item = grid_->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        grid_->setItem(r, c, item);
      }
      if (item->text() != t) item->setText(t);
    };
    set(0, QString::fromLatin1(EepromRowCaption(r).c_str()));
    for (int c = 1; c <= 16; ++c) {
      // The caption column shifts bytes by one: row 2, column 5 is 2 * 16 + 5 - 1 = 36. Cells past
      // the end of the buffer stay blank.
      const std::uint32_t at = std::uint32_t(r) * 16 + std::uint32_t(c) - 1;
      set(c, at < size_ ? QString::fromLatin1(HexByte(buffer_[at]).c_str()) : QString());
    }
  }
  const int r = grid_->currentRow(), c = grid_->currentColumn();
  if (r >= 0 && c >= 1) {
    // Without the blocker, showing the byte would count as an edit and run EditChanged.
    const QSignalBlocker block(edit_);
    const std::uint32_t at = std::uint32_t(r) * 16 + std::uint32_t(c) - 1;
    edit_->setText(at < size_ ? QString::fromLatin1(HexByte(buffer_[at]).c_str()) : QString());
    adr_->setText(QString::fromLatin1(EepromAddressCaption(r, c).c_str()));
  }
}

void TForm_EE::SelectCell(int row, int col) {
  if (row < 0 || col < 1 || !buffer_) return;
  const std::uint32_t at = std::uint32_t(row) * 16 + std::uint32_t(col) - 1;
  const QString text = at < size_ ? QString::fromLatin1(HexByte(buffer_[at]).c_str()) : QString();
  if (edit_->text() != text) {
    const QSignalBlocker block(edit_);
    edit_->setText(text);
  }
  adr_->setText(QString::fromLatin1(EepromAddressCaption(row, col).c_str()));
}

// Runs on each keystroke, so the buffer already changes after the first digit. Only the current
// cell is updated in the grid, with the text as typed so far.
void TForm_EE::EditChanged(const QString& text) {
  const int r = grid_->currentRow(), c = grid_->currentColumn();
  if (!buffer_ || r < 0 || c < 1) return;
  const std::uint32_t at = std::uint32_t(r) * 16 + std::uint32_t(c) - 1;
  if (at >= size_) return;
  buffer_[at] = HexEditValue(text.toStdString());
  if (QTableWidgetItem* item = grid_->item(r, c)) item->setText(text.toUpper());
}

// The signals stay unblocked here on purpose: setText runs EditChanged, which stores the
// normalised value in the current cell. That cell must still be the edited one when this is
// called.
void TForm_EE::LeaveEdit() {
  const QString t = QString::fromStdString(HexEditNormalised(edit_->text().toStdString()));
  if (t != edit_->text()) edit_->setText(t);
}

bool TForm_EE::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  // Stays 0 for keys that give no single Latin-1 character, except Backspace.
  const char ch = text.size() == 1 ? text[0].toLatin1() : (key->key() == Qt::Key_Backspace ? '\b' : 0);
  if (watched == grid_) {
    const bool hex = ch == '\b' || (ch && QString("0123456789abcdefABCDEF").contains(QChar(ch)));
    if (hex) {
      edit_->setFocus();
      // Selecting the old text lets the first digit replace it. The copied key passes through this
      // filter again as a key of the field, so the checks below apply to it too.
      edit_->selectAll();
      QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
      QApplication::sendEvent(edit_, &copy);
      return true;
    }
  } else if (watched == edit_) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The order matters: the text is normalised and the focus moved, which can trigger LeaveEdit
      // again, while the edited cell is still current. Moving first would write the old text into
      // the next cell.
      LeaveEdit();
      int r = grid_->currentRow(), c = grid_->currentColumn();
      EepromNextCell(r, c, grid_->rowCount());
      grid_->setFocus();
      grid_->setCurrentCell(r, c);
      return true;
    }
    if (key->key() == Qt::Key_Escape) return QDialog::eventFilter(watched, event);
    if (ch == 0) return QDialog::eventFilter(watched, event);  // arrows, Tab and the like
    // A refused key is swallowed by returning true, so the field never sees it.
    if (!HexEditAccepts(edit_->text().toStdString(), edit_->hasSelectedText(), ch)) return true;
    // A lower-case digit is replaced by an upper-case copy, "a" by "A". The filter is off while
    // the copy is sent, so it reaches the field without a second check.
    if (ch != '\b' && text != text.toUpper()) {
      QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), text.toUpper());
      edit_->removeEventFilter(this);
      QApplication::sendEvent(edit_, &upper);
      edit_->installEventFilter(this);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TForm_EE::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* s = screen()) {
    const QRect a = s->availableGeometry();
    // Bottom right corner, with 28 pixels left free below. With bottom() at 1039 and a frame 500
    // high, the window starts at 512 and ends at 1011.
    move(a.right() - frameGeometry().width() + 1, a.bottom() - frameGeometry().height() - 28 + 1);
  }
  // The visible rows depend on the viewport's height, which may differ from what it was in
  // Prepare.
  RefreshView();
}

void TForm_EE::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous() && onClosed) onClosed();
}

void TForm_EE::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace chipburn
