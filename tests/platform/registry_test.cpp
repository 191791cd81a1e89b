// The per-user store that stands in for the registry.
#include <filesystem>

#include <gtest/gtest.h>

#include "Registry.h"
#include "TempDir.h"

using namespace platform;

TEST(Registry, ConfigFolder) {
  TempDir tmp;
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", tmp / "xdg/");
    EXPECT_EQ(UserConfigDir("kestrel"), tmp / "xdg/kestrel");
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "xdg/kestrel"));
    EXPECT_EQ(Registry("chipburn").FileName(), tmp / "xdg/chipburn/registry.ini");
  }
  ScopedEnv home("HOME", tmp / "home");
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
  EXPECT_EQ(UserConfigDir("chipburn"), tmp / "home/.config/chipburn");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "home/.config/chipburn"));
}

TEST(Registry, KeysValuesAndDefaults) {
  TempDir tmp;
  Registry reg = Registry::AtFile(tmp / "registry.ini");
  EXPECT_EQ(reg.ReadString("Software\\Veltrona\\Chipburn", "", "none"), "none");
  EXPECT_FALSE(reg.KeyExists("Software\\Veltrona\\Chipburn"));

  // A key given with a leading "\" is the same key; names compare without regard to case.
  const std::string key = "\\Software\\Veltrona\\Chipburn AVR USB2.0 v2";
  EXPECT_TRUE(reg.WriteInteger(key, "AT Index", 3));
  EXPECT_TRUE(reg.WriteBool(key, "Verify WR", true));
  EXPECT_TRUE(reg.WriteString(key, "LastFile F1", "/home/u/blink.hex"));
  EXPECT_TRUE(reg.WriteString(key, "", "/opt/chipburn/"));  // the default value
  EXPECT_TRUE(reg.KeyExists("software\\veltrona\\chipburn avr usb2.0 v2\\"));
  EXPECT_EQ(reg.ReadInteger("Software\\Veltrona\\Chipburn AVR USB2.0 v2", "at index", 0), 3);
  EXPECT_TRUE(reg.ReadBool(key, "Verify WR", false));
  EXPECT_FALSE(reg.ReadBool(key, "Program FUSE", false));
  EXPECT_EQ(reg.ReadString(key, "LastFile F1", ""), "/home/u/blink.hex");
  EXPECT_EQ(reg.ReadString(key, "", ""), "/opt/chipburn/");
  EXPECT_EQ(reg.ValueNames(key), (std::vector<std::string>{"AT Index", "Verify WR", "LastFile F1", ""}));

  // A second store on the same file sees the values at once.
  Registry other = Registry::AtFile(tmp / "registry.ini");
  EXPECT_TRUE(other.ValueExists(key, "AT Index"));
  EXPECT_TRUE(other.DeleteValue(key, "AT Index"));
  EXPECT_FALSE(reg.ValueExists(key, "AT Index"));
  EXPECT_TRUE(other.DeleteKey(key));
  EXPECT_FALSE(reg.KeyExists(key));

  // A store that cannot be written says so.
  Registry broken = Registry::AtFile(tmp / "missing-folder/registry.ini");
  EXPECT_FALSE(broken.WriteString("k", "n", "v"));
}
