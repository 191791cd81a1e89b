#include "frmProjectSetup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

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
  meDeviceClock->setMaxLength(10);
  auto* form = new QFormLayout(this);
  form->addRow("Device:", cbDeviceName);
  auto* clockRow = new QHBoxLayout;
  clockRow->addWidget(meDeviceClock);
  clockRow->addWidget(new QLabel("MHz", this));
  form->addRow("Clock:", clockRow);
  connect(cbDeviceName, &QComboBox::activated, this, [this](int index) {
    SkipDeviceSeparator(cbDeviceName, index);
    if (OnDeviceChosen) OnDeviceChosen(cbDeviceName->currentText());
  });
  connect(meDeviceClock, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A half-typed value that is not a number yet changes nothing.
    if (const auto mhz = ClockFromText(text.toStdString()); mhz && OnClockChanged) OnClockChanged(*mhz);
  });
}

void TfrmProjectSetup::SetDevices(const std::vector<std::string>& devices) { FillDeviceBox(cbDeviceName, devices); }
void TfrmProjectSetup::SelectDevice(const QString& device) { SelectDeviceIn(cbDeviceName, device); }

void TfrmProjectSetup::SelectIndex(int index) {
  QSignalBlocker block(cbDeviceName);
  cbDeviceName->setCurrentIndex(index);
}

QString TfrmProjectSetup::Device() const { return cbDeviceName->currentText(); }

void TfrmProjectSetup::SetClockText(const QString& text) {
  QSignalBlocker block(meDeviceClock);
  meDeviceClock->setText(text.trimmed());
}

QString TfrmProjectSetup::ClockText() const { return meDeviceClock->text(); }
