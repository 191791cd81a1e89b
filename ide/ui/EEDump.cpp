/*
 * Edits a block of EEPROM bytes in a hex grid and keeps it in a file. The byte array is the master
 * copy: loading fills it and the grid from disk, typing in the edit box changes the current cell
 * and its byte together, and saving writes the array. The path must be set before a load or save.
 * The function at the end ties the window to the project events, which set the path, load the
 * image and save it when the box is checked.
 */
#include "EEDump.h"

#include <QMainWindow>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "IniFile.h"
#include "Paths.h"
#include "Prompter.h"
#include "ReadFile.h"
#include "ReplaceFile.h"
#include "IdeShell.h"
#include "Registry.h"

using namespace tooltexts;

namespace {
constexpr int kRows = kEepromSize / 16;

QString Hex2(int v) { return QString("%1").arg(v, 2, 16, QChar('0')).toUpper(); }
bool IsHexDigit(QChar c) { return c.isDigit() || (c.toUpper() >= 'A' && c.toUpper() <= 'F'); }
}  // namespace

TForm_EEPROM::TForm_EEPROM(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Form_EEPROM");
  setWindowTitle("EEprom Dump");
  settingsFile_ = platform::UserConfigDir("kestrel") + "/settings.ini";
  image_.fill(0xFF);
  sizeLabel_ = new QLabel(this);
  sizeLabel_->setObjectName("Panel1");
  useEEPROM = new QCheckBox("Use this EEPROM  definition ", this);
  useEEPROM->setObjectName("useEEPROM");
  // Column 0 holds the row's address and columns 1 to 16 the bytes, so cell (r, c) shows image_[r
  // * 16 + c - 1].
  StringGrid1 = new QTableWidget(kRows, 17, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setColumnWidth(0, 46);
  for (int c = 1; c <= 16; ++c) StringGrid1->setColumnWidth(c, 28);
  for (int r = 0; r < kRows; ++r) StringGrid1->setRowHeight(r, 20);
  StringGrid1->installEventFilter(this);
  // The address column, sixteen byte columns and 24 spare pixels make 46 + 448 + 24 = 518 pixels
  // of width.
  StringGrid1->setMinimumSize(46 + 16 * 28 + 24, kRows * 20 + 6);
  addressLabel_ = new QLabel("0x00", this);
  addressLabel_->setObjectName("Label1");
  HexEdit = new QLineEdit("FF", this);
  HexEdit->setObjectName("HexEdit");
  HexEdit->setMaximumWidth(50);
  HexEdit->installEventFilter(this);
  connect(HexEdit, &QLineEdit::textChanged, this, &TForm_EEPROM::HexEdited);
  connect(HexEdit, &QLineEdit::editingFinished, this, &TForm_EEPROM::FinishHexEdit);
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, &TForm_EEPROM::CellSelected);

  auto* top = new QHBoxLayout;
  top->addWidget(sizeLabel_);
  top->addStretch();
  top->addWidget(useEEPROM);
  auto* edit = new QHBoxLayout;
  edit->addWidget(new QLabel("Address:", this));
  edit->addWidget(addressLabel_);
  edit->addSpacing(12);
  edit->addWidget(new QLabel("Value:", this));
  edit->addWidget(HexEdit);
  edit->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(StringGrid1);
  lay->addLayout(edit);
  ShowImage();
}

// Rebuilds every cell from image_. setItem() takes ownership of the new item and deletes the one
// it replaces, so repeated loads do not pile up items.
void TForm_EEPROM::ShowImage() {
  filling_ = true;
  for (int r = 0; r < kRows; ++r) {
    auto* label = new QTableWidgetItem(QString::fromStdString(EepromAddressLabel(r)));
    label->setFlags(Qt::ItemIsEnabled);
    label->setBackground(palette().button());
    StringGrid1->setItem(r, 0, label);
    for (int c = 1; c <= 16; ++c) {
      auto* item = new QTableWidgetItem(Hex2(image_[r * 16 + c - 1]));
      item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(r, c, item);
    }
  }
  filling_ = false;
}

