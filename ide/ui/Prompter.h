#pragma once
// Every message box and file dialog of the windows goes through one prompter, so a test can
// script the answers and check the exact texts asked. The windows call Prompter(); the
// program uses real dialogs (QtPrompter); a test installs its own with PrompterScope.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

enum class PromptKind { Information, Warning, Error, Confirmation };
enum class PromptButton { None, Ok, Cancel, Yes, No, YesToAll, NoToAll, Abort, Retry, Ignore };
using PromptButtons = QList<PromptButton>;

// One question to the user: a message box, a file or folder dialog, or a one-line input.
struct PromptRequest {
  enum class Type { Message, OpenFile, OpenFiles, SaveFile, Folder, Input };
  Type type = Type::Message;
  PromptKind kind = PromptKind::Information;
  QString caption;
  QString text;           // the message, the input's label, or the dialog's folder or suggested file
  PromptButtons buttons;  // message boxes
  QString filter;         // file dialogs, in Qt's form ("Project files (*.app);;All files (*)")
  QString value;          // input: the text it starts with
};

// The answer: the button pressed; the chosen files or folder (none: cancelled); the text
// typed into an input and whether it was accepted.
struct PromptAnswer {
  PromptButton button = PromptButton::None;
  QStringList files;
  QString value;
  bool accepted = false;
};

class IPrompter {
public:
  virtual ~IPrompter() = default;
  // Every question comes here.
  virtual PromptAnswer Ask(const PromptRequest& request) = 0;

  // A message box with the given buttons; returns the button pressed (Cancel or the last
  // button when the box is closed otherwise).
  PromptButton Message(PromptKind kind, const QString& caption, const QString& text, const PromptButtons& buttons) {
    return Ask({PromptRequest::Type::Message, kind, caption, text, buttons, {}, {}}).button;
  }
  // File dialogs: an empty result means the user cancelled.
  QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) {
    return Ask(FileRequest(PromptRequest::Type::OpenFile, caption, folder, filter)).files.value(0);
  }
  QStringList OpenFileNames(const QString& caption, const QString& folder, const QString& filter) {
    return Ask(FileRequest(PromptRequest::Type::OpenFiles, caption, folder, filter)).files;
  }
  QString SaveFileName(const QString& caption, const QString& suggested, const QString& filter) {
    return Ask(FileRequest(PromptRequest::Type::SaveFile, caption, suggested, filter)).files.value(0);
  }
  QString FolderName(const QString& caption, const QString& folder) {
    return Ask(FileRequest(PromptRequest::Type::Folder, caption, folder, {})).files.value(0);
  }
  // A one-line input box; false when cancelled (`value` then stays as it was).
  bool InputText(const QString& caption, const QString& label, QString& value) {
    const PromptAnswer a = Ask({PromptRequest::Type::Input, PromptKind::Information, caption, label, {}, {}, value});
    if (a.accepted) value = a.value;
    return a.accepted;
  }

  // Shorthands for the common boxes.
  void Info(const QString& text) { Message(PromptKind::Information, QString(), text, {PromptButton::Ok}); }
  void Error(const QString& text) { Message(PromptKind::Error, QString(), text, {PromptButton::Ok}); }
  void Warning(const QString& text) { Message(PromptKind::Warning, QString(), text, {PromptButton::Ok}); }
  PromptButton YesNoCancel(const QString& text) {
    return Message(PromptKind::Confirmation, QString(), text,
                   {PromptButton::Yes, PromptButton::No, PromptButton::Cancel});
  }
  bool YesNo(const QString& text) {
    return Message(PromptKind::Confirmation, QString(), text, {PromptButton::Yes, PromptButton::No}) ==
           PromptButton::Yes;
  }

private:
  static PromptRequest FileRequest(PromptRequest::Type type, const QString& caption, const QString& place,
                                   const QString& filter) {
    return {type, PromptKind::Information, caption, place, {}, filter, {}};
  }
};

// Real dialogs. A box waits in an event loop of its own, where timers and deferred deletes
// go on: a parent deleted meanwhile would take the box with it. So a box is never parented
// to the active window as such (the splash, a progress window, any window that closes
// itself), but to a window that outlives it: the modal dialog it is asked from, whose own
// wait lies beneath the box's, else the program's main window (SetPromptOwner), else none.
// The box is made on the heap and held by a guard, so that not even a parent deleted against
// this rule frees it twice; it then answers as if cancelled. A splash, which stays on top of
// every window, is closed before a box is shown: the wait it stands for is over.
class QtPrompter final : public IPrompter {
public:
  PromptAnswer Ask(const PromptRequest& request) override;
};

// The window that parents the boxes asked outside any modal dialog: the main window, which
// lives as long as the program asks anything. Held by a guard: null once it is deleted.
void SetPromptOwner(QWidget* window);

// The prompter in use (a QtPrompter unless a scope replaced it).
IPrompter& Prompter();

// Installs a prompter for its lifetime and restores the previous one after.
class PrompterScope {
public:
  explicit PrompterScope(IPrompter& prompter);
  ~PrompterScope();
  PrompterScope(const PrompterScope&) = delete;
  PrompterScope& operator=(const PrompterScope&) = delete;

private:
  IPrompter* previous_;
};

// The caption of the program's message boxes when none is given.
QString ApplicationCaption();
