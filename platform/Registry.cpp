#include "Registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "IniFile.h"
#include "NumberText.h"

namespace platform {

namespace {

std::string Section(const std::string& key) {
  size_t b = 0, e = key.size();
  while (b < e && (key[b] == '\\' || key[b] == '/')) ++b;
  while (e > b && (key[e - 1] == '\\' || key[e - 1] == '/')) --e;
  return key.substr(b, e - b);
}

// The default value has no name; "@" names it, as registry exports do.
std::string ValueKey(const std::string& name) { return name.empty() ? "@" : name; }

bool MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UserConfigDir(const std::string& app) {
  std::string base;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    base = x;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0]) home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    base = (home.empty() ? std::string("/tmp") : home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + app;
  MakeDirs(dir);
  return dir;
}

Registry::Registry(const std::string& app) : path_(UserConfigDir(app) + "/registry.ini") {}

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

bool Registry::KeyExists(const std::string& key) const { return IniFile(path_).SectionExists(Section(key)); }

bool Registry::ValueExists(const std::string& key, const std::string& name) const {
  return IniFile(path_).ValueExists(Section(key), ValueKey(name));
}

std::vector<std::string> Registry::ValueNames(const std::string& key) const {
  std::vector<std::string> names = IniFile(path_).ReadSection(Section(key));
  for (std::string& n : names)
    if (n == "@") n.clear();
  return names;
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  IniFile ini(path_);
  if (!ini.ValueExists(Section(key), ValueKey(name))) return true;
  ini.DeleteKey(Section(key), ValueKey(name));
  return ini.UpdateFile();
}

bool Registry::DeleteKey(const std::string& key) {
  IniFile ini(path_);
  if (!ini.SectionExists(Section(key))) return true;
  ini.EraseSection(Section(key));
  return ini.UpdateFile();
}

}  // namespace platform