void TForm_EEPROM::Load() {
  // Every load starts from an erased image, so nothing of a previous project remains.
  image_.fill(0xFF);
  unreadFile_.clear();
  edited_ = false;
  if (!eedFile_.empty()) {
    std::string bytes;
    const platform::ReadResult read = platform::ReadRegularFile(eedFile_, bytes);
    // A missing file is a normal start: the image stays erased and no message appears. Other read
    // failures, and contents that ReadEed() rejects, are reported.
    if (read.Failure != platform::ReadFailure::Missing) {
      std::optional<EepromImage> image;
      if (read.Ok()) image = ReadEed(bytes);
      if (image) {
        image_ = *image;
      } else {
        // The file stays as it is until the user decides to replace it (see Save).
        unreadFile_ = eedFile_;
        std::string why = read.Ok() ? std::string() : " " + read.Message(eedFile_);
        Prompter().Error(QString::fromStdString("Invalid EEPROM file " + eedFile_ + "." + why));
      }
    }
  }
  ShowImage();
  // The address column is no byte, and before the first selection the current column is -1; both
  // move to the first byte.
  if (StringGrid1->currentColumn() < 1) StringGrid1->setCurrentCell(0, 1);
  // Called directly because reloading with the same current cell sends no currentCellChanged, and
  // the edit box would go on showing the old value.
  CellSelected();
}

// True also covers an unreadable file left alone because nothing was edited; false also covers the
// user's No to replacing it.
bool TForm_EEPROM::Save() {
  if (eedFile_.empty()) return false;
  // A file that could not be read is never replaced by the erased image shown in its place:
  // untouched, it stays as it is; edited, the user says whether it goes.
  if (eedFile_ == unreadFile_) {
    if (!edited_) return true;
    if (!Prompter().YesNo(QString::fromStdString("The EEPROM file " + eedFile_ +
                                                 " could not be read. Replace it with the image in the grid?")))
      return false;
  }
  int err = 0;
  if (!platform::ReplaceFileContents(eedFile_, WriteEed(image_), &err)) {
    Prompter().Error(QString::fromStdString(platform::WriteFailureText(eedFile_, err)));
    return false;
  }
  // The file now holds this image, so later saves go ahead without the question.
  unreadFile_.clear();
  return true;
}

void TForm_EEPROM::showEvent(QShowEvent* e) {
  sizeLabel_->setText(QString("Data Memory Size: %1 Bytes").arg(kEepromSize));
  // Each showing reads the file again, so edits that were closed with the box cleared are gone
  // when the window comes back.
  Load();
  QWidget::showEvent(e);
  emit VisibilityChanged(true);
}

void TForm_EEPROM::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  emit VisibilityChanged(false);
}

void TForm_EEPROM::closeEvent(QCloseEvent* e) {
  FinishHexEdit();
  // Without the check mark the edits are not written at closing.
  if (useEEPROM->isChecked()) Save();
  platform::IniFile ini(settingsFile_);
  ini.WriteBool("frmMain", "EEPROM_USED", useEEPROM->isChecked());
  ini.UpdateFile();
  QWidget::closeEvent(e);
}

void TForm_EEPROM::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Copies the selected cell to the address label and the edit box. Row 2, column 5 gives 2 * 16 + 5
// - 1 = 36, shown as 0x24.
void TForm_EEPROM::CellSelected() {
  const int r = StringGrid1->currentRow(), c = StringGrid1->currentColumn();
  if (r < 0 || c < 1) return;
  addressLabel_->setText("0x" + Hex2(r * 16 + c - 1));
  const QString text = StringGrid1->item(r, c)->text();
  if (HexEdit->text() != text) {
    // Keeps HexEdited() from taking this text change for typing, which would set edited_ on a mere
    // selection.
    filling_ = true;
    HexEdit->setText(text);
    filling_ = false;
  }
}

// Runs at each change of the edit box, so cell and byte follow every keystroke: "A" stores 0x0A at
// once, and an empty box stores 0. The cell shows the raw text until FinishHexEdit() pads it.
void TForm_EEPROM::HexEdited(const QString& text) {
  if (filling_) return;
  const int r = StringGrid1->currentRow(), c = StringGrid1->currentColumn();
  if (r < 0 || c < 1) return;
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 16);
  StringGrid1->item(r, c)->setText(text);
  image_[r * 16 + c - 1] = static_cast<uint8_t>(ok ? v : 0);
  edited_ = true;
}

