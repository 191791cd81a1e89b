/*
 * Carries out the main window's project commands on the one project model that
 * shell_.ProjectInfo() gives. The constructor hooks the commands to the window's actions; from
 * then on control comes in through those handlers or through direct calls. Opening reads the model
 * from its file and then opens the pages it names, and saving writes the model back. Commands that
 * put another project in place close the present pages first and stop when one stays open. The
 * wizard, the project setup and the caption hold copies of model values, so the commands refill
 * them after a change.
 */
#include "ProjectCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <algorithm>
#include <vector>

#include "BuildCommands.h"
#include "DeviceList.h"
#include "EditorPage.h"
#include "FileBytes.h"
#include "FileCommands.h"
#include "IdeShell.h"
#include "IniFile.h"
#include "MainCommon.h"
#include "MainPages.h"
#include "Paths.h"
#include "ProjectFile.h"
#include "frmProgress.h"
#include "RecentMenus.h"
#include "frmMessage.h"
#include "frmProjectSetup.h"
#include "frmWizard.h"

using namespace main_window;

namespace {

const char* const kCaption = "quorPascal compiler for AVR";
const char* const kProjectFilter = "quorPascal (*.app)";
const char* const kProjectSaveFilter = "quorPascal Project (*.app);;All Files (*)";

// The wizard's answers; a clock box that does not hold a number yet gives `clock`.
TProjectAnswers WizardAnswers(const TfrmWizard& wizard, double clock) {
  TProjectAnswers a;
  a.Name = S(wizard.ProjectName());
  a.Folder = S(wizard.Folder());
  a.Device = S(wizard.Device());
  a.Description = S(wizard.Description());
  // ClockFromText gives an optional. NewProject passes 0 as the fallback, EditProject the
  // project's present clock, so an unreadable box there leaves the clock as it was.
  a.Clock = ClockFromText(S(wizard.ClockText())).value_or(clock);
  return a;
}

}  // namespace

// The collaborators are kept as references and the registered handlers capture this, so all of
// them, and this object too, must live as long as the shell can run the actions or ask their
// rules.
TProjectCommands::TProjectCommands(IIdeShell& shell, IMainPages& pages, TFileCommands& files, TBuildCommands& builds,
                                   TRecentMenus& recent, TfrmWizard& wizard, TDeviceList& devices,
                                   TRecentDevices& recentDevices)
    : shell_(shell), pages_(pages), files_(files), builds_(builds), recent_(recent), wizard_(wizard), devices_(devices),
      recentDevices_(recentDevices) {
  Register();
}

void TProjectCommands::Register() {
  IIdeShell& s = shell_;
  s.SetActionHandler("actNewProject", [this] { NewProject(); });
  s.SetActionHandler("actOpenProject", [this] { files_.OpenWithDialog("Open Project", kProjectFilter); });
  s.SetActionHandler("actEditProject", [this] { EditProject(); });
  s.SetActionHandler("actSaveProject", [this] { SaveProject(); });
  s.SetActionHandler("actSaveProjectAs", [this] { SaveProjectAs(); });
  // CloseProject does not look at Building() itself, so the handler does, besides the enabled rule
  // below.
  s.SetActionHandler("actCloseProject", [this] {
    if (!shell_.Building()) CloseProject();
  });

  // These rules read the model each time they are asked. The lambdas are captured by value in one
  // another, because the locals are gone once Register returns.
  auto named = [this] { return !shell_.ProjectInfo().ProjectFile.empty(); };
  auto namedIdle = [this, named] { return named() && !shell_.Building(); };
  auto idle = [this] { return !shell_.Building(); };
  s.SetActionEnabledRule("actNewProject", idle);
  s.SetActionEnabledRule("actOpenProject", idle);
  s.SetActionEnabledRule("actEditProject", namedIdle);
  // Saving stays possible during a build; it needs a change to write and a file to write it to.
  s.SetActionEnabledRule("actSaveProject", [this, named] { return shell_.ProjectInfo().Modified && named(); });
  s.SetActionEnabledRule("actSaveProjectAs", namedIdle);
  s.SetActionEnabledRule("actCloseProject",
                         [this] { return !shell_.ProjectInfo().MainUnit.empty() && !shell_.Building(); });
  s.SetActionEnabledRule("actAddFileToProject", [] { return false; });
  s.SetActionEnabledRule("actRemoveFileFromProject", [] { return false; });
}

QStringList TProjectCommands::RecentProjects() const { return recent_.Projects(); }

void TProjectCommands::UpdateCaption() {
  // For a project file "C:/work/blink.app" the title ends in " - blink.app"; without a project it
  // is the bare caption.
  shell_.Window().setWindowTitle(shell_.ProjectInfo().ProjectFile.empty() ? QString(kCaption)
                                               : QString(kCaption) + " - " + QFileInfo(Q(shell_.ProjectInfo().ProjectFile)).fileName());
}

