/*
 * Opens, saves and closes editor pages and keeps the tabs and the project's OtherFiles list in
 * step with them. Register ties the menu actions to the methods and sets when each action is
 * enabled. Saving and closing act on the active page, so SaveAllEditors and CloseAllPages activate
 * a page before they work on it. Closing a modified page can lead into a save, and a save without
 * a file name leads into the Save As dialog; a cancelled step keeps the page. The auto-save timer
 * runs SaveAllEditors too, with autoSaving_ shared between the two so that a second tick can't
 * enter while a dialog is open.
 */
#include "FileCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "EditorPage.h"
#include "IdeShell.h"
#include "MainCommon.h"
#include "MainPages.h"
#include "RecentMenus.h"

using namespace main_window;

namespace {

const char* const kOpenFilter = "quorPascal Unit (*.apas);;quorPascal (*.app);;All Files (*)";
const char* const kSaveFilter = "quorPascal for AVR Unit (*.apas);;All Files (*)";

}  // namespace

TFileCommands::TFileCommands(IIdeShell& shell, IMainPages& pages, TRecentMenus& recent,
                             std::function<void(const QString& path)> openProject)
    : shell_(shell), pages_(pages), recent_(recent), openProject_(std::move(openProject)) {
  // Auto-save runs once an interval after a page became modified, and again while one is.
  autoSave_ = new QTimer(&shell_.Window());
  autoSave_->setObjectName("AutoSaveTimer");
  // Single shot: AutoSaveTick starts the next interval itself, and only while a page is still
  // modified.
  autoSave_->setSingleShot(true);
  QObject::connect(autoSave_, &QTimer::timeout, autoSave_, [this] { Guarded([this] { AutoSaveTick(); }); });
  Register();
}

TFileCommands::~TFileCommands() {
  // The timer belongs to the window, which outlives these commands.
  autoSave_->stop();
  // The timeout lambda holds `this`, so it has to go before these commands do; the timer itself
  // lives on.
  QObject::disconnect(autoSave_, nullptr, nullptr, nullptr);
}

void TFileCommands::Register() {
  IIdeShell& s = shell_;
  s.SetActionHandler("actNew", [this] { NewUnit(); });
  s.SetActionHandler("actFileOpen", [this] { OpenWithDialog("Open", kOpenFilter); });
  s.SetActionHandler("actSave", [this] { SaveActiveEditor(); });
  s.SetActionHandler("actSaveAs", [this] { SaveActiveEditorAsDialog(); });
  s.SetActionHandler("actSaveAll", [this] { SaveAllEditors(); });
  s.SetActionHandler("actClose", [this] {
    if (!shell_.Building()) CloseActivePage();
  });
  s.SetActionHandler("actCloseAll", [this] {
    if (!shell_.Building()) CloseAllPages();
  });
  s.SetActionHandler("actExit", [this] { shell_.Window().close(); });
  s.SetActionHandler("actNextTab", [this] {
    // Wraps at the end: with 3 pages, index 2 goes to (2 + 1) % 3 = 0. The count is tested first
    // because a remainder by zero is undefined.
    if (shell_.PageCount() > 0) shell_.SetActivePage((pages_.ActivePageIndex() + 1) % shell_.PageCount());
    shell_.FocusActivePage();
  });
  s.SetActionHandler("actPrevTab", [this] {
    // The page count is added before the remainder since -1 % 3 is -1 in C++: from index 0 of 3
    // pages, (0 + 3 - 1) % 3 = 2, the last page.
    if (shell_.PageCount() > 0)
      shell_.SetActivePage((pages_.ActivePageIndex() + shell_.PageCount() - 1) % shell_.PageCount());
    shell_.FocusActivePage();
  });

  auto pages = [this] { return shell_.PageCount() > 0; };
  auto idle = [this] { return !shell_.Building(); };
  auto pagesIdle = [this] { return shell_.PageCount() > 0 && !shell_.Building(); };
  s.SetActionEnabledRule("actNew", [] { return true; });
  s.SetActionEnabledRule("actFileOpen", idle);
  // Save needs a change, while Save As needs only a page, so an unmodified file can still be
  // written under another name.
  s.SetActionEnabledRule("actSave", [this] {
    IEditorPage* e = shell_.ActiveEditor();
    return e && e->Modified();
  });
  s.SetActionEnabledRule("actSaveAs", pages);
  s.SetActionEnabledRule("actSaveAll", [this] { return AnyEditorModified(); });
  s.SetActionEnabledRule("actClose", pagesIdle);
  s.SetActionEnabledRule("actCloseAll", pagesIdle);
  s.SetActionEnabledRule("actExit", idle);
  s.SetActionEnabledRule("actNextTab", pages);
  s.SetActionEnabledRule("actPrevTab", pages);
}

