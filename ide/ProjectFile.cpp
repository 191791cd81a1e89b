#include "ProjectFile.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"

namespace {

// A stored folder as this system reads it: "\" as "/", with one trailing separator.
std::string StoredFolder(const std::string& value) {
  return platform::IncludeTrailingSeparator(platform::ToNativeSeparators(platform::Trim(value)));
}

// More entries than any project holds: a Count beyond it comes from a damaged file.
constexpr long kMaxListEntries = 100000;

// The Count entries Value0 .. Value<Count-1> of a list section; a missing Count is 0 and a
// missing value empty.
std::vector<std::string> ReadList(const platform::IniFile& ini, const std::string& section) {
  std::vector<std::string> values;
  const long count = std::clamp(ini.ReadInteger(section, "Count", 0), 0L, kMaxListEntries);
  for (long i = 0; i < count; ++i) values.push_back(ini.ReadString(section, "Value" + std::to_string(i), ""));
  return values;
}

}  // namespace

bool ReadProjectFile(const std::string& path, const std::string& appDir, TProjectInfo& project, std::string& error) {
  const std::string file = platform::ToNativeSeparators(path);
  if (!platform::FileExists(file)) {
    error = "File \"" + path + "\" was not found.";
    return false;
  }
  const std::string opening = "Error opening \"" + path + "\".";
  if (!std::ifstream(file, std::ios::binary)) {
    error = opening;
    return false;
  }
  const platform::IniFile ini(file);

  project.AppDir = platform::IncludeTrailingSeparator(appDir);
  project.SetProjectFile(file);
  project.ProjectName = platform::ChangeFileExt(platform::ExtractFileName(file), "");

  project.SetDevice(ini.ReadString("DeviceName", "Value", ""));
  project.Description = ini.ReadString("Description", "Value", "");
  project.ResetSearchPath();
  const auto clock = platform::TextToFloat(ini.ReadString("DeviceClock", "Value", ""));
  if (!clock) {
    error = opening;
    return false;
  }
  project.SetClock(*clock);
  project.MainUnit = platform::ToNativeSeparators(ini.ReadString("MainUnit", "Value", ""));
  for (const std::string& f : ReadList(ini, "ProjectFiles")) project.ProjectFiles.push_back(f);
  if (project.MainUnit.empty() && !project.ProjectFiles.empty())
    project.MainUnit = platform::ToNativeSeparators(project.ProjectFiles.front());
  for (const std::string& f : ReadList(ini, "OtherFiles")) project.OtherFiles.push_back(f);
  for (const std::string& d : ReadList(ini, "SearchPath"))
    if (!platform::Trim(d).empty()) project.AddSearchPath(StoredFolder(d));
  project.EepromUsed = platform::TextToInt(ini.ReadString("EEPROMinfo", "isused", "0")).value_or(0) != 0;
  project.ActiveTab = static_cast<int>(ini.ReadInteger("TabIndex", "Value", 0));
  project.Modified = false;
  return true;
}