// Loads the model, opens the pages it names, then takes back what the opening did to the model:
// the active tab, the list of other files and the Modified flag. It closes nothing itself;
// SaveProjectAs, for one, closes the old pages before it calls this.
void TProjectCommands::OpenProject(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    Prompter().Error("File \"" + path + "\" was not found.");
    return;
  }
  std::string error;
  if (!shell_.Session().OnProjectOpened(S(path), error)) {
    // A file that cannot be read leaves an empty model with no file attached.
    emit shell_.Events().ProjectClosed();
    UpdateCaption();
    Prompter().Error(Q(error));
    return;
  }
  UpdateCaption();
  // Every page opened below becomes the active one and records itself as the project's
  // active tab; the stored one is read first.
  const int storedTab = shell_.ProjectInfo().ActiveTab;
  if (!shell_.ProjectInfo().MainUnit.empty()) {
    // The main unit is looked up as units are (case aside). A missing one is said, and gets
    // no empty page: a key and a save there would write a made-up text under its name.
    const std::string mainUnit = platform::FindFileInFolder(shell_.ProjectInfo().ProjectDir, shell_.ProjectInfo().MainUnit);
    if (mainUnit.empty())
      Prompter().Error("Main unit \"" + Q(shell_.ProjectInfo().MainUnit) + "\" was not found in \"" +
                       Q(shell_.ProjectInfo().ProjectDir) + "\".");
    else
      shell_.OpenFile(Q(mainUnit));
  }
  // Walks a copy, since opening a page can change the model's lists under the loop. A file that is
  // not found on the search path is passed over without a message.
  for (const std::string& f : std::vector<std::string>(shell_.ProjectInfo().ProjectFiles)) {
    const std::string found = shell_.ProjectInfo().FindInSearchPath(f);
    if (!found.empty()) shell_.OpenFile(Q(found));
  }
  std::vector<std::string> other = shell_.ProjectInfo().OtherFiles;
  for (size_t i = 0; i < other.size(); ++i) {
    if (other[i].empty()) continue;
    if (QFileInfo(Q(other[i])).isFile()) {
      shell_.OpenFile(Q(other[i]));
    } else {
      // Held by value: the loop below also clears other[i], and a reference would turn into the
      // empty string halfway. Clearing equal entries spares a second look at a missing file listed
      // twice.
      const std::string missing = other[i];
      for (std::string& s : other)
        if (s == missing) s.clear();
    }
  }
  other.erase(std::remove(other.begin(), other.end(), std::string()), other.end());
  // Opening added each page's file; keep the list as read, less the missing ones.
  shell_.ProjectInfo().OtherFiles.erase(std::remove_if(shell_.ProjectInfo().OtherFiles.begin(), shell_.ProjectInfo().OtherFiles.end(),
                                            [](const std::string& s) { return s.empty() || !QFileInfo(Q(s)).isFile(); }),
                             shell_.ProjectInfo().OtherFiles.end());
  // Missing files can leave fewer pages than there were at the last save: a stored tab 4 with
  // three pages open is ignored. So is the -1 that SaveProject passes when there are no pages.
  if (storedTab >= 0 && storedTab < shell_.PageCount()) shell_.SetActivePage(storedTab);
  shell_.FocusActivePage();
  // Cleared only once the pages and the tab are in place, so that changes made by opening them do
  // not count as the user's.
  shell_.ProjectInfo().Modified = false;
  recent_.AddProject(path);
  shell_.ProjectSetup()->SelectDevice(Q(shell_.ProjectInfo().DeviceName));
  shell_.ProjectSetup()->SetClockText(Q(SetupClockText(shell_.ProjectInfo().Clock)));
  shell_.Messages()->ClearMessages();
  FillProjectWizard();
  emit shell_.Events().ProjectOpened();
}

// ProjectSaving goes out before the write, so that what a directly connected listener puts into
// the model still reaches the file. A failed write is reported here; callers need only test the
// result.
bool TProjectCommands::SaveProject() {
  emit shell_.Events().ProjectSaving();
  std::string error;
  const int tab = shell_.PageCount() > 0 ? pages_.ActivePageIndex() : -1;
  const bool ok = WriteProjectFile(shell_.ProjectInfo(), shell_.Options().Flags & ofRestoreOpenFiles, tab, error);
  if (!ok) Prompter().Error(Q(error));
  shell_.Pump().ProcessMessages();
  return ok;
}

