/*
 * Loads and saves a TProjectInfo as an ini-style project file, and holds the text rules for clock
 * and project name input. Reading checks the file first, then fills the project section by section
 * and stops with an error text at a bad device name or clock. Writing refuses unstorable values
 * before it touches the ini data, then stores the same sections, so the two functions must keep
 * matching section and key names. The clock and name helpers at the end share no state with
 * either.
 */
#include "ProjectFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ReadFile.h"
#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "unMessages.h"

namespace {

// A stored folder as this system reads it: "\" as "/", with one trailing separator.
std::string StoredFolder(const std::string& value) {
  // Trimming comes first, so that a blank after the folder cannot end up before the added
  // separator.
  return platform::IncludeTrailingSeparator(platform::ToNativeSeparators(platform::Trim(value)));
}

// The entries Value0 .. Value<Count-1> of a list section that the file holds.
std::vector<std::string> ReadList(const platform::IniFile& ini, const std::string& section) {
  std::vector<std::string> values;
  for (const long i : platform::CountedEntries(ini, section, "Count", {"Value"}))
    values.push_back(ini.ReadString(section, "Value" + std::to_string(i), ""));
  return values;
}

// A device name is a chip's name ("ATmega16"): it names files and goes into messages and
// build stamps, so a control character in it is never a name but a damaged file.
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte from 0x80 up is negative and would pass for a control character
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool HasLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// On false, error is set, but fields stored before the failing check stay changed: a bad clock
// leaves the new device and description in project. The caller must not go on with that project.
bool ReadProjectFile(const std::string& path, const std::string& appDir, TProjectInfo& project, std::string& error) {
  const std::string file = platform::ToNativeSeparators(path);
  if (!platform::FileExists(file)) {
    error = "File \"" + path + "\" was not found.";
    return false;
  }
  const std::string opening = "Error opening \"" + path + "\".";
  // Only a regular file within the read limit: a FIFO or a device would hold the reader.
  std::string bytes;
  // This read is only a check: bytes is not used afterwards, and IniFile gets the file by its
  // path.
  const platform::ReadResult read = platform::ReadRegularFile(file, bytes);
  if (!read.Ok()) {
    error = read.Failure == platform::ReadFailure::Unreadable ? opening : read.Message(path);
    return false;
  }
  const platform::IniFile ini(file);

  project.AppDir = platform::IncludeTrailingSeparator(appDir);
  project.SetProjectFile(file);
  project.ProjectName = platform::ChangeFileExt(platform::ExtractFileName(file), "");

  const std::string device = ini.ReadString("DeviceName", "Value", "");
  if (HasControlCharacter(device)) {
    error = "Error opening \"" + path + "\": [DeviceName] Value \"" + PrintableText(device) + "\" is not a device name.";
    return false;
  }
  project.SetDevice(device);
  project.Description = ini.ReadString("Description", "Value", "");
  // Must come before the SearchPath loop below, which adds the stored folders to the reset path.
  project.ResetSearchPath();
  const std::string clockText = ini.ReadString("DeviceClock", "Value", "");
  const auto clock = platform::TextToFloat(clockText);
  if (!clock) {
    // The key and its value, so that the user sees what to mend.
    error = "Error opening \"" + path + "\": [DeviceClock] Value \"" + PrintableText(clockText) +
            "\" is not a number of MHz.";
    return false;
  }
  project.SetClock(*clock);
  project.MainUnit = platform::ToNativeSeparators(ini.ReadString("MainUnit", "Value", ""));
  for (const std::string& f : ReadList(ini, "ProjectFiles")) project.ProjectFiles.push_back(f);
  // A file without a main unit takes its first project file as one; with no project files either,
  // MainUnit stays empty.
  if (project.MainUnit.empty() && !project.ProjectFiles.empty())
    project.MainUnit = platform::ToNativeSeparators(project.ProjectFiles.front());
  for (const std::string& f : ReadList(ini, "OtherFiles")) project.OtherFiles.push_back(f);
  // A blank entry names no folder, so it is dropped before StoredFolder can add a separator to it.
  for (const std::string& d : ReadList(ini, "SearchPath"))
    if (!platform::Trim(d).empty()) project.AddSearchPath(StoredFolder(d));
  // A missing or non-numeric value counts as 0, and a number other than 0 means used;
  // WriteProjectFile stores just "1" or "0".
  project.EepromUsed = platform::TextToInt(ini.ReadString("EEPROMinfo", "isused", "0")).value_or(0) != 0;
  project.ActiveTab = static_cast<int>(ini.ReadInteger("TabIndex", "Value", 0));
  // Cleared last, so that filling in the fields does not leave a freshly read project marked as
  // changed.
  project.Modified = false;
  return true;
}

namespace {

// Going from five values to three rewrites Count and Value0 to Value2 but does not remove Value3
// and Value4; ReadList ignores these because it goes by Count.
void WriteList(platform::IniFile& ini, const std::string& section, const std::vector<std::string>& values) {
  ini.WriteInteger(section, "Count", static_cast<long>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) ini.WriteString(section, "Value" + std::to_string(i), values[i]);
}

}  // namespace

bool WriteProjectFile(TProjectInfo& project, bool restoreOpenFiles, int tabIndex, std::string& error) {
  const std::string file = platform::ToNativeSeparators(project.ProjectFile);
  // A value that one line of the file cannot hold as it is would come back as another
  // device or another file: the write is refused, naming it, and the old file stays whole.
  // (The description is free text: a line end in it is stored as a space.)
  auto unstorable = [&](const std::string& key, const std::string& value) {
    error = "Error writing to \"" + project.ProjectFile + "\": [" + key + "] Value \"" + PrintableText(value) +
            "\" cannot be stored in a project file.";
    return false;
  };
  if (HasControlCharacter(project.DeviceName)) return unstorable("DeviceName", project.DeviceName);
  if (HasLineEnd(project.MainUnit)) return unstorable("MainUnit", project.MainUnit);
  const std::vector<std::string> none;
  // When the open files are not to be restored, an empty list stands in for them, so a name that
  // will not be written cannot block the save.
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"ProjectFiles", &project.ProjectFiles},
      {"OtherFiles", restoreOpenFiles ? &project.OtherFiles : &none},
      {"SearchPath", &project.SearchPath}};
  for (const auto& [key, list] : lists)
    for (const std::string& value : *list)
      if (HasLineEnd(value)) return unstorable(key, value);
  platform::IniFile ini(file);
  ini.WriteString("DeviceName", "Value", project.DeviceName);
  ini.WriteString("Description", "Value", project.Description);
  ini.WriteString("DeviceClock", "Value", platform::FloatToText(project.Clock));
  ini.WriteString("MainUnit", "Value", project.MainUnit);
  WriteList(ini, "ProjectFiles", project.ProjectFiles);
  // This empties the caller's list too, not just the stored one.
  if (!restoreOpenFiles) project.OtherFiles.clear();
  WriteList(ini, "OtherFiles", project.OtherFiles);
  // A negative tabIndex leaves the stored tab as it is.
  if (tabIndex >= 0) ini.WriteInteger("TabIndex", "Value", tabIndex);
  WriteList(ini, "SearchPath", project.SearchPath);
  ini.WriteString("EEPROMinfo", "isused", project.EepromUsed ? "1" : "0");
  // The empty path is tested first, so UpdateFile is not called without a file name.
  if (file.empty() || !ini.UpdateFile()) {
    error = "Error writing to \"" + project.ProjectFile + "\".";
    return false;
  }
  project.Modified = false;
  return true;
}

