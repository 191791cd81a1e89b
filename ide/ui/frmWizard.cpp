/*
 * Asks for a project's name, folder, description, device and clock, both for a new project and for
 * editing one. The caller fills the fields through the setters and reads them back after the
 * dialog is accepted. Typed characters pass eventFilter, and accept filters the whole name again,
 * since pasted text does not come as single keys. UpdateOk, run at each change of name or folder,
 * keeps OK off while either is blank.
 */
#include "frmWizard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DeviceBox.h"
#include "DeviceList.h"
#include "ProjectFile.h"
#include "Prompter.h"

TfrmWizard::TfrmWizard(QWidget* parent) : QDialog(parent) {
  setObjectName("frmWizard");
  setWindowTitle("New Project");
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  Edit3 = new QLineEdit(this);
  qlCombo1 = new QComboBox(this);
  MaskEdit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit2->setObjectName("Edit2");
  Edit3->setObjectName("Edit3");
  qlCombo1->setObjectName("qlCombo1");
  MaskEdit1->setObjectName("MaskEdit1");
  Edit2->setReadOnly(true);
  // Three digits, a point and six digits, ten characters in all, with "_" shown for places not
  // filled.
  MaskEdit1->setInputMask("999.999999;_");
  MaskEdit1->setMaxLength(10);
  browse_ = new QPushButton("&Browse...", this);
  browse_->setObjectName("JvXPButton5");
  ok_ = new QPushButton("&OK", this);
  ok_->setObjectName("JvXPButton1");
  ok_->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("JvXPButton2");

  auto* title = new QLabel("<b>Project Name</b>", this);
  auto* form = new QFormLayout;
  form->addRow("Project Name:", Edit1);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(Edit2, 1);
  pathRow->addWidget(browse_);
  form->addRow("Project Path:", pathRow);
  form->addRow("Description:", Edit3);
  form->addRow("Device:", qlCombo1);
  auto* clockRow = new QHBoxLayout;
  clockRow->addWidget(MaskEdit1);
  clockRow->addWidget(new QLabel("MHz", this));
  clockRow->addStretch();
  form->addRow("Clock:", clockRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addLayout(form);
  layout->addStretch();
  layout->addLayout(buttons);
  setMinimumWidth(500);
  setMaximumSize(640, 485);

  // Without this eventFilter would not see the keys typed into the name box.
  Edit1->installEventFilter(this);
  connect(Edit1, &QLineEdit::textChanged, this, [this] {
    Edit1->setToolTip(Edit1->text());
    UpdateOk();
  });
  connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Covers a text set into the box directly. SetFolder adds the slash, which brings this handler
    // up once more; the text then ends in a slash and the recursion stops.
    if (!t.isEmpty() && !t.endsWith('/')) SetFolder(t);
    UpdateOk();
  });
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString dir = Prompter().FolderName("Browse for folder", Edit2->text());
    // An empty answer keeps the present folder.
    if (!dir.isEmpty()) SetFolder(dir);
  });
  connect(qlCombo1, &QComboBox::currentIndexChanged, this, [this](int index) { SkipDeviceSeparator(qlCombo1, index); });
  connect(ok_, &QPushButton::clicked, this, &TfrmWizard::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmWizard::reject);
  UpdateOk();
}

void TfrmWizard::SetDevices(const std::vector<std::string>& devices) { FillDeviceBox(qlCombo1, devices); }
void TfrmWizard::SelectDevice(const QString& device) { SelectDeviceIn(qlCombo1, device); }

QString TfrmWizard::Device() const { return qlCombo1->currentText(); }
int TfrmWizard::DeviceIndex() const { return qlCombo1->currentIndex(); }
void TfrmWizard::SetProjectName(const QString& name) { Edit1->setText(name); }
QString TfrmWizard::ProjectName() const { return Edit1->text().trimmed(); }
// The folder is kept with a closing slash, "/home/x" as "/home/x/", because accept puts the file
// name straight behind it. An empty folder stays empty, so that OK stays off.
void TfrmWizard::SetFolder(const QString& folder) {
  QString f = folder;
  if (!f.isEmpty() && !f.endsWith('/')) f += '/';
  if (Edit2->text() != f) Edit2->setText(f);
}
QString TfrmWizard::Folder() const { return Edit2->text(); }
void TfrmWizard::SetDescription(const QString& text) { Edit3->setText(text); }
QString TfrmWizard::Description() const { return Edit3->text(); }
void TfrmWizard::SetClockText(const QString& text) { MaskEdit1->setText(text); }
QString TfrmWizard::ClockText() const { return MaskEdit1->text(); }

// Besides locking the fields, this decides how accept behaves: with the name box disabled, it does
// not ask about an existing file.
void TfrmWizard::SetNameEditable(bool editable) {
  Edit1->setEnabled(editable);
  Edit2->setEnabled(editable);
  browse_->setEnabled(editable);
  setWindowTitle(editable ? "New Project" : "Edit Project");
}

// Sends each character through the same filter as a real key press and inserts those that the
// filter lets pass.
void TfrmWizard::TypeName(const QString& text) {
  for (QChar c : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    if (!eventFilter(Edit1, &key)) Edit1->insert(QString(c));
  }
}

bool TfrmWizard::OkEnabled() const { return ok_->isEnabled(); }

void TfrmWizard::UpdateOk() {
  ok_->setEnabled(!Edit1->text().trimmed().isEmpty() && !Edit2->text().trimmed().isEmpty());
}

// The name box takes letters, digits and "_", a letter first, at most 31 characters.
bool TfrmWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString t = key->text();
    // Keys without a printable character, such as Backspace or the arrows, go on to the box
    // unfiltered.
    if (t.size() == 1 && t[0].unicode() >= 32) {
      if (t[0].unicode() > 127) return true;
      std::string current = Edit1->text().toStdString();
      // The typed character will replace the selection, so it is checked against what remains.
      // With a full name of 31 characters selected, a new letter is checked against an empty name
      // and not refused for length.
      if (Edit1->hasSelectedText()) current.erase(Edit1->selectionStart(), Edit1->selectedText().size());
      return !AcceptProjectNameChar(current, static_cast<char>(t[0].unicode()));
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmWizard::accept() {
  if (!ok_->isEnabled()) return;
  // A pasted name goes through the same rules as typed ones.
  const QString filtered = QString::fromStdString(FilterProjectName(Edit1->text().toStdString()));
  // Setting the text also runs UpdateOk, so if nothing is left of the name, OK goes off and the
  // dialog stays open.
  if (filtered != Edit1->text()) Edit1->setText(filtered);
  if (filtered.isEmpty()) return;
  // When an existing project is edited, its file is expected to be there, so the question is for
  // new projects only.
  if (Edit1->isEnabled()) {
    const QString path = Folder() + ProjectName() + MainUnitExt;
    if (QFile::exists(path) &&
        !Prompter().YesNo("File \"" + path + "\" already exists.\r\nDo you want the rewrite it?")) {
      // On "No" the dialog stays open with the cursor in the name box, so another name can be
      // entered.
      Edit1->setFocus();
      return;
    }
  }
  QDialog::accept();
}
