#pragma once
// The project the IDE has open, without windows: the model the main window shows, and what
// happens to it when a project is created, opened, edited, saved under another name or
// closed, or when the options change. Each of those occasions is one function here; the main
// window asks its questions (wizard, file dialogs, message boxes), hands the answers in and
// binds its widgets to the result.
//
// The session owns the project's search path. Every occasion that rebuilds it uses one rule
// (SearchPathFor): the program folder's "Defs/" and "Uses/", the project folder, the option
// folders, then the project's own further folders, each once (compared without regard to
// case, with a trailing separator), blank entries left out. This is the order a project file
// is read in, so a path stays the same across saving and opening again.
#include <string>
#include <vector>

#include "IdeClasses.h"

// What the project wizard answers.
struct TProjectAnswers {
  std::string Name;         // project name, no folder, no extension
  std::string Folder;       // folder of the project file, with a trailing separator
  std::string Device;
  std::string Description;
  double Clock = 0;         // MHz
};

class TProjectSession {
public:
  // `exeDir`: the program folder (Defs/, Uses/), with or without a trailing separator.
  explicit TProjectSession(const std::string& exeDir);

  // The project model; the same object for the session's whole life (a closed project
  // leaves it empty), so a reference to it stays valid.
  TProjectInfo& Project() { return project_; }
  const TProjectInfo& Project() const { return project_; }
  bool HasProject() const { return !project_.ProjectFile.empty(); }
  const std::string& ExeDir() const { return exeDir_; }
  // The option dialog's search folders as the build takes them: trimmed, "\" read as "/",
  // with a trailing separator, blank ones left out.
  const std::vector<std::string>& OptionFolders() const { return optionFolders_; }

  // The search path of a project in `projectDir` ("" for none) under the rule above.
  static std::vector<std::string> SearchPathFor(const std::string& exeDir, const std::string& projectDir,
                                                const std::vector<std::string>& optionFolders,
                                                const std::vector<std::string>& ownFolders);
  // Option folders as the build takes them (see OptionFolders).
  static std::vector<std::string> NormalizedOptionFolders(const std::vector<std::string>& folders);

  // ---- the occasions ----
  // Reads the project file. On failure the model is empty again and `error` holds the
  // message box text. The search path is the file's under the rule (no option folders: they
  // join when the project is built or the options are applied).
  bool OnProjectOpened(const std::string& file, std::string& error);
  // A new project from the wizard: its file is Folder + Name + ".app", its main unit
  // Name + ".apas"; modified (it has not been written yet).
  void OnProjectCreated(const TProjectAnswers& answers);
  // The wizard changed an open project: device, description and clock (name and folder
  // cannot change); a project without a main unit gets Name + ".apas". Modified.
  void OnProjectEdited(const TProjectAnswers& answers);
  // The options were applied: their search folders join the project's search path, which
  // keeps its own further folders. Modified when the path of a project with a file changed.
  void OnOptionsApplied(const std::vector<std::string>& optionFolders);
  // The user edited the search path list of the options dialog: the project's path becomes
  // that list under the rule (a removed row is gone). Modified when the path of a project
  // with a file changed.
  void OnSearchPathEdited(const std::vector<std::string>& rows);
  // The project is about to be written as `projectFile` with `mainUnit` (a file name) as its
  // main unit: the model takes the new names; further open files and the old folders go.
  void OnSaveAs(const std::string& projectFile, const std::string& mainUnit);
  // The project was closed: an empty model.
  void OnProjectClosed();

private:
  void Reset();
  // Rebuilds the search path under the rule; answers whether it changed.
  bool RebuildSearchPath(const std::vector<std::string>& optionFolders, const std::vector<std::string>& own);

  std::string exeDir_;
  std::vector<std::string> optionFolders_;
  TProjectInfo project_;
};
