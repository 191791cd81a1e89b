#pragma once
// What the programmer core needs from its user interface: message boxes, the progress
// gauge, the status panels, and a poster that queues window messages for the action
// chain. The windows implement them with Qt; tests and chipburn-trace record them.
#include <string>

namespace chipburn {

// A box text on one line: CR, LF and TAB written as \r, \n and \t (for logs and test output).
inline std::string EscapeControls(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

enum class BoxIcon { None, Error, Warning, Information };
enum class BoxButtons { Ok, YesNo };
enum class BoxResult { Ok, Yes, No };

class IUi {
public:
  virtual ~IUi() = default;
  virtual BoxResult MessageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                               BoxButtons buttons) = 0;
};

// The main window's gauge and its "Progress:" label.
class IProgress {
public:
  virtual ~IProgress() = default;
  virtual void SetRange(long minimum, long maximum) = 0;
  virtual void SetPosition(long position) = 0;
  virtual void SetVisible(bool visible) = 0;
};

// The panels of the main window's status bars.
enum class StatusBar { Main, FlashFile, EepromFile };
class IStatus {
public:
  virtual ~IStatus() = default;
  virtual void SetPanel(StatusBar bar, int panel, const std::string& text) = 0;
};

// Window messages of the main window.
enum WindowMessage : int {
  WM_NEXT_ACTION = 0x414,
  WM_RUN_ERASE = 0x415,
  WM_RUN_BLANK = 0x416,
  WM_RUN_WRITE = 0x417,
  WM_RUN_VERIFY = 0x418,
  WM_RUN_READ = 0x419,
  WM_REMOTE_CMDLINE = 0x41A,
};

class IPoster {
public:
  virtual ~IPoster() = default;
  virtual void Post(int message) = 0;
};

}  // namespace chipburn