// Drops spaces and pads to two digits: "A" becomes "0A" and an empty box "00". setText() sends
// textChanged, so HexEdited() carries the padded text into the cell; text that is already complete
// causes no change and does not count as an edit.
void TForm_EEPROM::FinishHexEdit() {
  QString t = HexEdit->text().remove(' ');
  while (t.size() < 2) t.prepend('0');
  if (t != HexEdit->text()) HexEdit->setText(t);
}

bool TForm_EEPROM::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString t = key->text();
  if (watched == StringGrid1) {
    // A hex digit or Backspace typed on the grid goes on to the edit box.
    if (key->key() == Qt::Key_Backspace || (t.size() == 1 && IsHexDigit(t[0]))) {
      HexEdit->setFocus();
      // With the old value selected, the first digit replaces it instead of being refused as a
      // third one; Backspace empties the box.
      HexEdit->selectAll();
      QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), t);
      // The sent key passes through this filter again, now with HexEdit as the watched object, so
      // the digit rules below apply to it too.
      QApplication::sendEvent(HexEdit, &copy);
      return true;
    }
    return false;
  }
  if (watched == HexEdit) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Pads while the box still belongs to the old cell; after the move it shows the text of the
      // next one.
      FinishHexEdit();
      const auto [r, c] = EepromNextCell(StringGrid1->currentRow(), StringGrid1->currentColumn(), kRows);
      StringGrid1->setFocus();
      StringGrid1->setCurrentCell(r, c);
      return true;
    }
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
        key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Escape)
      return false;
    if (t.isEmpty() || t[0].unicode() < 32) return false;
    if (t.size() != 1 || !IsHexDigit(t[0])) return true;
    // Two digits fill a byte, so another is swallowed unless it replaces selected text.
    if (HexEdit->text().size() >= 2 && !HexEdit->hasSelectedText()) return true;
    // Letters show in upper case.
    HexEdit->insert(t.toUpper());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void JoinEepromWindow(IIdeShell& shell) {
  // The main window is the parent and deletes the grid. The handlers below hold the shell by
  // reference, so it must outlive them.
  auto* grid = new TForm_EEPROM(&shell.Window());
  // Worked out at each call, so it follows the project's current name.
  auto eedOf = [&shell] { return platform::ChangeFileExt(shell.ProjectInfo().ProjectFile, ".eed"); };
  shell.SetActionHandler("actViewEeprom", [grid] {
    if (grid->isVisible()) {
      // close() and not hide(), so that closeEvent() saves a used image.
      grid->close();
    } else {
      grid->show();
      grid->raise();
      grid->activateWindow();
    }
  });
  shell.SetActionEnabledRule("actViewEeprom", [&shell] { return !shell.ProjectInfo().ProjectFile.empty(); });
  if (QAction* view = shell.Action("actViewEeprom"))
    QObject::connect(grid, &TForm_EEPROM::VisibilityChanged, view, &QAction::setChecked);
  QObject::connect(&shell.Events(), &TShellEvents::ProjectOpened, grid, [&shell, grid, eedOf] {
    grid->SetEedFile(eedOf());
    // setChecked() does not emit clicked, so opening a project does not mark it as modified
    // through the handler at the end.
    grid->UseBox()->setChecked(shell.ProjectInfo().EepromUsed);
    grid->Load();
  });
  QObject::connect(&shell.Events(), &TShellEvents::ProjectSaving, grid, [&shell, grid, eedOf] {
    shell.ProjectInfo().EepromUsed = grid->UseBox()->isChecked();
    // A used image goes with the project file, also to the new name of a saved-as project.
    if (grid->UseBox()->isChecked()) {
      grid->SetEedFile(eedOf());
      grid->Save();
    }
  });
  QObject::connect(&shell.Events(), &TShellEvents::ProjectClosed, grid, [grid] {
    // Closing the grid keeps a used image; nothing of the old project stays in it.
    if (grid->isVisible()) grid->close();
    // Cleared only after close(), which still needs the old path and check mark to save. With an
    // empty path, Load() then just resets the image.
    grid->SetEedFile("");
    grid->UseBox()->setChecked(false);
    grid->Load();
  });
  // Checking or clearing the box is a change of the project.
  QObject::connect(grid->UseBox(), &QCheckBox::clicked, grid, [&shell] {
    if (!shell.ProjectInfo().ProjectFile.empty()) shell.ProjectInfo().Modified = true;
  });
}
