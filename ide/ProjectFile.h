#pragma once
// Reading a project file (".app"): an INI file naming the device, its clock, the main unit,
// the project's unit files, the files that were open in editors, the extra search folders and
// whether the project uses the EEPROM grid.
#include <string>

#include "IdeClasses.h"

// Fills `project` (which should be empty) from the project file at `path`; `appDir` is the
// program folder (with or without a trailing separator). The search path starts with the
// program folder's "Defs/" and "Uses/" and the project folder, followed by the file's own
// entries that are not in it yet. The main unit falls back to the first project file when the
// file names none. Answers false with the message box text in `error` for a missing file
// ("File \"<path>\" was not found.") or an unreadable one or a clock that is not a number
// ("Error opening \"<path>\"."); what was read before the failure stays in `project`.
bool ReadProjectFile(const std::string& path, const std::string& appDir, TProjectInfo& project, std::string& error);
