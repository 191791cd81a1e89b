#pragma once
// Where compiled units live. A unit's ".ulb" lies beside its source, except where the
// source's folder cannot be written (an installed program folder, a read-only checkout):
// then it lies in the user's cache, $XDG_CACHE_HOME/kestrel/units/, in a subfolder that
// repeats the source folder's absolute path ("/opt/kestrel/Defs/" gives
// ".../kestrel/units/opt/kestrel/Defs/"), so that the source of a cached unit is known
// from the unit's own path.
#include <string>

namespace platform {

// The cache folder for the units of all read-only source folders, with a trailing "/".
std::string UnitCacheRoot();
// The folder that holds the compiled units of the sources in `sourceFolder`: that folder as
// given when it can be written (or does not exist), else its cache folder (not created).
std::string CompiledUnitFolder(const std::string& sourceFolder);
// The source folder of a folder of compiled units: the folder itself, or for a cache folder
// the folder it stands for.
std::string SourceFolderOfUnits(const std::string& unitFolder);
// A compiled-unit file `name` ("Lcd.ulb") of the sources in `folder`: where CompiledUnitFolder
// puts it, and for a read-only folder then beside the sources (it may ship compiled units
// without their sources). Names compare as FindFileInFolder does; "" when neither has it.
std::string FindCompiledUnit(const std::string& folder, const std::string& name);

// Whether a folder can be written: access(2) by default. Tests that run as root (for whom
// every folder is writable) put in their own answer; returns the check it replaces.
using FolderWritableCheck = bool (*)(const std::string& folder);
FolderWritableCheck SetFolderWritableCheck(FolderWritableCheck check);

}  // namespace platform
