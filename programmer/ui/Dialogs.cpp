/*
 * Builds chipburn's small windows in code and ties each to the plain data it shows: setup flags,
 * file facts, the version history and the core's device list. The Setup dialog never touches the
 * program's settings itself: the caller loads it, runs it and reads the boxes back, so one object
 * can be shown again and again. The two USB widgets work on the UsbDevices object they are given
 * by reference; they read its list and selection anew when they refresh or paint, so code that
 * changes it must ask them to. Links of the about window pass one check before the desktop gets
 * them.
 */
#include "Dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QUrl>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BufferViews.h"
#include "ChipTable.h"
#include "UsbDevices.h"

namespace chipburn {

namespace {
// The bytes are read in the locale's encoding. The text goes through c_str(), so the conversion
// stops at the first zero byte.
QString Q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
}

TForm_Settings::TForm_Settings(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_Settings");
  setWindowTitle("Setup");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Program/Verify Options:", this);
  auto* g = new QVBoxLayout(group);
  // A box's index is its identity: Load, Boxes and the Box accessor use the same 0 to 4, so these
  // names, the texts below and those methods must change together.
  const char* names[5] = {"CheckBox_ProgMemory", "CheckBox_EEPROM", "CheckBox_LOCK", "CheckBox_FUSE",
                          "CheckBox_VerifyWrites"};
  const char* texts[5] = {"Program Memory", "EEPROM", "LOCK bits", "FUSE bits", "Verify Chip Writes"};
  for (int i = 0; i < 5; ++i) {
    // The first four boxes belong to the group, the fifth to the dialog. The cast gives both arms
    // of the choice a common type, which QGroupBox* and TForm_Settings* lack.
    boxes_[i] = new QCheckBox(texts[i], i < 4 ? static_cast<QWidget*>(group) : this);
    boxes_[i]->setObjectName(names[i]);
    // Checked is only the state before the first Load, which sets all five boxes.
    boxes_[i]->setChecked(true);
    if (i < 4) g->addWidget(boxes_[i]);
  }
  layout->addWidget(group);
  layout->addWidget(boxes_[4]);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("Ok", this);
  ok->setObjectName("Button_Ok");
  // As the default button, Ok is also what Enter presses in the dialog.
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Button_Cancel");
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_Settings::Load(const TSetup& s) {
  boxes_[0]->setChecked(s.ProgramMemory);
  boxes_[1]->setChecked(s.Eeprom);
  boxes_[2]->setChecked(s.LockBits);
  boxes_[3]->setChecked(s.FuseBits);
  boxes_[4]->setChecked(s.VerifyChipWrites);
}

// Builds a new TSetup from the boxes and changes nothing else. The caller decides whether it
// counts, so after Cancel it is simply not asked for.
TSetup TForm_Settings::Boxes() const {
  TSetup s;
  s.ProgramMemory = boxes_[0]->isChecked();
  s.Eeprom = boxes_[1]->isChecked();
  s.LockBits = boxes_[2]->isChecked();
  s.FuseBits = boxes_[3]->isChecked();
  s.VerifyChipWrites = boxes_[4]->isChecked();
  return s;
}

void TForm_Settings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The dialog object lives on between openings, and Qt would give the focus back to the widget
  // that had it last. The button is found by its object name, so renaming it would silently end
  // this.
  if (auto* ok = findChild<QPushButton*>("Button_Ok")) ok->setFocus();
}

// ---------------------------------------------------------------- File Information

TForm_FInfo::TForm_FInfo(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_FInfo");
  setWindowTitle("File Information");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName("Edit_FileName");
  name_->setReadOnly(true);
  folder_ = new QLineEdit(this);
  folder_->setObjectName("Edit_FileLocation");
  folder_->setReadOnly(true);
  folder_->setMinimumWidth(320);
  size_ = new QLabel("?", this);
  size_->setObjectName("Label_FileSize");
  auto* attrs = new QWidget(this);
  attrs->setObjectName("CheckListBox_Fattr");
  auto* a = new QVBoxLayout(attrs);
  a->setContentsMargins(0, 0, 0, 0);
  archive_ = new QCheckBox("Archive", attrs);
  hidden_ = new QCheckBox("Hidden", attrs);
  readOnly_ = new QCheckBox("Read Only", attrs);
  system_ = new QCheckBox("System", attrs);
  // The same four boxes, in the same order, are walked by Attribute, which finds them by their
  // label text.
  for (QCheckBox* b : {archive_, hidden_, readOnly_, system_}) {
    a->addWidget(b);
    // The boxes only display: a click puts the file's own state back.
    connect(b, &QCheckBox::clicked, this, [this] { SetAttributes(); });
  }
  form->addRow("File Name:", name_);
  form->addRow("File Location:", folder_);
  form->addRow("File Attributes:", attrs);
  form->addRow("File Size:", size_);
  layout->addLayout(form);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("Button_Close");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  layout->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm_FInfo::ShowFile(const std::string& path) {
  // The path must be stored before SetAttributes runs, because that method reads the facts of
  // path_ again, here and after each click on a box.
  path_ = path;
  const TFileFacts f = ReadFileFacts(path);
  name_->setText(Q(f.Name));
  folder_->setText(Q(f.Folder));
  // A file of 1536 bytes shows as "1536 Bytes"; a file that is not there shows "?", which keeps it
  // apart from an empty one with "0 Bytes".
  size_->setText(f.Exists ? QString("%1 Bytes").arg(qulonglong(f.Size)) : QString("?"));
  SetAttributes();
}

// Reads the file's state from disk at each call, so a click also picks up a change made since
// ShowFile. It is connected to clicked, which setChecked does not emit; with toggled, the calls
// below would lead back into this method.
void TForm_FInfo::SetAttributes() {
  const TFileFacts f = ReadFileFacts(path_);
  // Linux files carry no archive or system attribute.
  archive_->setChecked(false);
  system_->setChecked(false);
  hidden_->setChecked(f.Hidden);
  readOnly_->setChecked(f.ReadOnly);
}

QString TForm_FInfo::FileNameText() const { return name_->text(); }
QString TForm_FInfo::FolderText() const { return folder_->text(); }
QString TForm_FInfo::SizeText() const { return size_->text(); }
// The name must equal a label exactly, as in "Read Only" with its space. An unknown name gives
// false, the same answer as a box that is not checked.
bool TForm_FInfo::Attribute(const QString& name) const {
  for (QCheckBox* b : {archive_, hidden_, readOnly_, system_})
    if (b->text() == name) return b->isChecked();
  return false;
}

// ---------------------------------------------------------------- About

namespace {
// White bold text of `pixels` height, centred in `r`.
void Inscribe(QPainter& p, const QRect& r, int pixels, const char* text) {
  // The painter keeps the white pen and this font afterwards, so the two drawing functions call
  // this last.
  p.setPen(Qt::white);
  QFont f;
  // A size in pixels, not points, keeps the text inside its rectangle whatever the resolution of
  // the screen.
  f.setPixelSize(pixels);
  f.setBold(true);
  p.setFont(f);
  p.drawText(r, Qt::AlignCenter, text);
}

// A 64 x 64 picture on white, drawn by `draw`.
template <typename Draw>
QPixmap Picture(Draw draw) {
  // The coordinates in the drawing functions are fixed for these 64 pixels; another size would
  // need new ones there.
  QPixmap pm(64, 64);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pm;
}

// The two pictures: the chip and the programmer with its cable.
void DrawChip(QPainter& p) {
  p.setPen(QPen(QColor(90, 90, 90), 2));
  // Five pairs of pins at y = 14, 23, 32, 41 and 50. They end at x = 14 and start at x = 50, the
  // two sides of the body, which is drawn after them and covers their inner ends.
  for (int i = 0; i < 5; ++i) {
    const int y = 14 + i * 9;
    p.drawLine(4, y, 14, y);
    p.drawLine(50, y, 60, y);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  p.drawRoundedRect(QRect(14, 6, 36, 52), 3, 3);
  p.setBrush(QColor(120, 120, 120));
  p.drawEllipse(QPoint(22, 14), 3, 3);
  Inscribe(p, QRect(14, 26, 36, 14), 10, "AVR");
}

void DrawProgrammer(QPainter& p) {
  p.setPen(QPen(QColor(30, 30, 30), 3));
  p.setBrush(Qt::NoBrush);
  // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
  // starts at the top (90) and runs 180 degrees over the left side to the bottom.
  p.drawArc(QRect(2, 30, 30, 30), 90 * 16, 180 * 16);  // the USB cable
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0, 150, 0));
  // Drawn after the cable, so the body covers the part of the arc that reaches under it.
  p.drawRoundedRect(QRect(18, 8, 40, 26), 4, 4);
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRect(10, 16, 8, 10));  // the plug
  p.setBrush(QColor(255, 60, 60));
  p.drawEllipse(QPoint(50, 14), 3, 3);
  Inscribe(p, QRect(18, 20, 40, 12), 9, "USB");
}
}  // namespace

