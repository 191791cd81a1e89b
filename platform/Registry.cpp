/*
 * Keeps registry-style keys and values in an INI file, with the key path as section and the value
 * name as entry. The file's path is the only state an object holds; each call builds its own
 * IniFile from it. Changes take effect through UpdateFile, whose result goes back to the caller.
 * The integer and Boolean writers end in WriteString, so the link handling set there covers them
 * too.
 */
#include "Registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"

namespace platform {

namespace {

// Strips separators at the ends only. Inner ones stay as written, so "A\B" and "A/B" give
// different section names.
std::string Section(const std::string& key) {
  size_t b = 0, e = key.size();
  while (b < e && (key[b] == '\\' || key[b] == '/')) ++b;
  while (e > b && (key[e - 1] == '\\' || key[e - 1] == '/')) --e;
  return key.substr(b, e - b);
}

// The default value has no name; "@" names it, as registry exports do.
std::string ValueKey(const std::string& name) { return name.empty() ? "@" : name; }

// $<variable>/<app>, or ~/<fallback>/<app> when the variable is unset or relative (which
// the base-directory rules call invalid); created when missing.
std::string UserDir(const char* variable, const char* fallback, const std::string& app) {
  std::string base;
  if (const char* x = std::getenv(variable); x && x[0] == '/') {
    base = x;
  } else {
    // HOME comes first, then the home folder in the password database; /tmp serves when neither
    // gives a name.
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0]) home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    base = (home.empty() ? std::string("/tmp") : home) + "/" + fallback;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + app;
  // The path is returned whether or not the folder could be made, so callers cannot take its
  // existence for granted.
  MakeFolders(dir);
  return dir;
}

}  // namespace

std::string UserConfigDir(const std::string& app) { return UserDir("XDG_CONFIG_HOME", ".config", app); }

std::string UserCacheDir(const std::string& app) { return UserDir("XDG_CACHE_HOME", ".cache", app); }

Registry::Registry(const std::string& app) : path_(UserConfigDir(app) + "/registry.ini") {}

// Uses the private default constructor, so the environment is not consulted and no folder is
// created, unlike with the public one.
Registry Registry::AtFile(const std::string& iniPath) {
  Registry r;
  r.path_ = iniPath;
  return r;
}

std::string Registry::ReadString(const std::string& key, const std::string& name, const std::string& def) const {
  return IniFile(path_).ReadString(Section(key), ValueKey(name), def);
}

bool Registry::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  IniFile ini(path_);
  ini.SetLinkHandling(LinkHandling::WriteThrough);  // the user's own store
  ini.WriteString(Section(key), ValueKey(name), value);
  return ini.UpdateFile();
}

long Registry::ReadInteger(const std::string& key, const std::string& name, long def) const {
  return IniFile(path_).ReadInteger(Section(key), ValueKey(name), def);
}

bool Registry::WriteInteger(const std::string& key, const std::string& name, long value) {
  return WriteString(key, name, IntToText(value));
}

bool Registry::ReadBool(const std::string& key, const std::string& name, bool def) const {
  return IniFile(path_).ReadBool(Section(key), ValueKey(name), def);
}

bool Registry::WriteBool(const std::string& key, const std::string& name, bool value) {
  // Stored as the registry holds Booleans: an integer 1 or 0.
  return WriteInteger(key, name, value ? 1 : 0);
}

// Looks for a section with exactly this path: a value written under "Software\A" is no entry of
// "Software".
bool Registry::KeyExists(const std::string& key) const { return IniFile(path_).SectionExists(Section(key)); }

bool Registry::ValueExists(const std::string& key, const std::string& name) const {
  return IniFile(path_).ValueExists(Section(key), ValueKey(name));
}

// Turns "@" back into "", so each name can be handed straight to ReadString or DeleteValue, which
// map it to "@" again.
std::vector<std::string> Registry::ValueNames(const std::string& key) const {
  std::vector<std::string> names = IniFile(path_).ReadSection(Section(key));
  for (std::string& n : names)
    if (n == "@") n.clear();
  return names;
}

// A value that is not there counts as deleted: the result is true and the file is not rewritten.
// False therefore means that the update failed.
bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  IniFile ini(path_);
  ini.SetLinkHandling(LinkHandling::WriteThrough);  // the user's own store
  if (!ini.ValueExists(Section(key), ValueKey(name))) return true;
  ini.DeleteKey(Section(key), ValueKey(name));
  return ini.UpdateFile();
}

// Treats a missing key as deleted, like DeleteValue. Only the section of this path is passed on
// for erasure; a subkey such as "Software\A\B" is a section of its own and needs its own call.
bool Registry::DeleteKey(const std::string& key) {
  IniFile ini(path_);
  ini.SetLinkHandling(LinkHandling::WriteThrough);  // the user's own store
  if (!ini.SectionExists(Section(key))) return true;
  ini.EraseSection(Section(key));
  return ini.UpdateFile();
}

}  // namespace platform
