// Counted lists of the settings and project files: a "Count" key comes from a file anybody
// may have edited, so the readers keep only the entries that are there, and what they write
// back holds those and no more. Each row reads a damaged file, writes it back and reads it
// again.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "IdeOptions.h"
#include "IniFile.h"
#include "ProjectFile.h"
#include "ToolsFile.h"
#include "WatchFile.h"
#include "build_fixture.h"

using namespace build_fixture;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A reader and writer of one kind of file: reads `path`, answers the entries of its list as
// one text each, and writes what it read back to `path`.
using RoundTrip = std::function<std::vector<std::string>(const std::string& path, const std::string& app)>;

std::vector<std::string> ProjectLists(const std::string& path, const std::string& app) {
  TProjectInfo p;
  std::string error;
  if (!ReadProjectFile(path, app, p, error)) return {"error: " + error};
  std::vector<std::string> out;
  for (const auto& f : p.ProjectFiles) out.push_back("unit " + f);
  for (const auto& f : p.OtherFiles) out.push_back("other " + f);
  for (size_t i = 3; i < p.SearchPath.size(); ++i) out.push_back("folder " + p.SearchPath[i]);
  p.Modified = true;
  if (!WriteProjectFile(p, true, -1, error)) out.push_back("error: " + error);
  return out;
}

std::vector<std::string> Tools(const std::string& path, const std::string&) {
  const std::vector<TTool> tools = ReadToolsFile(path);
  std::vector<std::string> out;
  for (const TTool& t : tools) out.push_back(t.Name + "|" + t.FileName);
  WriteToolsFile(path, tools);
  return out;
}

std::vector<std::string> OptionLists(const std::string& path, const std::string&) {
  const TIdeOptions o = LoadIdeOptions(path);
  std::vector<std::string> out;
  for (const auto& [from, to] : o.AutoCorrect) out.push_back(from + "=" + to);
  for (const auto& f : o.SearchPaths) out.push_back("folder " + f);
  SaveIdeOptions(path, o);
  return out;
}

std::vector<std::string> Watches(const std::string& path, const std::string&) {
  const std::optional<TWatchFileData> data = ReadWatchFile(path);
  if (!data) return {"no file"};
  std::vector<std::string> out;
  for (const TWatchFileEntry& w : data->Watches) out.push_back(w.Name + " " + std::to_string(w.ShowType));
  WriteWatchFile(path, *data);
  return out;
}

}  // namespace

class CountedListsTest : public BuildFixture {};

TEST_F(CountedListsTest, OnlyTheEntriesThatAreThereAreKeptAndWritten) {
  const std::string project = "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=p.apas\n";
  const std::string options = "[frmOptionsDlg]\nSynEdit1_TabWidth=4\n";
  struct Row {
    const char* name;
    const char* file;
    std::string text;
    RoundTrip trip;
    std::vector<std::string> want;
  };
  const std::vector<Row> rows = {
      {"project lists announcing 100000 entries and holding none", "p.app",
       project + "[ProjectFiles]\nCount=100000\n[OtherFiles]\nCount=100000\n[SearchPath]\nCount=100000\n",
       ProjectLists, {}},
      {"project lists with holes and an entry past the count", "p.app",
       project + "[ProjectFiles]\nCount=100000\nValue3=b.apas\nValue0=a.apas\n"
                 "[OtherFiles]\nCount=1\nValue0=notes.txt\nValue1=beyond.txt\n"
                 "[SearchPath]\nCount=2\nvalue1=/libs/x\nValue01=/libs/y\n",
       ProjectLists, {"unit a.apas", "unit b.apas", "other notes.txt", "folder /libs/x/"}},
      {"a project list whose count is past any number", "p.app",
       project + "[ProjectFiles]\nCount=99999999999999999999\nValue0=a.apas\n", ProjectLists, {}},
      {"tools announcing five and holding one", "Tools.ini",
       "[Tools]\nCount=5\nName2=Terminal\nFileName2=/usr/bin/term\n", Tools, {"Terminal|/usr/bin/term"}},
      {"tools announcing more than five", "Tools.ini",
       "[Tools]\nCount=100000\nName1=One\nName6=Six\n", Tools, {"One|"}},
      {"option lists announcing 100000 entries", "options.ini",
       options + "[frmOptionsDlg\\CorrectValuesListEditor_Strings]\nCount=100000\nItem7=teh=the\n"
                 "[frmOptionsDlg\\SearchPathListView_Items]\nCount=100000\n",
       OptionLists, {"teh=the"}},
      {"watches announcing 100000 and holding two", "p.wch",
       "[frmWatchValues]\nWatchCount=100000\nName2=_count\nShowType2=3\nName9=_flag\nColumn0=80\nColumn1=80\n",
       Watches, {"_count 3", "_flag 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir + row.file;
    std::filesystem::remove(path);
    WriteText(path, row.text);
    EXPECT_EQ(row.trip(path, app), row.want);
    const std::string written = Slurp(path);
    // The file written back is of the size of what it holds, not of its damaged count.
    EXPECT_LT(written.size(), 64u * 1024) << written.substr(0, 400);
    EXPECT_EQ(row.trip(path, app), row.want) << "read back";
  }
}

// The rule itself: numbers below the count (and the limit) whose key is present, in order,
// each once, keys compared without regard to case; anything else is not an entry.
TEST_F(CountedListsTest, TheEntriesOfACountedList) {
  struct Row {
    const char* name;
    std::string text;
    long first, limit;
    std::vector<long> want;
  };
  const long any = std::numeric_limits<long>::max();
  const std::vector<Row> rows = {
      {"none announced", "[L]\nItem0=a\n", 0, any, {}},
      {"negative count", "[L]\nCount=-3\nItem0=a\n", 0, any, {}},
      {"count not a number", "[L]\nCount=many\nItem0=a\n", 0, any, {}},
      {"huge count, two present", "[L]\nCount=2147483647\nItem5=a\nItem0=b\n", 0, any, {0, 5}},
      {"past the count", "[L]\nCount=2\nItem0=a\nItem2=b\n", 0, any, {0}},
      {"counted from one", "[L]\nCount=2\nItem0=a\nItem1=b\nItem2=c\n", 1, any, {1, 2}},
      {"limited", "[L]\nCount=9\nItem0=a\nItem3=b\nItem4=c\n", 0, 4, {0, 3}},
      {"case and twice", "[L]\nCount=4\nITEM1=a\nitem1=b\n", 0, any, {1}},
      {"not a plain number", "[L]\nCount=9\nItem01=a\nItem+1=b\nItem=c\nItem1x=d\nItemA=e\n", 0, any, {}},
      {"far too many digits", "[L]\nCount=9\nItem0000000000000000000000001=a\n", 0, any, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::IniFile ini = platform::IniFile::FromText(row.text);
    EXPECT_EQ(platform::CountedEntries(ini, "L", "Count", {"Item"}, row.first, row.limit), row.want);
  }
  // An entry made of several keys is there when any of them is.
  const platform::IniFile tools = platform::IniFile::FromText("[T]\nN=3\nA1=x\nB3=y\nC2=z\n");
  EXPECT_EQ(platform::CountedEntries(tools, "T", "N", {"A", "B"}, 1), (std::vector<long>{1, 3}));
}