int TProjectCommands::CloseProject() {
  if (shell_.ProjectInfo().ProjectFile.empty()) {
    UpdateCaption();
    // Without a project every page still closes with its own question.
    while (shell_.PageCount() > 0) {
      // CloseActivePage works on the active page, so the last page is made active before each
      // call.
      shell_.SetActivePage(shell_.PageCount() - 1);
      if (files_.CloseActivePage() != 0) return 2;
    }
    return 0;
  }
  // Taken now because the setting is written only after the session has closed the project. With
  // the restore flag off an empty name is written, which replaces one remembered earlier.
  const std::string lastProject = (shell_.Options().Flags & ofRestoreLastProject) ? shell_.ProjectInfo().ProjectFile : "";
  if (shell_.ProjectInfo().Modified) {
    const PromptButton answer =
        Prompter().YesNoCancel("Do you want to save changes to \"" + Q(shell_.ProjectInfo().ProjectFile) + "\"");
    if (answer == PromptButton::Cancel) return 2;
    if (answer == PromptButton::Yes) SaveProject();
  } else if (shell_.PageCount() > 0 && platform::FileExists(shell_.ProjectInfo().ProjectFile)) {
    // An unmodified project gets just its tab index recorded, and only while its file exists and
    // there is a page to give an index.
    WriteProjectTabIndex(shell_.ProjectInfo().ProjectFile, pages_.ActivePageIndex());
  }
  shell_.Debug().ClearBreakpoints();
  while (shell_.PageCount() > 0) {
    shell_.SetActivePage(shell_.PageCount() - 1);
    if (files_.CloseActivePage() != 0) break;
  }
  // Pages closed before a refusal stay closed, and the project stays open with the rest. If the
  // third of five pages refuses, pages five and four are gone and the result is 3.
  const int result = shell_.PageCount();
  if (result == 0) {
    builds_.Compiled = builds_.Programmed = false;
    // The debug file's name comes from the model, so this runs before the session closes the
    // project.
    shell_.Debug().ProjectClosing(shell_.ProjectInfo().DbgFile);
    shell_.Session().OnProjectClosed();
    emit shell_.Events().ProjectClosed();
    shell_.Messages()->ClearMessages();
    platform::IniFile ini(SettingsFile());
    ini.WriteString("frmMain", "Last_Project", lastProject);
    ini.UpdateFile();
  }
  UpdateCaption();
  return result;
}

// Without a project file the folder starts at the program's own. The device list is set before a
// device is selected, because the selection refers to that list.
void TProjectCommands::FillProjectWizard() {
  wizard_.SetProjectName(Q(shell_.ProjectInfo().ProjectName));
  wizard_.SetFolder(shell_.ProjectInfo().ProjectFile.empty() ? Q(shell_.ExeDir()) : Q(shell_.ProjectInfo().ProjectDir));
  wizard_.SetDescription(Q(shell_.ProjectInfo().Description));
  wizard_.SetDevices(devices_.Items());
  wizard_.SelectDevice(Q(shell_.ProjectInfo().DeviceName));
  wizard_.MainUnitExt = ".apas";
  wizard_.SetClockText(Q(WizardClockText(shell_.ProjectInfo().Clock)));
}

void TProjectCommands::NewProject() {
  if (shell_.Building()) return;
  // Filled while the old project is still open, so that its device, clock and folder are offered
  // as starting values for the new one.
  FillProjectWizard();
  if (CloseProject() != 0) return;
  if (files_.CloseAllPages() != 0 || shell_.PageCount() > 0) return;
  wizard_.SetNameEditable(true);
  // The old project is closed by now; cancelling here leaves the window without a project.
  if (wizard_.exec() != QDialog::Accepted) return;
  const QString name = wizard_.ProjectName();
  const QString folder = wizard_.Folder();
  shell_.Session().OnProjectCreated(WizardAnswers(wizard_, 0));
  recentDevices_.Add(S(wizard_.Device()));
  // The folder must end in a separator: "C:/work/" and "blink" give "C:/work/blink.apas".
  const QString mainPath = folder + name + ".apas";
  shell_.OpenFile(mainPath);
  if (!QFileInfo::exists(mainPath)) files_.SaveActiveEditorAs(mainPath);
  if (IEditorPage* e = shell_.ActiveEditor()) {
    e->NewText(false);
    QString text = e->Text();
    // Replaces the first line up to its line end, which stays: for "blink" the text then starts
    // with "program blink;".
    text.replace(0, text.indexOf('\n'), "program " + name + ";");
    e->SetText(text);
    e->SetModified(true);
  }
  emit shell_.Events().ProjectOpened();
  // The page's file is part of the project, not a further open file.
  SaveProject();
  shell_.ProjectSetup()->SelectIndex(wizard_.DeviceIndex());
  shell_.ProjectSetup()->SetClockText(Q(SetupClockText(shell_.ProjectInfo().Clock)));
  recent_.AddProject(Q(shell_.ProjectInfo().ProjectFile));
  UpdateCaption();
}