bool WriteProjectTabIndex(const std::string& projectFile, int tabIndex) {
  const std::string file = platform::ToNativeSeparators(projectFile);
  // Without this test a project file holding nothing but the tab index could be created.
  if (!platform::FileExists(file)) return false;
  platform::IniFile ini(file);
  ini.WriteInteger("TabIndex", "Value", tabIndex);
  return ini.UpdateFile();
}

namespace {

std::string FixedText(double mhz) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", mhz);  // digits only: the C locale of the program
  std::string s = buf;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

}  // namespace

// Pads the whole part with zeros to three digits, the full form CompleteClockText accepts: 8 gives
// "008.000000" and 16 gives "016.000000".
std::string WizardClockText(double mhz) {
  std::string s = FixedText(mhz);
  const size_t dot = s.find('.');
  if (dot == 1) s = "00" + s;
  else if (dot == 2) s = "0" + s;
  return s;
}

// Adds no leading zeros, unlike WizardClockText: 8 gives "8.000000".
std::string SetupClockText(double mhz) {
  std::string s = FixedText(mhz);
  if (s.size() < 8) s.insert(0, 8 - s.size(), ' ');
  return s;
}

// Blanks and underscores count as unfilled places and are dropped, so "__8.5_" is read as 8.5.
// Text with nothing left, or just a point, gives no value.
std::optional<double> ClockFromText(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '_') t += c;
  if (t.empty() || t == ".") return std::nullopt;
  return platform::TextToFloat(t);
}

std::optional<double> CompleteClockText(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '_') t += c;
  const size_t dot = t.find('.');
  // Asks for one to three digits, a point and exactly six decimals: "016.000000" has its point at
  // 3 and 10 - 3 - 1 = 6 decimals, while "16.5" has one and is refused.
  if (dot == std::string::npos || dot < 1 || dot > 3 || t.size() - dot - 1 != 6) return std::nullopt;
  // Also refuses a sign or a second point, since only the first point is exempt.
  for (size_t i = 0; i < t.size(); ++i)
    if (i != dot && (t[i] < '0' || t[i] > '9')) return std::nullopt;
  return platform::TextToFloat(t);
}

bool AcceptProjectNameChar(const std::string& current, char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Control characters such as backspace pass whatever the length, so editing still works in a
  // full field.
  if (u < 32) return true;
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const bool digit = c >= '0' && c <= '9';
  if (!letter && !digit && c != '_') return false;
  // A name holds at most 31 characters and starts with a letter.
  if (current.size() >= 31) return false;
  if (current.empty() && !letter) return false;
  return true;
}

std::string FilterProjectName(const std::string& typed) {
  std::string out;
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 32 && AcceptProjectNameChar(out, c)) out += c;
  return out;
}