void TFileCommands::OpenWithDialog(const QString& caption, const QString& filter) {
  if (shell_.Building()) return;
  const QStringList files = Prompter().OpenFileNames(caption, Q(shell_.ProjectInfo().ProjectDir), filter);
  // Files open in the order returned. A project among them first closes the pages opened before
  // it.
  for (const QString& f : files) OpenFile(f);
}

// Unnamed pages are passed over, so a new unit is never taken for a file. Null means that no page
// holds the path.
IEditorPage* TFileCommands::FindEditorByPath(const QString& path) const {
  for (int i = 0; i < shell_.PageCount(); ++i)
    if (!shell_.Page(i)->FileName().isEmpty() && SamePath(shell_.Page(i)->FileName(), path)) return shell_.Page(i);
  return nullptr;
}

bool TFileCommands::AnyEditorModified() const {
  for (int i = 0; i < shell_.PageCount(); ++i)
    if (shell_.Page(i)->Modified()) return true;
  return false;
}

void TFileCommands::NewUnit() {
  IEditorPage* e = pages_.NewEditorPage();
  pages_.SetPageCaption(e, QString("Unit%1").arg(pages_.NewUnitCounter()));
  e->NewText(true);
  // A new unit counts as modified before anything is typed: this enables Save and makes closing
  // ask. With no file name, its first save goes through the Save As dialog.
  e->SetModified(true);
  pages_.SyncTabs();
  shell_.FocusActivePage();
}

void TFileCommands::OpenFile(const QString& path) {
  if (path.isEmpty()) return;
  // The suffix is compared without case, so "Blink.APP" is a project too. It never gets a page or
  // an entry in the recent files here.
  if (QFileInfo(path).suffix().compare("app", Qt::CaseInsensitive) == 0) {
    if (shell_.Building()) return;
    // The current project (or, without one, every page) closes first, with its questions.
    if (CloseAllPages() == 0 && shell_.PageCount() == 0) openProject_(path);
    return;
  }
  if (IEditorPage* found = FindEditorByPath(path)) {
    for (int i = 0; i < shell_.PageCount(); ++i)
      if (shell_.Page(i) == found) shell_.SetActivePage(i);
    shell_.FocusActivePage();
  } else {
    IEditorPage* e = pages_.NewEditorPage();
    e->OnHover = [this](const QString& word) { return shell_.Debug().ValueHint(word); };
    const QFileInfo info(path);
    if (!info.exists()) {
      // A path that doesn't exist gives a page with only a caption, "blink" for "blink.apas". No
      // file name is set here and the project's list stays as it is.
      e->NewText(false);
      pages_.SetPageCaption(e, info.completeBaseName());
    } else {
      const QString ext = info.suffix().toLower();
      if (ext == "qil") e->SetReadOnly(true);
      if (ext == "asm") {
        e->UseAssemblyHighlighter();
        e->SetReadOnly(true);
      }
      if (!e->LoadFile(path)) {
        // A file that could not be read gets no page bound to its name: one key and a save
        // would replace it.
        Prompter().Error(e->LastError());
        // The page to drop is found as the active one, so NewEditorPage must have made the new
        // page active. The early return also keeps the unreadable file out of the recent files.
        pages_.RemovePage(pages_.ActivePageIndex());
        if (shell_.PageCount() > 0) shell_.SetActivePage(shell_.PageCount() - 1);
        return;
      }
      e->SetFileName(path);
      pages_.SetPageCaption(e, e->ShortName());
      auto& other = shell_.ProjectInfo().OtherFiles;
      // A file already listed isn't added again, and opening it doesn't mark the project as
      // modified.
      if (std::none_of(other.begin(), other.end(), [&](const std::string& s) { return SamePath(Q(s), path); })) {
        other.push_back(S(path));
        shell_.ProjectInfo().Modified = true;
      }
    }
    pages_.SyncTabs();
    shell_.FocusActivePage();
  }
  recent_.AddFile(path);
}