// One opener serves every about window. Links reach it through OpenAddress, so a replacement still
// sees just the addresses that passed the scheme check.
std::function<bool(const QString&)> TForm_About::opener = [](const QString& address) {
  return QDesktopServices::openUrl(QUrl(address));
};

bool TForm_About::OpenAddress(const QString& address) {
  // Only web pages and mail: an address must never start a program.
  const QString scheme = QUrl(address).scheme();
  // QUrl gives the scheme in lower case, so "HTTPS" passes too. An address without a scheme has an
  // empty one and is refused here, before the opener is asked.
  if (scheme != "https" && scheme != "http" && scheme != "mailto") return false;
  // An empty opener counts as a failure to open instead of throwing bad_function_call.
  return opener && opener(address);
}

// A link of the about window: its address opens on a click.
class TAboutLink final : public QLabel {
public:
  // The class has no Q_OBJECT, so the about window tells links from plain labels with
  // dynamic_cast; qobject_cast could not.
  TAboutLink(const QString& text, const QString& address, QWidget* parent) : QLabel(text, parent), address_(address) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(address);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 200));
    setPalette(pal);
  }

protected:
  // The press stays here: it would close the window on its way up.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  // Having accepted the press, the link also gets the release, even when the pointer has moved off
  // it. The test of the rectangle lets the user call the click off by dragging away first.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) TForm_About::OpenAddress(address_);
  }

