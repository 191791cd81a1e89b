/*
 * Edits the open project's device and clock and reports the user's choices through two callbacks.
 * Values set by the program go in through SelectDevice, SelectIndex and SetClockText, while typing
 * goes through ClockEdited, which checks the clock before passing it on. appliedClock_ remembers
 * the last accepted text, so that the field can return to it when left.
 */
#include "frmProjectSetup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "BuildDriver.h"
#include "DeviceBox.h"
#include "ProjectFile.h"

TfrmProjectSetup::TfrmProjectSetup(QWidget* parent) : QWidget(parent) {
  setObjectName("frmProjectSetup");
  setWindowTitle("Project Setup");
  cbDeviceName = new QComboBox(this);
  cbDeviceName->setObjectName("cbDeviceName");
  cbDeviceName->setMinimumWidth(140);
  meDeviceClock = new QLineEdit(this);
  meDeviceClock->setObjectName("meDeviceClock");
  // Three places before the point and six after it, each optional: Qt's "0" is the optional
  // digit. A value set from the project stands right-aligned, as the blank-padded "%8.6f".
  meDeviceClock->setInputMask("000.000000; ");
  // Three places, the point and six decimals make ten characters.
  meDeviceClock->setMaxLength(10);
  lblClockMessage = new QLabel(this);
  lblClockMessage->setObjectName("lblClockMessage");
  lblClockMessage->setStyleSheet("color: #b00000;");
  lblClockMessage->setWordWrap(true);
  auto* form = new QFormLayout(this);
  form->addRow("Device:", cbDeviceName);
  auto* clockRow = new QHBoxLayout;
  clockRow->addWidget(meDeviceClock);
  clockRow->addWidget(new QLabel("MHz", this));
  form->addRow("Clock:", clockRow);
  form->addRow(lblClockMessage);
  // activated comes from a user's choice, not from a change made in code. The name is read after
  // the separator step, which works on the box itself.
  connect(cbDeviceName, &QComboBox::activated, this, [this](int index) {
    SkipDeviceSeparator(cbDeviceName, index);
    if (OnDeviceChosen) OnDeviceChosen(cbDeviceName->currentText());
  });
  connect(meDeviceClock, &QLineEdit::textEdited, this, [this](const QString& text) { ClockEdited(text); });
  connect(meDeviceClock, &QLineEdit::editingFinished, this, [this] {
    if (meDeviceClock->displayText() != appliedClock_) {
      QSignalBlocker block(meDeviceClock);
      meDeviceClock->setText(appliedClock_);
    }
  });
}

void TfrmProjectSetup::SetDevices(const std::vector<std::string>& devices) { FillDeviceBox(cbDeviceName, devices); }
void TfrmProjectSetup::SelectDevice(const QString& device) { SelectDeviceIn(cbDeviceName, device); }

void TfrmProjectSetup::SelectIndex(int index) {
  QSignalBlocker block(cbDeviceName);
  cbDeviceName->setCurrentIndex(index);
}

QString TfrmProjectSetup::Device() const { return cbDeviceName->currentText(); }

void TfrmProjectSetup::ClockEdited(const QString& text) {
  // A half-typed value changes nothing; a complete one the build would refuse is refused here.
  const auto mhz = CompleteClockText(text.toStdString());
  // Text that is not yet a complete clock also removes the reason shown for an earlier refusal.
  if (!mhz) {
    lblClockMessage->clear();
    return;
  }
  const std::string refusal = BuildClockRefusal(*mhz);
  lblClockMessage->setText(QString::fromStdString(refusal));
  if (!refusal.empty()) return;
  // Kept before the callback runs, so leaving the field afterwards finds the new text and does not
  // restore the old one.
  appliedClock_ = meDeviceClock->displayText();
  if (OnClockChanged) OnClockChanged(*mhz);
}

void TfrmProjectSetup::SetClockText(const QString& text) {
  QSignalBlocker block(meDeviceClock);
  // Padding puts the point on the mask's fourth place: "8.000000" has eight characters and gets
  // two blanks in front.
  meDeviceClock->setText(text.trimmed().rightJustified(10));
  // The displayed form is kept because text() drops the mask's blanks and would not match the
  // comparison made on leaving the field.
  appliedClock_ = meDeviceClock->displayText();
  lblClockMessage->clear();
}

QString TfrmProjectSetup::ClockText() const { return meDeviceClock->text(); }