bool TFileCommands::SaveActiveEditor() {
  IEditorPage* e = shell_.ActiveEditor();
  // No page means nothing to save, which counts as success here; SaveActiveEditorAs answers false
  // in the same case.
  if (!e) return true;
  if (e->FileName().isEmpty()) return SaveActiveEditorAsDialog();
  if (e->ReadOnly() && !e->Modified()) return true;
  if (!e->SaveFile(QString())) {
    Prompter().Message(PromptKind::Error, "Error saving file", "File \"" + e->FileName() + "\" is not saved.",
                       {PromptButton::Ok});
    return false;
  }
  return true;
}

bool TFileCommands::SaveActiveEditorAs(const QString& path) {
  IEditorPage* e = shell_.ActiveEditor();
  if (!e) return false;
  if (!e->SaveFile(path)) {
    Prompter().Message(PromptKind::Error, "Error saving file", "File \"" + path + "\" is not saved.",
                       {PromptButton::Ok});
    return false;
  }
  return true;
}

bool TFileCommands::SaveActiveEditorAsDialog() {
  IEditorPage* e = shell_.ActiveEditor();
  if (!e) return false;
  const QString caption = pages_.PageCaption(pages_.ActivePageIndex());
  QString suggested = e->FileName().isEmpty() ? caption + ".apas" : e->FileName();
  TProjectInfo& project = shell_.ProjectInfo();
  // The two strings are joined as they are, so ProjectDir has to end with a separator.
  if (QFileInfo(suggested).isRelative() && !project.ProjectDir.empty()) suggested = Q(project.ProjectDir) + suggested;
  QString path = Prompter().SaveFileName("Save " + caption + " as", suggested, kSaveFilter);
  if (path.isEmpty()) return false;
  // The extension is added before the test for an existing file, so "blink" is checked as
  // "blink.apas", the name really written. Saving over the page's own file doesn't ask.
  if (QFileInfo(path).suffix().isEmpty()) path += ".apas";
  if (QFileInfo::exists(path) && !SamePath(path, e->FileName()) &&
      !Prompter().YesNo("File \"" + path + "\" already exists.\nDo you want to replace it?"))
    return false;
  // Kept before SetFileName replaces it; the loop below needs the old name to find the entry to
  // rename.
  const QString old = e->FileName();
  if (!SaveActiveEditorAs(path)) return false;
  e->SetFileName(path);
  pages_.SetPageCaption(e, e->ShortName());
  pages_.SyncTabs();
  // The project's list of open files follows the new name.
  if (!old.isEmpty()) {
    for (std::string& s : project.OtherFiles)
      if (SamePath(Q(s), old)) {
        s = S(path);
        project.Modified = true;
      }
  }
  return true;
}