private:
  QString address_;
};

const char* const TForm_About::kWeb = "https://www.example.com/chipburn/";
const char* const TForm_About::kSupportMail = "mailto:support@example.com";
const char* const TForm_About::kBugMail = "mailto:chipburn-bugs@example.com";

// Without a frame there is no title bar to close the window with; the mouse press below and
// QDialog's own handling of Esc do that.
TForm_About::TForm_About(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Form_About");
  setWindowTitle("About");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName("MainPanel");
  panel->setFrameShape(QFrame::Box);
  panel->setAutoFillBackground(true);
  // The white takes effect because the panel fills its own background; a plain child widget would
  // let the dialog's colour show through.
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  auto* p = new QVBoxLayout(panel);
  p->setContentsMargins(14, 12, 14, 12);
  auto* pictures = new QHBoxLayout;
  for (const auto& [name, pixmap] : {std::pair<const char*, QPixmap>{"Image1", Picture(DrawChip)},
                                     std::pair<const char*, QPixmap>{"Image2", Picture(DrawProgrammer)}}) {
    auto* image = new QLabel(panel);
    image->setObjectName(name);
    image->setPixmap(pixmap);
    image->setFixedSize(pixmap.size());
    pictures->addWidget(image);
  }
  auto* title = new QLabel("CHIPBURN Programmer\nVersion 2.08", panel);
  title->setObjectName("Label_Title");
  QFont f = title->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 3);
  title->setFont(f);
  pictures->addSpacing(8);
  pictures->addWidget(title, 1);
  p->addLayout(pictures);
  // The number of chips is taken from the table, so the notice follows when chips are added or
  // removed.
  auto* notice = new QLabel(
      QString("Flash programmer for the USB programming device and %1 AVR chips:\nreads, writes, verifies and erases "
              "FLASH, EEPROM, fuses and lock bits.\nFree software, part of the kestrel project.")
          .arg(ChipTable().size()),
      panel);
  notice->setObjectName("Label_Notice");
  p->addSpacing(6);
  p->addWidget(notice);
  auto* links = new QGridLayout;
  links->setHorizontalSpacing(10);
  const struct {
    const char* caption;
    const char* name;
    const char* address;
  } rows[] = {{"Web:", "Link_Web", kWeb}, {"Support:", "Link_Support", kSupportMail}, {"Bug reports:", "Link_Bugs", kBugMail}};
  int row = 0;
  for (const auto& r : rows) {
    const QString address = r.address;
    auto* caption = new QLabel(r.caption, panel);
    // "mailto:" is seven characters long, so mid(7) leaves the bare mailbox as the visible text,
    // while the link keeps the whole address for opening. A web address is shown as it is.
    auto* link = new TAboutLink(address.startsWith("mailto:") ? address.mid(7) : address, address, panel);
    link->setObjectName(r.name);
    links->addWidget(caption, row, 0);
    links->addWidget(link, row++, 1);
  }
  links->setColumnStretch(1, 1);
  p->addSpacing(6);
  p->addLayout(links);
  auto* hint = new QLabel("Click or press Esc to close.", panel);
  hint->setObjectName("Label_Close");
  p->addSpacing(6);
  p->addWidget(hint);
  // A click on the panel, a picture or a text closes the window; the links open instead.
  for (QLabel* l : panel->findChildren<QLabel*>())
    if (!dynamic_cast<TAboutLink*>(l)) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(panel);
}

