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

class IPrompter {
public:
  virtual ~IPrompter() = default;
  // A message box with the given buttons; returns the button pressed (Cancel or the last
  // button when the box is closed otherwise).
  virtual PromptButton Message(PromptKind kind, const QString& caption, const QString& text,
                               const PromptButtons& buttons) = 0;
  // File dialogs: an empty result means the user cancelled. `filter` is Qt's form
  // ("Project files (*.app);;All files (*)").
  virtual QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
  virtual QStringList OpenFileNames(const QString& caption, const QString& folder, const QString& filter) = 0;
  virtual QString SaveFileName(const QString& caption, const QString& suggested, const QString& filter) = 0;
  virtual QString FolderName(const QString& caption, const QString& folder) = 0;
  // A one-line input box; false when cancelled.
  virtual bool InputText(const QString& caption, const QString& label, QString& value) = 0;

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
};

// Real dialogs, parented to the active window.
class QtPrompter final : public IPrompter {
public:
  PromptButton Message(PromptKind kind, const QString& caption, const QString& text,
                       const PromptButtons& buttons) override;
  QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
  QStringList OpenFileNames(const QString& caption, const QString& folder, const QString& filter) override;
  QString SaveFileName(const QString& caption, const QString& suggested, const QString& filter) override;
  QString FolderName(const QString& caption, const QString& folder) override;
  bool InputText(const QString& caption, const QString& label, QString& value) override;
};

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
