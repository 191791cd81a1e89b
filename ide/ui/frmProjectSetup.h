#pragma once
// The project setup window: the device and clock of the open project, edited directly.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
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

  // The user chose a device, or typed a complete clock that a build takes. A clock is taken
  // once it fills the mask (all six decimals typed); one the build refuses stays out of the
  // project and the box names the build's reason. Leaving the box with a value that was not
  // taken shows the project's clock again.
  std::function<void(const QString& device)> OnDeviceChosen;
  std::function<void(double mhz)> OnClockChanged;

  QComboBox* cbDeviceName;
  QLineEdit* meDeviceClock;
  QLabel* lblClockMessage;  // why the typed clock was refused; empty otherwise

private:
  void ClockEdited(const QString& text);
  QString appliedClock_;  // the text of the clock the project holds
};