// Presses on the plain labels pass through to the panel, which ignores them, so they end up here.
// A link accepts its press and thereby keeps the window open.
void TForm_About::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  close();
}

// ---------------------------------------------------------------- Changes

TForm_Changes::TForm_Changes(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_Changes");
  setWindowTitle("Changes");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo");
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The history is read as Latin-1, one character per byte, and its line ends are brought to the
  // single "\n" that Qt's text uses.
  memo_->setPlainText(QString::fromLatin1(VersionHistory()).replace("\r\n", "\n"));
  memo_->setMinimumSize(520, 300);
  layout->addWidget(memo_);
}

QString TForm_Changes::Text() const { return memo_->toPlainText(); }

// ---------------------------------------------------------------- USB

TForm_USB::TForm_USB(UsbDevices& usb, QWidget* parent) : QDialog(parent), usb_(usb) {
  setObjectName("Form_USB");
  setWindowTitle("Select USB Programmer Device");
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox_Devices");
  list_->setMinimumSize(360, 120);
  layout->addWidget(list_);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Button_OK");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The rows are a copy made by RefreshList, while the index is used on the live device list, so
  // it is checked against the present size of that list. After the selection, onChanged lets the
  // owner repaint what depends on it.
  auto pick = [this](QListWidgetItem* item) {
    const int i = list_->row(item);
    if (i < 0 || i >= int(usb_.Devices.size())) return;
    usb_.Select(i);
    if (onChanged) onChanged();
  };
  connect(list_, &QListWidget::itemClicked, this, pick);
  // A double click emits both signals, so pick runs more than once, with the same row each time.
  connect(list_, &QListWidget::itemDoubleClicked, this, pick);
}

void TForm_USB::RefreshList() {
  // Holds back the list's signals until the method returns, so nobody is told of a half-filled
  // list. The view still updates, since its model is an object of its own.
  const QSignalBlocker block(list_);
  list_->clear();
  // A device without a description is listed by its path, so no row is blank.
  for (const TDevice& d : usb_.Devices) list_->addItem(Q(d.Description.empty() ? d.Path : d.Description));
  // A negative index means that no programmer is selected; the list then stays without a current
  // row.
  const int selected = usb_.SelectedDevice();
  if (selected >= 0) list_->setCurrentRow(selected);
  // A window that is not up yet is left alone, so the menu can fill it first and then show it even
  // with no device.
  if (usb_.Devices.empty() && isVisible()) close();
}

TDevicePanel::TDevicePanel(UsbDevices& usb, QWidget* parent) : QWidget(parent), usb_(usb) {
  setObjectName("DevicePanel");
  setFixedHeight(18);
  setCursor(Qt::PointingHandCursor);
}

QSize TDevicePanel::sizeHint() const {
  // Three programmers need 3 * 18 + 3 = 57 pixels. With none, room for one picture remains, 21
  // pixels, so the panel does not vanish from the status bar.
  return QSize(std::max<int>(1, int(usb_.Devices.size())) * kPictureWidth + 3, 18);
}

void TDevicePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // The selection is read at each paint and not stored here, so whoever changes it must call
  // update() on the panel.
  const int selected = usb_.SelectedDevice();
  for (int i = 0; i < int(usb_.Devices.size()); ++i) {
    // A small programmer: a body with a cable; the selected one green, the others gray.
    const QRect body(i * kPictureWidth + 3, 3, 12, 10);
    // The pictures lie kPictureWidth = 18 pixels apart: the first body starts at x = 3, the second
    // at x = 21. The main window turns a click into an index with the same constant.
    p.setPen(Qt::black);
    p.setBrush(i == selected ? QColor(0, 160, 0) : QColor(170, 170, 170));
    p.drawRect(body);
    p.drawLine(body.center().x(), body.bottom(), body.center().x(), 16);
  }
}

void TDevicePanel::mousePressEvent(QMouseEvent* event) {
  // Hands on only the x position within the panel; which programmer lies there is worked out by
  // the main window.
  if (onClick) onClick(int(event->position().x()));
}

}  // namespace chipburn
