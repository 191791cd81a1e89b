#pragma once
// chipburn's main window: chip and clock lists, the Read, Verify, Write and Erase buttons,
// the FLASH and EEPROM file groups with their recent menus, the buffer menu, the three
// status bars with the device pictures and the abort panel, the gauge, the keys, and the
// chip window of the selected chip. The programming logic is TProgrammerMain's; this
// window binds it to widgets, runs the posted window messages on the event loop, and keeps
// a running operation from being entered again.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChipWindow.h"
#include "ChipburnPorts.h"
#include "Clock.h"
#include "ProgrammerMain.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class IniFile;
class Registry;
}  // namespace platform

namespace chipburn {

class TChipWindow;
class TDevicePanel;
class TForm_About;
class TForm_Changes;
class TForm_EE;
class TForm_FInfo;
class TForm_FLASH;
class TForm_Settings;
class TForm_USB;

struct TMainOptions {
  ProgrammerLink* link = nullptr;  // not owned; must outlive the window
  IClock* clock = nullptr;         // null: the system clock
  std::string registryFile;        // empty: the user's store
  std::string mcuSettingsFile;     // empty: "MCU Settings.INI" in the user's configuration folder
  std::vector<std::string> args;   // the command line, without the program path
  std::string callerDir;           // the folder the command line was given in
  bool quitWhenDone = false;       // close once the command line's operations have ended
  bool scriptedBoxes = false;      // answer boxes from `answers` instead of showing them
  bool printBoxes = false;         // print each box to standard output
  std::string answers;             // "yes,no,..." for the Yes/No boxes
};

class TForm_MAIN final : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm_MAIN(const TMainOptions& options, QWidget* parent = nullptr);
  ~TForm_MAIN() override;

  // A command line handed over by a later start: its folder, then its arguments. It runs
  // once the operation under way and the operations it queued have ended.
  void ReceiveCommandLine(const QStringList& folderAndArgs);

  // The first activation (settings, chip, command line); runs once.
  void FirstActivation();

  TProgrammerMain& Main() { return *main_; }
  ProgrammerCore& Core() { return *core_; }
  QtUi& Ui() { return ui_; }
  TChipWindow* ChipWindow() { return chipWindow_; }
  TForm_FLASH* FlashView() { return flashView_; }
  TForm_EE* EepromView() { return eeView_; }
  TForm_Settings* SettingsWindow() { return settings_; }
  TForm_USB* UsbWindow() { return usb_; }
  TForm_FInfo* FileInfoWindow() { return fileInfo_; }
  TForm_About* AboutWindow() { return about_; }
  TForm_Changes* ChangesWindow() { return changes_; }
  QAction* Action(const QString& objectName) const;
  bool Busy() const { return busy_; }
  // The chain of the command line has ended: no message waits and nothing runs.
  bool Idle() const { return !busy_ && posted_ == 0 && held_.empty() && activated_; }

  // File dialogs go through here, so tests can answer them: (save, flash) -> file name.
  std::function<QString(bool save, bool flash)> fileDialog;
  // Runs after every operation (the emulated device saves its chip there).
  std::function<void()> afterOperation;

  // The buttons' and menus' commands (also used by the keys and the posted messages).
  void LoadFlash();
  void LoadEeprom();
  void ReloadFlash();
  void ReloadEeprom();
  void SaveFlash();
  void SaveEeprom();
  void ChooseRecent(bool flash, int n);
  void ClearHistory(bool flash);
  void ToggleFlashView();
  void ToggleEepromView();
  void ShowSetup();
  void SelectChipFromList(int index);
  void SelectClockFromList(int index);
  void BufferCommand(int which);  // 0 erase all, 1 erase code, 2 erase data, 3..5 randomize
  // A press of one of the keys the window takes before its controls; false when not taken.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void ClickAbortPanel();
  void ClickDevicePanel(int x);
  void RefreshRecentMenus();
  void RefreshDevices();
  // A hot-plug event of the link: the bus is rescanned, or after the running operation.
  void DevicesChanged();
  // The once-a-second rescan, running only where the link offers no hot-plug events.
  QTimer* UsbPollTimer() const { return usbTimer_; }

signals:
  // The command line's operations have ended (a test hook).
  void ChainEnded();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildWidgets();
  void BuildMenus();
  void Post(int message);
  void Dispatch(int message);
  // Runs one message; false when the window closed after it.
  bool Run(int message);
  // Nothing runs or waits to run: the next handed-over line starts, or the chain has ended.
  void ChainMayHaveEnded();
  void HandleRemoteCommandLine();
  void SetControlsEnabled(bool enabled);
  void SyncChipWindow();
  void RefreshViews(bool flash, bool eeprom);
  void CloseViews();
  void FormatTitle();
  void AfterCommandLine();
  QLabel* Panel(StatusBar bar, int index) const;
  QString AskFile(bool save, bool flash);
  void Guarded(const std::function<void()>& f);

  TMainOptions options_;
  std::unique_ptr<IClock> ownClock_;
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<platform::IniFile> ini_;
  QtUi ui_;
  std::unique_ptr<QtProgress> progress_;
  QtStatus status_;
  QtPump pump_;
  QtPoster poster_;
  std::unique_ptr<ProgrammerCore> core_;
  std::unique_ptr<TProgrammerMain> main_;

  QWidget* chipArea_ = nullptr;
  QPointer<TChipWindow> chipWindow_;
  const TChipForm* shownForm_ = nullptr;
  std::string shownChip_;
  QComboBox* ComboBox_MPU = nullptr;
  QComboBox* ComboBox_MPUclk = nullptr;
  QProgressBar* Gauge = nullptr;
  QLabel* Label_PROGRESS = nullptr;
  QPushButton* reloadF_ = nullptr;
  QPushButton* reloadE_ = nullptr;
  QList<QWidget*> guarded_;  // disabled while an operation runs
  QList<QLabel*> panels_[3];
  TDevicePanel* devicePanel_ = nullptr;
  QHBoxLayout* devicesRow_ = nullptr;
  QMenu* recentF_ = nullptr;
  QMenu* recentE_ = nullptr;
  QList<QAction*> histF_, histE_;
  QTimer* usbTimer_ = nullptr;

  TForm_FLASH* flashView_ = nullptr;
  TForm_EE* eeView_ = nullptr;
  TForm_Settings* settings_ = nullptr;
  TForm_USB* usb_ = nullptr;
  TForm_FInfo* fileInfo_ = nullptr;
  TForm_About* about_ = nullptr;
  TForm_Changes* changes_ = nullptr;

  bool activated_ = false;
  bool busy_ = false;
  bool closeAfterOperation_ = false;
  bool rescanPending_ = false;
  int posted_ = 0;
  std::deque<int> held_;  // messages that arrived while an operation ran
  std::deque<QStringList> remote_;
};

}  // namespace chipburn
