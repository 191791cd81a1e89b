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

// The application's title, the caption of every box that names none of its own.
QString ApplicationCaption() { return QStringLiteral("quorPascal for AVR"); }

namespace {

PromptButton AskMessage(const PromptRequest& r) {
  QMessageBox box(Parent());
  box.setWindowTitle(r.caption.isEmpty() ? ApplicationCaption() : r.caption);
  box.setText(r.text);
  switch (r.kind) {
    case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptKind::Confirmation: box.setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButtons set;
  for (PromptButton b : r.buttons) set |= ToStandard(b);
  if (set == QMessageBox::NoButton) set = QMessageBox::Ok;
  box.setStandardButtons(set);
  if (!r.buttons.isEmpty()) box.setDefaultButton(ToStandard(r.buttons.first()));
  const PromptButton pressed = FromStandard(box.exec());
  if (pressed != PromptButton::None) return pressed;
  if (r.buttons.contains(PromptButton::Cancel)) return PromptButton::Cancel;
  return r.buttons.isEmpty() ? PromptButton::Ok : r.buttons.last();
}

// A chosen name as a list: empty when the dialog was cancelled.
QStringList Chosen(const QString& name) { return name.isEmpty() ? QStringList() : QStringList{name}; }

}  // namespace

PromptAnswer QtPrompter::Ask(const PromptRequest& r) {
  PromptAnswer a;
  using T = PromptRequest::Type;
  switch (r.type) {
    case T::Message:
      a.button = AskMessage(r);
      break;
    case T::OpenFile:
      a.files = Chosen(QFileDialog::getOpenFileName(Parent(), r.caption, r.text, r.filter));
      break;
    case T::OpenFiles:
      a.files = QFileDialog::getOpenFileNames(Parent(), r.caption, r.text, r.filter);
      break;
    case T::SaveFile:
      // Overwrite questions are the caller's, with its own texts.
      a.files = Chosen(QFileDialog::getSaveFileName(Parent(), r.caption, r.text, r.filter, nullptr,
                                                    QFileDialog::DontConfirmOverwrite));
      break;
    case T::Folder:
      a.files = Chosen(QFileDialog::getExistingDirectory(Parent(), r.caption, r.text));
      break;
    case T::Input:
      a.value = QInputDialog::getText(Parent(), r.caption, r.text, QLineEdit::Normal, r.value, &a.accepted);
      break;
  }
  return a;
}

IPrompter& Prompter() {
  static QtPrompter real;
  return g_prompter ? *g_prompter : real;
}

PrompterScope::PrompterScope(IPrompter& prompter) : previous_(g_prompter) { g_prompter = &prompter; }

PrompterScope::~PrompterScope() { g_prompter = previous_; }
