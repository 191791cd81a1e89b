#pragma once
// chipburn's small dialogs: Setup, File Information, About and Changes; and the USB window
// with the device panel of the main window's status bar.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "ProgrammerMain.h"

class QCheckBox;
class QLineEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace chipburn {

class UsbDevices;

class TForm_Settings final : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Settings(QWidget* parent);
  // The boxes show `setup` each time the dialog opens, so Cancel leaves nothing behind.
  void Load(const TSetup& setup);
  TSetup Boxes() const;
  QCheckBox* Box(int i) const { return boxes_[i]; }  // 0..4: memory, EEPROM, lock, fuse, verify

protected:
  void showEvent(QShowEvent* event) override;

private:
  QCheckBox* boxes_[5];
};

class TForm_FInfo final : public QDialog {
  Q_OBJECT
public:
  explicit TForm_FInfo(QWidget* parent);
  void ShowFile(const std::string& path);
  QString FileNameText() const;
  QString FolderText() const;
  QString SizeText() const;
  bool Attribute(const QString& name) const;

private:
  void SetAttributes();
  QLineEdit* name_;
  QLineEdit* folder_;
  QLabel* size_;
  QCheckBox* archive_;
  QCheckBox* hidden_;
  QCheckBox* readOnly_;
  QCheckBox* system_;
  std::string path_;
};

// The about window: two pictures, the notice, a web link and two mail links. A click on
// a link opens it; a click anywhere else, or Esc, closes the window.
class TForm_About final : public QDialog {
  Q_OBJECT
public:
  explicit TForm_About(QWidget* parent);
  static const char* const kWeb;
  static const char* const kSupportMail;
  static const char* const kBugMail;
  // How addresses open (the desktop's browser or mail program; tests replace it). Only
  // http, https and mailto addresses are handed on.
  static std::function<bool(const QString&)> opener;
  static bool OpenAddress(const QString& address);

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TForm_Changes final : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Changes(QWidget* parent);
  QString Text() const;

private:
  QPlainTextEdit* memo_;
};

// The programmers on the bus; a click picks the one operations use.
class TForm_USB final : public QDialog {
  Q_OBJECT
public:
  TForm_USB(UsbDevices& usb, QWidget* parent);
  // Shows the core's device list (and closes when it is empty).
  void RefreshList();
  QListWidget* List() const { return list_; }
  std::function<void()> onChanged;  // the selection or the list changed

private:
  UsbDevices& usb_;
  QListWidget* list_;
};

// The device pictures of the FLASH file status bar: one per programmer, the selected one
// drawn differently; a click on a picture selects its programmer.
class TDevicePanel final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kPictureWidth = 18;
  TDevicePanel(UsbDevices& usb, QWidget* parent);
  QSize sizeHint() const override;
  std::function<void(int x)> onClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  UsbDevices& usb_;
};

}  // namespace chipburn
