// libFuzzer target for the settings and side files the windows read: the first byte of an
// input picks the reader, the rest is the file. Each reader must take anything without a
// crash, a hang or a leak, and what it read must survive its own writer (after the writer's
// first rewrite, which may tidy what it was given):
//   0  INI text (options.ini, settings.ini, Tools.ini, findfiles.ini, DockInfo.ini and the
//      programmer's settings are all read through it): a rewrite reads back alike
//   1  options.ini through the options reader
//   2  Tools.ini: the tools read, written and read again
//   3  a ".wch" watch file: the watches read, written and read again
//   4  a ".col" colour scheme, read into each of the IDE's highlighters
//   5  "AutoComplete.act": the templates read, written and read again
// The files go to a folder under /dev/shm when there is one, so no input waits for a disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CodeTemplates.h"
#include "ColorScheme.h"
#include "IdeOptions.h"
#include "IniFile.h"
#include "OptionsStore.h"
#include "TempDir.h"
#include "ToolsFile.h"
#include "WatchFile.h"

namespace {

const std::string& Work() {
  static const TempDir dir("kestrel-settings-fuzz");
  return dir.Path();
}

std::string Put(const std::string& name, const std::string& bytes) {
  const std::string path = Work() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void IniRoundTrip(const std::string& text) {
  const platform::IniFile ini = platform::IniFile::FromText(text);
  // The text itself may change (a stray CR at a line's end goes), what reads from it not.
  const platform::IniFile again = platform::IniFile::FromText(ini.ToText());
  Check(again.ReadSections() == ini.ReadSections());
  for (const std::string& s : ini.ReadSections()) {
    Check(again.ReadSection(s) == ini.ReadSection(s));
    Check(again.ReadSectionValues(s) == ini.ReadSectionValues(s));
  }
  // A value written reads back as written, whatever the file held around it.
  platform::IniFile edited = platform::IniFile::FromText(text);
  const std::string section = ini.ReadSections().empty() ? "S" : ini.ReadSections().front();
  edited.WriteString(section, "FuzzKey", " quoted \"value\" ");
  Check(platform::IniFile::FromText(edited.ToText()).ReadString(section, "FuzzKey", "") == " quoted \"value\" ");
}

bool SameTools(const std::vector<TTool>& a, const std::vector<TTool>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].FileName != b[i].FileName || a[i].Parameters != b[i].Parameters || a[i].ShortCut != b[i].ShortCut ||
        a[i].Name != b[i].Name)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PreferMemoryTempDir();
  Work();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      IniRoundTrip(file);
      break;
    case 1:
      (void)LoadIdeOptions(Put("options.ini", file));
      break;
    case 2: {
      // A writer may tidy what it was given (a line end inside a value becomes a blank), so
      // the first rewrite is the tidy form, and that form must then survive unchanged.
      auto again = [](const std::vector<TTool>& tools) {
        const std::string back = Work() + "/Tools-back.ini";
        std::filesystem::remove(back);
        Check(WriteToolsFile(back, tools));
        return ReadToolsFile(back);
      };
      const std::vector<TTool> tidy = again(ReadToolsFile(Put("Tools.ini", file)));
      Check(SameTools(again(tidy), tidy));
      break;
    }
    case 3: {
      const auto read = ReadWatchFile(Put("p.wch", file));
      Check(read.has_value());
      auto again = [](const TWatchFileData& data) {
        const std::string back = Work() + "/back.wch";
        std::filesystem::remove(back);
        Check(WriteWatchFile(back, data));
        const auto r = ReadWatchFile(back);
        Check(r.has_value());
        return *r;
      };
      const TWatchFileData tidy = again(*read);
      const TWatchFileData twice = again(tidy);
      Check(twice.Watches.size() == tidy.Watches.size());
      for (size_t i = 0; i < tidy.Watches.size(); ++i)
        Check(twice.Watches[i].Name == tidy.Watches[i].Name && twice.Watches[i].ShowType == tidy.Watches[i].ShowType &&
              twice.Watches[i].Signed == tidy.Watches[i].Signed);
      break;
    }
    case 4: {
      static TSchemeHighlighters highlighters;
      const std::string path = Put("fuzz.col", file);
      for (const auto& h : highlighters.All()) (void)ReadColorScheme(path, *h);
      break;
    }
    case 5: {
      const std::vector<TCodeTemplate> tidy = ReadCodeTemplates(WriteCodeTemplates(ReadCodeTemplates(file)));
      Check(ReadCodeTemplates(WriteCodeTemplates(tidy)) == tidy);
      break;
    }
  }
  return 0;
}
