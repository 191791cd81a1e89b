/*
 * Keeps one project model and turns each user action into a change of it. Opening and creating
 * begin with Reset, fill the model, then rebuild the search path and set the Modified flag last.
 * The rebuild takes the project folder from the model, so the project file has to be set before
 * it. The normalized option folders belong to the session, not to the model, and outlive a Reset.
 */
#include "ProjectSession.h"

#include "Paths.h"
#include "ProjectFile.h"

TProjectSession::TProjectSession(const std::string& exeDir) : exeDir_(platform::IncludeTrailingSeparator(exeDir)) {
  Reset();
}

void TProjectSession::Reset() {
  project_ = TProjectInfo();
  project_.AppDir = exeDir_;
}

std::vector<std::string> TProjectSession::SearchPathFor(const std::string& exeDir, const std::string& projectDir,
                                                        const std::vector<std::string>& optionFolders,
                                                        const std::vector<std::string>& ownFolders) {
  // A scratch model, used only so that AddSearchPath applies its own rules to the folders, in the
  // order they are handed in.
  TProjectInfo path;
  const std::string app = platform::IncludeTrailingSeparator(exeDir);
  for (const std::string& dir : {app + "Defs/", app + "Uses/", projectDir})
    if (!platform::Trim(dir).empty()) path.AddSearchPath(dir);
  for (const auto* list : {&optionFolders, &ownFolders})
    for (const std::string& dir : *list)
      if (!platform::Trim(dir).empty()) path.AddSearchPath(dir);
  return path.SearchPath;
}

std::vector<std::string> TProjectSession::NormalizedOptionFolders(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  for (const std::string& p : folders) {
    // Trimmed first, so that the separator lands right behind the name: " libs\avr " becomes
    // "libs/avr/".
    const std::string trimmed = platform::Trim(p);
    if (!trimmed.empty()) out.push_back(platform::IncludeTrailingSeparator(platform::ToNativeSeparators(trimmed)));
  }
  return out;
}

bool TProjectSession::RebuildSearchPath(const std::vector<std::string>& optionFolders,
                                        const std::vector<std::string>& own) {
  std::vector<std::string> path = SearchPathFor(exeDir_, project_.ProjectDir, optionFolders, own);
  // The comparison minds order as well, so a folder that only changes its place counts as a
  // change.
  const bool changed = path != project_.SearchPath;
  project_.SearchPath = std::move(path);
  return changed;
}

bool TProjectSession::OnProjectOpened(const std::string& file, std::string& error) {
  // ReadProjectFile expects an empty project. The previous one is therefore gone even when the
  // read fails.
  Reset();
  if (!ReadProjectFile(file, exeDir_, project_, error)) {
    // A file that cannot be read leaves an empty model with no file attached.
    Reset();
    return false;
  }
  // The reader starts the path as the rule does; the rule keeps it so.
  RebuildSearchPath({}, std::vector<std::string>(project_.SearchPath));
  // Opening is not an edit, even when the rebuild above changed the path.
  project_.Modified = false;
  return true;
}

void TProjectSession::OnProjectCreated(const TProjectAnswers& answers) {
  Reset();
  project_.SetDevice(answers.Device);
  project_.Description = answers.Description;
  project_.SetProjectFile(answers.Folder + answers.Name + ".app");
  project_.ProjectName = answers.Name;
  RebuildSearchPath(optionFolders_, {});
  project_.MainUnit = answers.Name + ".apas";
  project_.SetClock(answers.Clock);
  project_.Modified = true;
}

void TProjectSession::OnProjectEdited(const TProjectAnswers& answers) {
  project_.SetDevice(answers.Device);
  project_.Description = answers.Description;
  // The main unit stays as it is: the project's name and folder cannot change here.
  if (project_.MainUnit.empty()) project_.MainUnit = answers.Name + ".apas";
  project_.SetClock(answers.Clock);
  project_.AppDir = exeDir_;
  RebuildSearchPath(optionFolders_, std::vector<std::string>(project_.SearchPath));
  project_.Modified = true;
}

void TProjectSession::OnOptionsApplied(const std::vector<std::string>& optionFolders) {
  optionFolders_ = NormalizedOptionFolders(optionFolders);
  // The current path goes in as the own folders, so none is lost, but option folders move ahead of
  // them. The rebuild stands left of && because it must run without a project too.
  if (RebuildSearchPath(optionFolders_, std::vector<std::string>(project_.SearchPath)) && HasProject())
    project_.Modified = true;
}

void TProjectSession::OnSearchPathEdited(const std::vector<std::string>& rows) {
  // The rows are the whole list, so no option folders are passed; they would bring back a row the
  // user removed.
  if (RebuildSearchPath({}, rows) && HasProject()) project_.Modified = true;
}

void TProjectSession::OnSaveAs(const std::string& projectFile, const std::string& mainUnit) {
  project_.ProjectName = platform::ChangeFileExt(platform::ExtractFileName(projectFile), "");
  project_.SetProjectFile(projectFile);
  project_.MainUnit = mainUnit;
  project_.OtherFiles.clear();
  // The copy is opened again right after it is written; its path then starts afresh from
  // its own folder.
  project_.SearchPath.clear();
}

void TProjectSession::OnProjectClosed() { Reset(); }
