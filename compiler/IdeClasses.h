#pragma once
// The project model: the device and its clock, the project file with the output files derived
// from it, the project's own files, and the search path on which every tool of the build looks
// for units, sources and compiled-unit files.
#include <string>
#include <vector>

class TProjectInfo {
public:
  std::string DeviceName;
  double Clock = 0;          // MHz
  std::string ProjectFile;   // full path of the ".app" file
  std::string ProjectDir;    // its folder with a trailing separator (derived)
  std::string HexFile;       // the project file with ".hex" (derived)
  std::string AsmFile;       // ... ".asm"
  std::string LstFile;       // ... ".lst"
  std::string DbgFile;       // ... ".dbg"
  std::string ProjectName;   // the project file name without folder and extension
  std::string MainUnit;      // the main unit's file name, relative to the project folder
  std::string Description;
  std::vector<std::string> ProjectFiles;
  std::vector<std::string> OtherFiles;
  std::vector<std::string> SearchPath;  // folders, each with a trailing separator, in order
  std::string AppDir;        // the program folder with a trailing separator
  bool EepromUsed = false;
  int ActiveTab = 0;
  bool Modified = false;

  // An empty model: the output names are those of an empty project file name.
  TProjectInfo();

  // Sets ProjectFile ("\" read as "/") and derives ProjectDir and the four output names: same
  // folder and base name, only the extension of the file name replaced.
  void SetProjectFile(const std::string& path);
  // Set the value; Modified becomes true when it differs from the previous one.
  void SetDevice(const std::string& name);
  void SetClock(double mhz);

  // The first search-path folder under which the file exists gives that folder's path of it
  // (names compared without regard to case inside each folder, "\" read as "/"); "" when no
  // folder holds it. Empty entries are skipped: they would make the answer depend on the
  // process's working folder.
  std::string FindInSearchPath(const std::string& fileName) const;
  // The same for a compiled unit ("Lcd.ulb"), which may lie in the cache folder of a
  // read-only search folder (see UnitCache.h).
  std::string FindCompiledUnit(const std::string& fileName) const;

  // Appends a folder (given a trailing separator) unless the list holds it already, compared
  // without regard to case; answers whether it was added.
  bool AddSearchPath(const std::string& dir);
  // The search path a project starts with: the program folder's "Defs/" and "Uses/", then the
  // project folder.
  void ResetSearchPath();
};
