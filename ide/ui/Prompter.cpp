#include "Prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

IPrompter* g_prompter = nullptr;

QMessageBox::StandardButton ToStandard(PromptButton b) {
  switch (b) {
    case PromptButton::Ok: return QMessageBox::Ok;
    case PromptButton::Cancel: return QMessageBox::Cancel;
    case PromptButton::Yes: return QMessageBox::Yes;
    case PromptButton::No: return QMessageBox::No;
    case PromptButton::YesToAll: return QMessageBox::YesToAll;
    case PromptButton::NoToAll: return QMessageBox::NoToAll;
    case PromptButton::Abort: return QMessageBox::Abort;
    case PromptButton::Retry: return QMessageBox::Retry;
    case PromptButton::Ignore: return QMessageBox::Ignore;
    case PromptButton::None: break;
  }
  return QMessageBox::NoButton;
}

PromptButton FromStandard(int b) {
  switch (b) {
    case QMessageBox::Ok: return PromptButton::Ok;
    case QMessageBox::Cancel: return PromptButton::Cancel;
    case QMessageBox::Yes: return PromptButton::Yes;
    case QMessageBox::No: return PromptButton::No;
    case QMessageBox::YesToAll: return PromptButton::YesToAll;
    case QMessageBox::NoToAll: return PromptButton::NoToAll;
    case QMessageBox::Abort: return PromptButton::Abort;
    case QMessageBox::Retry: return PromptButton::Retry;
    case QMessageBox::Ignore: return PromptButton::Ignore;
    default: return PromptButton::None;
  }
}

QWidget* Parent() { return QApplication::activeWindow(); }

}  // namespace

QString ApplicationCaption() {
  const QString name = QApplication::applicationDisplayName();
  return name.isEmpty() ? QStringLiteral("Kestrel") : name;
}

PromptButton QtPrompter::Message(PromptKind kind, const QString& caption, const QString& text,
                                 const PromptButtons& buttons) {
  QMessageBox box(Parent());
  box.setWindowTitle(caption.isEmpty() ? ApplicationCaption() : caption);
  box.setText(text);
  switch (kind) {
    case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptKind::Confirmation: box.setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButtons set;
  for (PromptButton b : buttons) set |= ToStandard(b);
  if (set == QMessageBox::NoButton) set = QMessageBox::Ok;
  box.setStandardButtons(set);
  if (!buttons.isEmpty()) box.setDefaultButton(ToStandard(buttons.first()));
  const int r = box.exec();
  const PromptButton pressed = FromStandard(r);
  if (pressed != PromptButton::None) return pressed;
  if (buttons.contains(PromptButton::Cancel)) return PromptButton::Cancel;
  return buttons.isEmpty() ? PromptButton::Ok : buttons.last();
}

QString QtPrompter::OpenFileName(const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(Parent(), caption, folder, filter);
}

QStringList QtPrompter::OpenFileNames(const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileNames(Parent(), caption, folder, filter);
}

QString QtPrompter::SaveFileName(const QString& caption, const QString& suggested, const QString& filter) {
  // Overwrite questions are the caller's, with its own texts.
  return QFileDialog::getSaveFileName(Parent(), caption, suggested, filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

QString QtPrompter::FolderName(const QString& caption, const QString& folder) {
  return QFileDialog::getExistingDirectory(Parent(), caption, folder);
}

bool QtPrompter::InputText(const QString& caption, const QString& label, QString& value) {
  bool ok = false;
  const QString r = QInputDialog::getText(Parent(), caption, label, QLineEdit::Normal, value, &ok);
  if (ok) value = r;
  return ok;
}

IPrompter& Prompter() {
  static QtPrompter real;
  return g_prompter ? *g_prompter : real;
}

PrompterScope::PrompterScope(IPrompter& prompter) : previous_(g_prompter) { g_prompter = &prompter; }

PrompterScope::~PrompterScope() { g_prompter = previous_; }
