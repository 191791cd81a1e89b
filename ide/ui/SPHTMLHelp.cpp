/*
 * Turns a help request into a page of one shared help window. F1 arrives through the shell's
 * action or through an application-wide event filter; both derive a keyword from the focused
 * widget and ask the single help service, which looks it up in its index. The window is made at
 * the first request, reused afterwards and deleted when the main window is destroyed. JoinHelp
 * must run first, since it loads the index.
 */
#include "SPHTMLHelp.h"

#include <QMainWindow>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "EditorPage.h"
#include "IdeShell.h"

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmHelp");
  setWindowTitle("Kestrel Help");
  Browser = new QTextBrowser(this);
  Browser->setObjectName("Browser");
  Browser->setOpenExternalLinks(false);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(Browser);
  resize(760, 560);
}

void THelpWindow::ShowFile(const QString& path) {
  // Path and anchor are split before the URL is built, because fromLocalFile would take the '#' as
  // part of the file name. "a.html#top" gives the file "a.html" and the fragment "top".
  const int hash = path.indexOf('#');
  QUrl url = QUrl::fromLocalFile(hash < 0 ? path : path.left(hash));
  if (hash >= 0) url.setFragment(path.mid(hash + 1));
  Browser->setSource(url);
}

void THelpWindow::ShowHtml(const QString& html, const QString& baseFolder) {
  // Generated HTML has no source file of its own, so its relative links are looked up in this
  // folder.
  Browser->setSearchPaths({baseFolder});
  Browser->setHtml(html);
}

QString THelpWindow::CurrentSource() const { return Browser->source().toString(); }

void THelpService::Load(const std::string& exeDir) { index_.Load(exeDir + "help"); }

THelpWindow* THelpService::EnsureWindow() {
  // The window has no parent, so the service owns it. Closing it by hand only hides it, which
  // keeps the pointer valid for the next request.
  if (!window_) window_ = new THelpWindow;
  window_->show();
  window_->raise();
  return window_;
}

bool THelpService::ShowContents() {
  if (!Available()) return false;
  EnsureWindow()->ShowFile(QString::fromStdString(index_.ContentsPage()));
  return true;
}

bool THelpService::ShowKeyword(const QString& keyword) {
  if (!Available()) return false;
  const std::string page = index_.Lookup(keyword.toStdString());
  // A keyword without a page still gets an answer: the index, built around that keyword.
  if (page.empty())
    EnsureWindow()->ShowHtml(QString::fromStdString(index_.IndexHtml(keyword.toStdString())),
                             QString::fromStdString(index_.Folder()));
  else
    EnsureWindow()->ShowFile(QString::fromStdString(page));
  return true;
}

bool THelpService::ShowTopic(const QString& topic) {
  const std::string page = index_.TopicPage(topic.toStdString());
  if (page.empty()) return false;
  EnsureWindow()->ShowFile(QString::fromStdString(page));
  return true;
}

void THelpService::CloseAll() {
  if (window_) {
    window_->close();
    delete window_;
    // Reset so that a later request makes a new window instead of using the deleted one.
    window_ = nullptr;
  }
}

THelpService& HelpService() {
  static THelpService service;
  return service;
}

// The editor test comes first, so a focus inside the active page never reaches the property walk
// below.
QString HelpKeywordFor(IIdeShell& shell, QWidget* focus) {
  // In the text of the active page: the word at the caret, or the editor's keys when the
  // caret is on no word.
  if (IEditorPage* page = shell.ActiveEditor())
    if (focus && page->Widget() && (focus == page->Widget() || page->Widget()->isAncestorOf(focus))) {
      const QString word = page->WordAtCursor();
      return word.isEmpty() ? QString("keyboard shortcuts") : word;
    }
  // The nearest widget wins: a field's own keyword hides the one of the dialog around it.
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    const QVariant k = w->property("HelpKeyword");
    if (k.isValid() && !k.toString().isEmpty()) return k.toString();
  }
  return {};
}

void RequestHelpFor(IIdeShell& shell, QWidget* focus) {
  const QString keyword = HelpKeywordFor(shell, focus);
  if (keyword.isEmpty())
    HelpService().ShowContents();
  else
    HelpService().ShowKeyword(keyword);
}

namespace {

// F1 in any window of the program: the main window's "&Help" shortcut serves only the main
// window and its docked panels, so a key press that reaches a widget of another window (a
// floating panel, a tool window, a dialog) asks the help here.
class THelpKeyFilter : public QObject {
public:
  // As a child of the main window the filter dies with it, and so does not outlive the shell
  // reference's use.
  explicit THelpKeyFilter(IIdeShell& shell) : QObject(&shell.Window()), shell_(shell) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Events for objects that are not widgets pass on untouched; the key is handled when it
    // reaches a widget.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    // Exceptions must not travel through Qt's event dispatch, so a failed request ends here and
    // the key still counts as handled.
    try {
      RequestHelpFor(shell_, qobject_cast<QWidget*>(watched));
    } catch (...) {
    }
    // Stops the event, so one key press does not ask again at the parent widgets.
    return true;
  }

private:
  IIdeShell& shell_;
};

}  // namespace

void JoinHelp(IIdeShell& shell) {
  THelpService& help = HelpService();
  help.Load(shell.ExeDir());
  shell.SetActionHandler("actHelp", [&shell] { RequestHelpFor(shell, QApplication::focusWidget()); });
  qApp->installEventFilter(new THelpKeyFilter(shell));
  QObject::connect(&shell.Window(), &QObject::destroyed, [] { HelpService().CloseAll(); });
}
