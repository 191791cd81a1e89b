/*
 * Works out which program to start, with which arguments, and where on disk it lies. A user tool
 * goes through UserToolLaunch, which splits the parameters and then fills in the macros.
 * FindProgram looks a program up, and ProgramNotFoundText words a failure from its result.
 * Arguments stay separate strings throughout, so none of them needs quoting.
 */
#include "ExternalTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include "NumberText.h"
#include "Paths.h"
#include "ProgrammerKey.h"
#include "Registry.h"

const char* const kProgrammerNotFound =
    "Registry entry for CHIPBURN programmer was not found.\n"
    "Check if CHIPBURN programmer is installed properly.\n"
    "Using default programmer.";

std::string FindProgrammer(const platform::Registry& registry, const std::string& exeDir, bool& warned) {
  warned = false;
  const std::string first = registry.ReadString(platform::kProgrammerFolderKey, "", "");
  if (!first.empty()) {
    // No separator is added here, so the stored folder has to end in one: "/opt/burn/" gives
    // "/opt/burn/chipburn".
    const std::string path = platform::ToNativeSeparators(first) + "chipburn";
    if (platform::FileExists(path)) return path;
  }
  const std::string second = registry.ReadString("Software\\Veltrona\\Chipburn AVR USB2.0 v2", "", "");
  if (!second.empty()) {
    const std::string path = platform::ToNativeSeparators(second) + "/chipburn";
    if (platform::FileExists(path)) return path;
  }
  warned = true;
  // This last choice is returned without testing that the file exists.
  return platform::IncludeTrailingSeparator(exeDir) + "chipburn";
}

TLaunch ProgrammerLaunch(const std::string& programmer, const std::string& hexFile, const std::string& device) {
  return {programmer, {"-w", "-f" + hexFile, "-p" + device}};
}

TLaunch SiblingToolLaunch(const std::string& exeDir, const std::string& name) {
  return {platform::IncludeTrailingSeparator(exeDir) + "Tools/" + name + "/" + platform::LowerCase(name), {}};
}

// The flag have tells an empty quoted argument from none: two quotes alone yield one empty
// argument, while a run of blanks yields nothing. Quotes may open inside a word, so -o"my file"
// becomes -omy file, and an unclosed quote runs to the end of the text.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  bool inQuotes = false, have = false;
  for (char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

namespace {

// The search resumes behind the inserted text, so a replacement that holds the macro itself is not
// expanded again and the loop ends. The text to replace must not be empty, as an empty one matches
// at every position.
void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}

// Without a project the macro shrinks to the bare extension, such as ".hex".
std::string WithExt(const std::string& projectFile, const std::string& ext) {
  return projectFile.empty() ? ext : platform::ChangeFileExt(projectFile, ext);
}

}  // namespace

std::string ReplaceToolMacros(const std::string& text, const TToolContext& c) {
  std::string s = text;
  ReplaceAll(s, "%HEX_FILE_NAME", WithExt(c.ProjectFile, ".hex"));
  ReplaceAll(s, "%ASM_FILE_NAME", WithExt(c.ProjectFile, ".asm"));
  ReplaceAll(s, "%LIST_FILE_NAME", WithExt(c.ProjectFile, ".lst"));
  ReplaceAll(s, "%PROJECT_FILE_NAME", WithExt(c.ProjectFile, ".app"));
  std::string chip = c.DeviceName;
  // P16F84 becomes PIC16F84; a lower-case "p" does not count.
  if (const size_t p = chip.find('P'); p != std::string::npos) chip.replace(p, 1, "PIC");
  ReplaceAll(s, "%CHIP_NAME", chip);
  ReplaceAll(s, "%CLOCK", platform::FloatToText(c.Clock));
  // Without an active page these four macros stay in the text as written.
  if (c.HasEditor) {
    ReplaceAll(s, "%UNIT_FILE_NAME", c.UnitFileName);
    ReplaceAll(s, "%ROW", std::to_string(c.Column));
    ReplaceAll(s, "%COLUMN", std::to_string(c.Line));
    ReplaceAll(s, "%WORD_AT_CURSOR", c.WordAtCursor);
  }
  return s;
}

TLaunch UserToolLaunch(const TTool& tool, const TToolContext& context) {
  TLaunch l;
  l.Program = ReplaceToolMacros(platform::Trim(tool.FileName), context);
  for (const std::string& a : SplitParameters(tool.Parameters)) l.Arguments.push_back(ReplaceToolMacros(a, context));
  return l;
}

namespace {

// A folder can pass the X_OK test too, hence the check for a regular file. stat follows symbolic
// links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

TProgramLookup FindProgram(const std::string& program, const std::string& pathList) {
  TProgramLookup out;
  if (program.empty()) return out;
  if (program.find('/') != std::string::npos) {
    out.Searched.push_back(program);
    if (IsExecutableFile(program)) out.Path = program;
    return out;
  }
  size_t start = 0;
  while (true) {
    const size_t colon = pathList.find(':', start);
    std::string dir = pathList.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // For "/usr/bin::/bin" the folders are "/usr/bin", "." and "/bin"; an empty pathList yields
    // "." alone.
    if (dir.empty()) dir = ".";
    const std::string candidate = platform::IncludeTrailingSeparator(dir) + program;
    out.Searched.push_back(dir);
    if (IsExecutableFile(candidate)) {
      out.Path = candidate;
      return out;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

std::string ProgramNotFoundText(const std::string& program, const TProgramLookup& lookup) {
  // This must stay the same test as in FindProgram, which looks in no folder of PATH for such a
  // name and so leaves none to list.
  if (program.find('/') != std::string::npos)
    return "Cannot run \"" + program + "\": there is no executable file of that name.";
  std::string folders;
  for (const std::string& d : lookup.Searched) folders += (folders.empty() ? "" : ", ") + d;
  return "Cannot run \"" + program + "\": no executable file of that name was found in the folders of PATH (" +
         folders + ").";
}
