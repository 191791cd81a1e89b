#pragma once
// The programs the IDE starts: the programmer with the built HEX file, the sibling tools
// under the program folder's "Tools/", and the user's tools with macros in their parameters.
// This only works out what to start (a program and its arguments, never one command line
// for a shell); the window starts it detached.
#include <string>
#include <vector>

#include "IdeClasses.h"

namespace platform {
class Registry;
}

// A program and its arguments, each argument passed whole.
struct TLaunch {
  std::string Program;
  std::vector<std::string> Arguments;
};

// Where the programmer lives, read from chipburn's store (platform/ProgrammerKey.h, which
// chipburn and its installation write): the default value of "Software\Veltrona\Chipburn" with
// "chipburn" appended directly, else the default value of "Software\Veltrona\Chipburn AVR
// USB2.0 v2" with "/chipburn"; when neither names an existing file, `warned` is set (the
// window shows kProgrammerNotFound) and the program folder's "chipburn" is used.
std::string FindProgrammer(const platform::Registry& registry, const std::string& exeDir, bool& warned);
extern const char* const kProgrammerNotFound;
// The programmer started to write the HEX file into the device: "-w", "-f"+HEX, "-p"+device.
TLaunch ProgrammerLaunch(const std::string& programmer, const std::string& hexFile, const std::string& device);

// A sibling tool: <exeDir>Tools/<Name>/<name>, no arguments.
TLaunch SiblingToolLaunch(const std::string& exeDir, const std::string& name);

// What the macros of a user tool's parameters stand for.
struct TToolContext {
  std::string ProjectFile;  // the ".app" path; empty without a project
  std::string DeviceName;
  double Clock = 0;
  bool HasEditor = false;   // the caret macros are replaced only with an active page
  std::string UnitFileName;
  int Line = 0;             // caret line, from 1
  int Column = 0;           // caret column, from 1
  std::string WordAtCursor;
};

// Splits a parameter text into arguments at blanks; double quotes group blanks into one
// argument and are removed ("a \"b c\"" gives a and b c).
std::vector<std::string> SplitParameters(const std::string& text);
// Replaces the macros in one argument, in the order "%HEX_FILE_NAME", "%ASM_FILE_NAME",
// "%LIST_FILE_NAME", "%PROJECT_FILE_NAME", "%CHIP_NAME" (the first "P" of the device
// becomes "PIC"), "%CLOCK", then with an active page "%UNIT_FILE_NAME", "%ROW" (the caret's
// column), "%COLUMN" (the caret's line) and "%WORD_AT_CURSOR". Case-sensitive.
std::string ReplaceToolMacros(const std::string& text, const TToolContext& context);
// Where a program is looked for before it is started, as the system's own search does: a
// name with a "/" is taken as it stands (relative to the working folder); a bare name is
// looked for in each folder of `pathList` (":"-separated, an empty entry meaning the working
// folder) in order, and the first executable regular file wins.
struct TProgramLookup {
  std::string Path;                   // the program found; "" when none
  std::vector<std::string> Searched;  // the places looked at, in order
};
TProgramLookup FindProgram(const std::string& program, const std::string& pathList);
// The message for a program that was not found: names the program and every place searched.
std::string ProgramNotFoundText(const std::string& program, const TProgramLookup& lookup);

// The user tool: its FileName as program, its Parameters split, then each argument's
// macros replaced (a file name with blanks in a macro stays one argument).
TLaunch UserToolLaunch(const TTool& tool, const TToolContext& context);
