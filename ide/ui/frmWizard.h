#pragma once
// The project wizard: name, folder, description, device and clock of a new project, or of
// the open one (Edit Project, with name and folder locked).
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmWizard : public QDialog {
  Q_OBJECT
public:
  explicit TfrmWizard(QWidget* parent = nullptr);

  void SetDevices(const std::vector<std::string>& devices);
  void SelectDevice(const QString& device);  // none when absent
  QString Device() const;
  int DeviceIndex() const;
  void SetProjectName(const QString& name);
  QString ProjectName() const;
  void SetFolder(const QString& folder);  // always ends with "/"
  QString Folder() const;
  void SetDescription(const QString& text);
  QString Description() const;
  void SetClockText(const QString& text);
  QString ClockText() const;
  // New Project: name and folder editable; Edit Project: locked.
  void SetNameEditable(bool editable);
  QString MainUnitExt = ".apas";
  // Types text into the name box as the keyboard would (tests).
  void TypeName(const QString& text);
  bool OkEnabled() const;

  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QComboBox* qlCombo1;
  QLineEdit* MaskEdit1;

  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateOk();
  QPushButton* ok_;
  QPushButton* browse_;
};
