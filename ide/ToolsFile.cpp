/*
 * Moves the list of user tools between memory and the ini file; writing numbers the tools without
 * gaps, so entries 1 and 3, read and then written, become 1 and 2.
 */
#include "ToolsFile.h"

#include <algorithm>

#include "IniFile.h"

std::vector<TTool> ReadToolsFile(const std::string& path) {
  const platform::IniFile ini(path);
  std::vector<TTool> tools;
  for (const long i : platform::CountedEntries(ini, "Tools", "Count", {"FileName", "Parameters", "Name", "ShortCut"}, 1,
                                               static_cast<long>(kMaxTools))) {
    const std::string n = std::to_string(i);
    TTool t;
    t.FileName = ini.ReadString("Tools", "FileName" + n, "");
    t.Parameters = ini.ReadString("Tools", "Parameters" + n, "");
    t.Name = ini.ReadString("Tools", "Name" + n, "");
    t.ShortCut = TextToShortCut(ini.ReadString("Tools", "ShortCut" + n, ""));
    tools.push_back(std::move(t));
  }
  return tools;
}

bool WriteToolsFile(const std::string& path, const std::vector<TTool>& tools) {
  platform::IniFile ini(path);
  const size_t count = std::min(tools.size(), static_cast<size_t>(kMaxTools));
  // Erased before anything is written, so that the keys of a longer earlier list do not outlive
  // it.
  ini.EraseSection("Tools");
  ini.WriteInteger("Tools", "Count", static_cast<long>(count));
  for (size_t i = 0; i < count; ++i) {
    // Keys count from 1 and the vector from 0: tools[0] goes to "FileName1".
    const std::string n = std::to_string(i + 1);
    ini.WriteString("Tools", "FileName" + n, tools[i].FileName);
    ini.WriteString("Tools", "Parameters" + n, tools[i].Parameters);
    ini.WriteString("Tools", "Name" + n, tools[i].Name);
    ini.WriteString("Tools", "ShortCut" + n, ShortCutToText(tools[i].ShortCut));
  }
  return ini.UpdateFile();
}