int TFileCommands::CloseActivePage() {
  const int index = pages_.ActivePageIndex();
  IEditorPage* e = shell_.ActiveEditor();
  if (!e) return 0;
  if (e->Modified()) {
    const QString name = e->FileName().isEmpty() ? pages_.PageCaption(index) : e->FileName();
    const PromptButton answer = Prompter().YesNoCancel("Do you want to save changes to " + name);
    if (answer == PromptButton::Cancel) return 2;
    if (answer == PromptButton::Yes) {
      const bool saved = e->FileName().isEmpty() ? SaveActiveEditorAsDialog() : SaveActiveEditor();
      if (!saved) return 2;  // a failed or cancelled save keeps the page
    }
  }
  // Read after the save, because Save As may just have given the page a new name, and before
  // RemovePage, after which the page isn't touched.
  const QString fileName = e->FileName();
  if (!fileName.isEmpty()) {
    auto& other = shell_.ProjectInfo().OtherFiles;
    const size_t before = other.size();
    other.erase(std::remove_if(other.begin(), other.end(), [&](const std::string& s) { return SamePath(Q(s), fileName); }),
                other.end());
    if (other.size() != before) shell_.ProjectInfo().Modified = true;
  }
  pages_.RemovePage(index);
  if (shell_.PageCount() > 0) {
    const int tab = pages_.TabBar()->currentIndex();
    // The index is held within the remaining pages: tab 3 with 3 pages left becomes 2, and -1
    // becomes 0.
    shell_.SetActivePage(std::min(tab < 0 ? 0 : tab, shell_.PageCount() - 1));
    shell_.FocusActivePage();
  }
  return 0;
}

// With a project this closes the project; without one, every page with its question. A
// page kept open stops it.
int TFileCommands::CloseAllPages() {
  if (!shell_.ProjectInfo().ProjectFile.empty()) return shell_.CloseProject();
  while (shell_.PageCount() > 0) {
    shell_.SetActivePage(shell_.PageCount() - 1);
    // The result is the number of pages still open, not CloseActivePage's 2: of 5 pages, a cancel
    // at the third leaves 3.
    if (CloseActivePage() != 0) return shell_.PageCount();
  }
  return 0;
}

// The results of the single saves are ignored; the last loop looks at the pages themselves, so a
// cancelled dialog and a failed write both give 1. The page that was active is activated again
// afterwards.
int TFileCommands::SaveAllEditors() {
  const int active = pages_.ActivePageIndex();
  for (int i = shell_.PageCount() - 1; i >= 0; --i) {
    IEditorPage* e = shell_.Page(i);
    // Only modified pages are written; a read-only page never is.
    if (!e->Modified() || e->ReadOnly()) continue;
    shell_.SetActivePage(i);
    if (e->FileName().isEmpty())
      SaveActiveEditorAsDialog();
    else
      SaveActiveEditor();
  }
  if (active >= 0 && active < shell_.PageCount()) shell_.SetActivePage(active);
  // Ends the run that AutoSaveTick began; the tick clears the flag itself only when it found
  // nothing to save.
  autoSaving_ = false;
  for (int i = shell_.PageCount() - 1; i >= 0; --i)
    if (shell_.Page(i)->Modified() && !shell_.Page(i)->ReadOnly()) return 1;
  return 0;
}

void TFileCommands::AutoSaveTick() {
  if (autoSaving_ || shell_.Building()) return;
  autoSaving_ = true;
  if (AnyEditorModified())
    SaveAllEditors();
  else
    autoSaving_ = false;
  // A page still modified (its Save As cancelled) is offered again an interval later.
  if ((shell_.Options().Flags & ofAutoSave) && AnyEditorModified()) autoSave_->start();
}

QStringList TFileCommands::RecentFiles() const { return recent_.Files(); }

void TFileCommands::ApplyOptions() {
  // Minutes to milliseconds, at least one minute: 5 gives 300000, and 0 or less gives 60000.
  autoSave_->setInterval(std::max(1, shell_.Options().AutoSaveMinutes) * 60000);
  if (!(shell_.Options().Flags & ofAutoSave)) autoSave_->stop();
}

void TFileCommands::StartAutoSave() {
  // A running timer is left alone. Starting it again would begin the interval anew at each call,
  // and with frequent calls it would never run out.
  if ((shell_.Options().Flags & ofAutoSave) && !autoSave_->isActive() && AnyEditorModified()) autoSave_->start();
}
