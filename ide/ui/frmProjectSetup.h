#pragma once
// The project setup window: the device and clock of the open project, edited directly.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

class TfrmProjectSetup : public QWidget {
  Q_OBJECT
public:
  explicit TfrmProjectSetup(QWidget* parent = nullptr);
  void SetDevices(const std::vector<std::string>& devices);
  void SelectDevice(const QString& device);  // none when absent
  void SelectIndex(int index);
  QString Device() const;
  void SetClockText(const QString& text);
  QString ClockText() const;

  // The user chose a device, or changed the clock to a number.
  std::function<void(const QString& device)> OnDeviceChosen;
  std::function<void(double mhz)> OnClockChanged;

  QComboBox* cbDeviceName;
  QLineEdit* meDeviceClock;
};
