#include "Prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <optional>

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

QPointer<QWidget> g_owner;

// The parent of a box or dialog: a window that outlives it (see QtPrompter).
QWidget* Parent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return g_owner.data();
}

void CloseSplashes() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowType() == Qt::SplashScreen && w->isVisible()) w->close();
}

// Runs a dialog made on the heap (the caller deletes it after); answers its result, or
// nothing when the dialog was deleted while it waited (its parent went, against the rule
// above).
template <class D>
std::optional<int> Run(D* made) {
  const QPointer<D> dialog = made;
  const int result = dialog->exec();
  if (!dialog) return std::nullopt;
  return result;
}

}  // namespace

// The application's title, the caption of every box that names none of its own.
QString ApplicationCaption() { return QStringLiteral("quorPascal for AVR"); }

namespace {

PromptButton AskMessage(const PromptRequest& r) {
  const QPointer<QMessageBox> box = new QMessageBox(Parent());
  box->setWindowTitle(r.caption.isEmpty() ? ApplicationCaption() : r.caption);
  box->setText(r.text);
  switch (r.kind) {
    case PromptKind::Information: box->setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box->setIcon(QMessageBox::Critical); break;
    case PromptKind::Confirmation: box->setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButtons set;
  for (PromptButton b : r.buttons) set |= ToStandard(b);
  if (set == QMessageBox::NoButton) set = QMessageBox::Ok;
  box->setStandardButtons(set);
  if (!r.buttons.isEmpty()) box->setDefaultButton(ToStandard(r.buttons.first()));
  const std::optional<int> code = Run(box.data());
  delete box.data();
  const PromptButton pressed = code ? FromStandard(*code) : PromptButton::None;
  if (pressed != PromptButton::None) return pressed;
  if (r.buttons.contains(PromptButton::Cancel)) return PromptButton::Cancel;
  return r.buttons.isEmpty() ? PromptButton::Ok : r.buttons.last();
}

// A file or folder dialog as the static QFileDialog functions make it, but on the heap (see
// Run); answers the chosen names, none when cancelled.
QStringList AskFiles(const PromptRequest& r) {
  using T = PromptRequest::Type;
  const QPointer<QFileDialog> d = new QFileDialog(Parent(), r.caption, r.text, r.filter);
  switch (r.type) {
    case T::OpenFile: d->setFileMode(QFileDialog::ExistingFile); break;
    case T::OpenFiles: d->setFileMode(QFileDialog::ExistingFiles); break;
    case T::SaveFile:
      d->setAcceptMode(QFileDialog::AcceptSave);
      d->setFileMode(QFileDialog::AnyFile);
      // Overwrite questions are the caller's, with its own texts.
      d->setOption(QFileDialog::DontConfirmOverwrite);
      break;
    default:
      d->setFileMode(QFileDialog::Directory);
      d->setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  const std::optional<int> code = Run(d.data());
  QStringList chosen;
  if (d && code == QDialog::Accepted) chosen = d->selectedFiles();
  delete d.data();
  return chosen;
}

}  // namespace

void SetPromptOwner(QWidget* window) { g_owner = window; }

PromptAnswer QtPrompter::Ask(const PromptRequest& r) {
  CloseSplashes();
  PromptAnswer a;
  using T = PromptRequest::Type;
  switch (r.type) {
    case T::Message:
      a.button = AskMessage(r);
      break;
    case T::OpenFile:
    case T::OpenFiles:
    case T::SaveFile:
    case T::Folder:
      a.files = AskFiles(r);
      break;
    case T::Input:
      // The input dialog guards itself against a parent that goes while it waits.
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