void TProjectCommands::EditProject() {
  if (shell_.Building() || shell_.ProjectInfo().ProjectFile.empty()) return;
  FillProjectWizard();
  // The name is fixed here because the project's file is named after it; SaveProjectAs is the
  // command that changes both.
  wizard_.SetNameEditable(false);
  if (wizard_.exec() != QDialog::Accepted) return;
  recentDevices_.Add(S(wizard_.Device()));
  devices_.PutRecentOnTop(recentDevices_.Items());
  const QString device = wizard_.Device();
  RefreshDeviceLists();
  // RefreshDeviceLists has just selected the model's device, which is still the old one until
  // OnProjectEdited runs, so the new choice is selected over it.
  shell_.ProjectSetup()->SelectDevice(device);
  shell_.Session().OnProjectEdited(WizardAnswers(wizard_, shell_.ProjectInfo().Clock));
  shell_.ProjectSetup()->SetClockText(Q(SetupClockText(shell_.ProjectInfo().Clock)));
}

// Writes the main unit under the new project's name, points the model at the new file and saves
// it, then closes the old pages and opens the new project afresh. The questions and checks that
// can refuse come before the first write, so a refusal there leaves the project as it was.
void TProjectCommands::SaveProjectAs() {
  if (shell_.Building() || shell_.ProjectInfo().ProjectFile.empty()) return;
  QString target = Prompter().SaveFileName("Save Project As", Q(shell_.ProjectInfo().ProjectDir + shell_.ProjectInfo().ProjectName + ".app"),
                                            kProjectSaveFilter);
  if (target.isEmpty()) return;
  // Only a name without a suffix gets one: "demo" becomes "demo.app", "demo.txt" stays.
  if (QFileInfo(target).suffix().isEmpty()) target += ".app";
  const QString oldMain = Q(shell_.ProjectInfo().ProjectDir + shell_.ProjectInfo().MainUnit);
  // Only the last suffix is cut: "motor.v2.app" gives "motor.v2.apas".
  const QString newMain = QFileInfo(target).absolutePath() + "/" + QFileInfo(target).completeBaseName() + ".apas";
  // The main units are compared too, since a different project file can still lead to the same
  // unit: "blink.txt" saved beside "blink.app" would also write "blink.apas".
  if (SamePath(QFileInfo(target).absoluteFilePath(), QFileInfo(Q(shell_.ProjectInfo().ProjectFile)).absoluteFilePath()) ||
      SamePath(QFileInfo(newMain).absoluteFilePath(), QFileInfo(oldMain).absoluteFilePath())) {
    Prompter().Error("The project cannot be saved onto itself.");
    return;
  }
  if (QFileInfo::exists(newMain) && !Prompter().YesNo("File \"" + newMain + "\" already exists.\nDo you want to replace it?"))
    return;
  // The copy takes the main unit's current text, also when its page holds unsaved changes.
  // A main unit that is not open is copied byte for byte; one that cannot be read stops the
  // save rather than give the new project an empty main unit.
  QByteArray bytes;
  QString error;
  if (IEditorPage* e = files_.FindEditorByPath(oldMain)) {
    bytes = e->Text().toUtf8();
  } else if (!platform::ReadFileBytes(oldMain, bytes, error)) {
    Prompter().Error(error);
    return;
  }
  if (!platform::ReplaceFileBytes(newMain, bytes, error)) {
    Prompter().Message(PromptKind::Error, "Error saving file", "File \"" + newMain + "\" is not saved.\n" + error,
                       {PromptButton::Ok});
    return;
  }
  shell_.Session().OnSaveAs(S(target), S(QFileInfo(newMain).fileName()));
  if (!SaveProject()) return;
  // Pages of the old project close without saving their changes into the old files: the
  // main unit's text went into the copy.
  if (IEditorPage* e = files_.FindEditorByPath(oldMain)) e->SetModified(false);
  shell_.ProjectInfo().Modified = false;
  // If a page stays open the command ends here: the new project is already written, but it is not
  // reopened.
  if (files_.CloseAllPages() != 0) return;
  OpenProject(target);
}

// Refilling a list can lose its selection, so the project's device is selected again in the
// project setup. The wizard gets its selection from FillProjectWizard, which runs before each time
// it is shown.
void TProjectCommands::RefreshDeviceLists() {
  shell_.ProjectSetup()->SetDevices(devices_.Items());
  wizard_.SetDevices(devices_.Items());
  if (!shell_.ProjectInfo().DeviceName.empty()) shell_.ProjectSetup()->SelectDevice(Q(shell_.ProjectInfo().DeviceName));
}

