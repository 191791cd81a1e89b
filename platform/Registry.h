#pragma once
// Per-user store standing in for the current user's registry: the same key and value
// names, kept in an INI file under the user's configuration folder (a key path is a section).
#include <string>

namespace platform {

// $XDG_CONFIG_HOME/<app> or ~/.config/<app>, created when missing.
std::string UserConfigDir(const std::string& app);

class Registry {
public:
  // The store file for `app` ("kestrel" or "chipburn").
  explicit Registry(const std::string& app);
  // A store in an explicit file (tests).
  static Registry AtFile(const std::string& iniPath);

  std::string ReadString(const std::string& key, const std::string& name, const std::string& def) const;
  void WriteString(const std::string& key, const std::string& name, const std::string& value);
  bool KeyExists(const std::string& key) const;

private:
  Registry() = default;
  std::string path_;
};

}  // namespace platform
