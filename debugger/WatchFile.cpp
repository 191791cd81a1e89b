#include "WatchFile.h"

#include "IniFile.h"
#include "Paths.h"

namespace {
const char* const kSection = "frmWatchValues";
}

std::optional<TWatchFileData> ReadWatchFile(const std::string& path) {
  if (!platform::FileExists(path)) return std::nullopt;
  platform::IniFile ini(path);
  TWatchFileData data;
  // Every watch has three keys; a count beyond the keys present is damage, not a list.
  const long present = static_cast<long>(ini.ReadSection(kSection).size());
  long count = ini.ReadInteger(kSection, "WatchCount", 0);
  if (count < 0) count = 0;
  if (count > present) count = present;
  for (long i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    TWatchFileEntry e;
    e.Name = ini.ReadString(kSection, "Name" + n, "???");
    const long type = ini.ReadInteger(kSection, "ShowType" + n, 0);
    e.ShowType = type >= 0 && type <= 5 ? static_cast<int>(type) : 0;
    e.Signed = ini.ReadBool(kSection, "Signed" + n, false);
    data.Watches.push_back(e);
  }
  for (int c = 0; c < 3; ++c) {
    const long w = ini.ReadInteger(kSection, "Column" + std::to_string(c), 0);
    data.Columns[size_t(c)] = w > 0 && w < 100000 ? static_cast<int>(w) : 0;
  }
  return data;
}

bool WriteWatchFile(const std::string& path, const TWatchFileData& data) {
  platform::IniFile ini(path);
  for (size_t i = 0; i < data.Watches.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    ini.WriteString(kSection, "Name" + n, data.Watches[i].Name);
    ini.WriteInteger(kSection, "ShowType" + n, data.Watches[i].ShowType);
    ini.WriteBool(kSection, "Signed" + n, data.Watches[i].Signed);
  }
  ini.WriteInteger(kSection, "WatchCount", static_cast<long>(data.Watches.size()));
  for (int c = 0; c < 3; ++c) ini.WriteInteger(kSection, "Column" + std::to_string(c), data.Columns[size_t(c)]);
  return ini.UpdateFile();
}

std::vector<std::pair<TWatchClass*, TWatchFileEntry>> MatchWatchEntries(TVarStringList& vars,
                                                                       const TWatchFileData& data) {
  std::vector<std::pair<TWatchClass*, TWatchFileEntry>> out;
  for (const TWatchFileEntry& e : data.Watches) {
    for (int i = 0; i < vars.Count(); ++i) {
      TWatchClass* v = vars.Objects(i);
      if (v && platform::SameText(v->DecoratedName, e.Name)) {
        out.emplace_back(v, e);
        break;
      }
    }
  }
  return out;
}
