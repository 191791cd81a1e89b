#pragma once
// Reading a project file (".app"): an INI file naming the device, its clock, the main unit,
// the project's unit files, the files that were open in editors, the extra search folders and
// whether the project uses the EEPROM grid.
#include <optional>
#include <string>

#include "IdeClasses.h"

// Fills `project` (which should be empty) from the project file at `path`; `appDir` is the
// program folder (with or without a trailing separator). The search path starts with the
// program folder's "Defs/" and "Uses/" and the project folder, followed by the file's own
// entries that are not in it yet. The main unit falls back to the first project file when the
// file names none. Answers false with the message box text in `error` for a missing file
// ("File \"<path>\" was not found.") or an unreadable one ("Error opening \"<path>\".") or a
// clock that is not a number ("Error opening \"<path>\": [DeviceClock] Value \"8 MHz\" is not a
// number of MHz.") or a device name holding a control character ("Error opening \"<path>\":
// [DeviceName] Value \"AT#13x\" is not a device name."); what was read before the failure
// stays in `project`.
bool ReadProjectFile(const std::string& path, const std::string& appDir, TProjectInfo& project, std::string& error);

// Writes the project file key by key (keys it does not write stay as they were): DeviceName,
// Description, DeviceClock (shortest decimal text), MainUnit, ProjectFiles, OtherFiles (emptied
// first, in the model too, unless `restoreOpenFiles`), TabIndex (when `tabIndex` >= 0),
// SearchPath, EEPROMinfo. On success the model is no longer modified; on failure `error`
// holds "Error writing to \"<path>\"." and the model stays modified. The file is replaced
// through a temporary file, so a failed write leaves the old one whole. A value that a line
// of the file cannot hold as it is (a control character in the device name, a line end in a
// file or folder name) is refused before anything is written, the error naming its key.
// Line ends in the description are stored as spaces.
bool WriteProjectFile(TProjectInfo& project, bool restoreOpenFiles, int tabIndex, std::string& error);
// Writes only TabIndex/Value into an existing project file.
bool WriteProjectTabIndex(const std::string& projectFile, int tabIndex);

// The clock as the wizard shows it: "%2.6f" with the integer part padded to three digits
// (8 -> "008.000000", 11.0592 -> "011.059200").
std::string WizardClockText(double mhz);
// The clock as the project setup window shows it: "%8.6f" (11.0592 -> "11.059200").
std::string SetupClockText(double mhz);
// Reads a clock typed into a clock box ("011.059200", " 8.000000 ", "8"); nothing when it is
// not a number yet.
std::optional<double> ClockFromText(const std::string& text);
// A clock box's text once it fills the box's mask "999.999999": one to three digits before
// the ".", all six after it (blanks and "_" are unfilled places); nothing while it is not.
std::optional<double> CompleteClockText(const std::string& text);

// The project name box: whether a typed character is taken, given the current text.
// Letters, digits and "_"; the first character a letter; at most 31 characters. Control
// characters (code below 32) always pass.
bool AcceptProjectNameChar(const std::string& current, char c);
// A text typed (or pasted) character by character through AcceptProjectNameChar.
std::string FilterProjectName(const std::string& typed);
