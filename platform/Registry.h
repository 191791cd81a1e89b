#pragma once
// Per-user store standing in for the current user's registry: the same key and value
// names, kept in an INI file under the user's configuration folder (a key path is a section).
// Key paths are compared without regard to case and with or without leading or trailing
// "\" ("\Software\A\" is "Software\A"); the default value of a key (name "") is stored as "@".
// Every call reads the file afresh, and every write rewrites it at once, so two programs
// that share the store see each other's values.
#include <string>
#include <vector>

namespace platform {

// $XDG_CONFIG_HOME/<app> or ~/.config/<app>, created when missing.
std::string UserConfigDir(const std::string& app);
// $XDG_CACHE_HOME/<app> or ~/.cache/<app>, created when missing.
std::string UserCacheDir(const std::string& app);

class Registry {
public:
  // The store file for `app` ("kestrel" or "chipburn").
  explicit Registry(const std::string& app);
  // A store in an explicit file (tests).
  static Registry AtFile(const std::string& iniPath);

  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& key, const std::string& name, const std::string& def) const;
  // Writes return false when the store could not be written.
  bool WriteString(const std::string& key, const std::string& name, const std::string& value);
  long ReadInteger(const std::string& key, const std::string& name, long def) const;
  bool WriteInteger(const std::string& key, const std::string& name, long value);
  bool ReadBool(const std::string& key, const std::string& name, bool def) const;
  bool WriteBool(const std::string& key, const std::string& name, bool value);
  bool KeyExists(const std::string& key) const;
  bool ValueExists(const std::string& key, const std::string& name) const;
  // Value names of a key, in the order stored ("" for the default value).
  std::vector<std::string> ValueNames(const std::string& key) const;
  bool DeleteValue(const std::string& key, const std::string& name);
  bool DeleteKey(const std::string& key);

private:
  Registry() = default;
  std::string path_;
};

}  // namespace platform
