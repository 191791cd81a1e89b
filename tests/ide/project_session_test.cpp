// The project session: new, open, edit, options, save-as and close of a project without
// windows, and the one search-path rule every occasion uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "ProjectFile.h"
#include "ProjectSession.h"
#include "TempDir.h"

namespace {

using Paths = std::vector<std::string>;

const std::string kExe = "/opt/kestrel/";
const std::string kDefs = kExe + "Defs/";
const std::string kUses = kExe + "Uses/";

TProjectAnswers Answers(const std::string& folder, const std::string& name = "blink") {
  TProjectAnswers a;
  a.Name = name;
  a.Folder = folder;
  a.Device = "ATMEGA16";
  a.Description = "Blinks a LED";
  a.Clock = 8;
  return a;
}

}  // namespace

// Each occasion that rebuilds the search path, in the states it meets in use. Before the
// session owned the rule, the main window (new project, edit project, options applied) and
// the options dialog each built the path their own way; where that gave another path, the
// row says what it was (`before`). They disagreed on where the project folder goes (first,
// or behind the library folders as a project file is read) and on whether new option
// folders go in front of the project's own further folders or behind them; the rule puts
// the project folder behind "Defs/" and "Uses/" and the option folders in front, as the
// project file and the build have them.
TEST(ProjectSessionTest, EveryOccasionBuildsThePathUnderOneRule) {
  const std::string pd = "/home/u/blink/";
  TempDir t("ksession");
  const std::string openedDir = t.Path() + "/";
  const std::string opened =
      t.Write("demo.app", "[DeviceName]\nValue=ATMEGA8\n[DeviceClock]\nValue=4\n[SearchPath]\nCount=1\nValue0=/own/x\n");
  struct Case {
    const char* occasion;
    std::function<void(TProjectSession&)> act;
    Paths expected;
    bool modified;
    Paths before = {};  // the path the windows built before, where it was another
  };
  const std::vector<Case> cases = {
      // Start-up: the options are applied before any project is open.
      {"options applied without a project",
       [](TProjectSession& s) { s.OnOptionsApplied({"/lib/a", "  ", "\\lib\\b\\"}); },
       {kDefs, kUses, "/lib/a/", "/lib/b/"},
       false},
      // The new-project wizard: option folders after the project folder.
      {"project created",
       [&](TProjectSession& s) {
         s.OnOptionsApplied({"/lib/a"});
         s.OnProjectCreated(Answers(pd));
       },
       {kDefs, kUses, pd, "/lib/a/"},
       true},
      // An option folder that is the project folder (other case, no separator) is there once.
      {"project created, option folder is the project folder",
       [&](TProjectSession& s) {
         s.OnOptionsApplied({"/HOME/u/blink", "/lib/a/"});
         s.OnProjectCreated(Answers(pd));
       },
       {kDefs, kUses, pd, "/lib/a/"},
       true},
      // The wizard again on the created project: the path it had stays.
      {"created project edited",
       [&](TProjectSession& s) {
         s.OnOptionsApplied({"/lib/a", "/lib/b"});
         s.OnProjectCreated(Answers(pd));
         s.Project().Modified = false;
         s.OnProjectEdited(Answers(pd));
       },
       {kDefs, kUses, pd, "/lib/a/", "/lib/b/"},
       true},
      // An opened project with a folder of its own (option folders do not join at opening),
      // edited: the option folder goes in front of the project's own.
      {"opened project edited",
       [&](TProjectSession& s) {
         s.OnOptionsApplied({"/lib/a"});
         std::string error;
         ASSERT_TRUE(s.OnProjectOpened(opened, error)) << error;
         s.OnProjectEdited(Answers(openedDir));
       },
       {kDefs, kUses, openedDir, "/lib/a/", "/own/x/"},
       true,
       {kDefs, kUses, openedDir, "/own/x/", "/lib/a/"}},
      // The options dialog's list replaces the path (a removed row is gone); the library and
      // project folders are always there.
      {"search path edited in the options dialog",
       [&](TProjectSession& s) {
         s.OnOptionsApplied({"/lib/a", "/lib/b"});
         s.OnProjectCreated(Answers(pd));
         s.Project().Modified = false;
         s.OnSearchPathEdited({kDefs, kUses, pd, "/lib/b/", "/lib/c"});
       },
       {kDefs, kUses, pd, "/lib/b/", "/lib/c/"},
       true,
       {pd, kDefs, kUses, "/lib/b/", "/lib/c/"}},
      // Every row removed: the path shrinks, and the project asks to be saved.
      {"search path rows all removed",
       [&](TProjectSession& s) {
         s.OnProjectCreated(Answers(pd));
         s.OnSearchPathEdited({"/lib/b/"});
         s.Project().Modified = false;
         s.OnSearchPathEdited({});
       },
       {kDefs, kUses, pd},
       true,
       {pd, kDefs, kUses}},
      // The same list again changes nothing, and asks for no save.
      {"search path list unchanged",
       [&](TProjectSession& s) {
         s.OnProjectCreated(Answers(pd));
         s.OnSearchPathEdited({kDefs, kUses, pd, "/lib/b/"});
         s.Project().Modified = false;
         s.OnSearchPathEdited({kDefs, kUses, pd, "/lib/b/"});
       },
       {kDefs, kUses, pd, "/lib/b/"},
       false,
       {pd, kDefs, kUses, "/lib/b/"}},
      // Options applied with a project open: a new option folder joins in front of the
      // project's own folders.
      {"options applied with a project",
       [&](TProjectSession& s) {
         s.OnProjectCreated(Answers(pd));
         s.OnSearchPathEdited({"/own/x"});
         s.Project().Modified = false;
         s.OnOptionsApplied({"/lib/a"});
       },
       {kDefs, kUses, pd, "/lib/a/", "/own/x/"},
       true,
       {pd, kDefs, kUses, "/lib/a/", "/own/x/"}},
      {"options applied again with nothing new",
       [&](TProjectSession& s) {
         s.OnOptionsApplied({"/lib/a"});
         s.OnProjectCreated(Answers(pd));
         s.Project().Modified = false;
         s.OnOptionsApplied({"/lib/a/"});
       },
       {kDefs, kUses, pd, "/lib/a/"},
       false,
       {pd, kDefs, kUses, "/lib/a/"}},
      // Save-as empties the path: the copy is opened again at once and starts afresh.
      {"saved as",
       [&](TProjectSession& s) {
         s.OnProjectCreated(Answers(pd));
         s.OnSaveAs("/home/u/copy/other.app", "other.apas");
       },
       {},
       true},
      {"closed",
       [&](TProjectSession& s) {
         s.OnProjectCreated(Answers(pd));
         s.OnProjectClosed();
       },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.occasion);
    TProjectSession s(kExe);
    c.act(s);
    EXPECT_EQ(s.Project().SearchPath, c.expected);
    EXPECT_EQ(s.Project().Modified, c.modified);
    // A row that names another earlier path differs from it only in the order.
    if (!c.before.empty()) {
      EXPECT_NE(c.before, c.expected);
      EXPECT_TRUE(std::is_permutation(c.before.begin(), c.before.end(), c.expected.begin(), c.expected.end()));
    }
  }
}

// The rule itself, on the inputs the occasions hand it.
TEST(ProjectSessionTest, SearchPathRule) {
  EXPECT_EQ(TProjectSession::SearchPathFor("/opt/kestrel", "", {}, {}), (Paths{kDefs, kUses}));
  EXPECT_EQ(TProjectSession::SearchPathFor(kExe, "/p/", {"/a", ""}, {" ", "/P", "/b/", kUses, "/A/"}),
            (Paths{kDefs, kUses, "/p/", "/a/", "/b/"}));
  // The project's own folders cannot push the library or project folders back.
  EXPECT_EQ(TProjectSession::SearchPathFor(kExe, "/p/", {}, {"/p/", "/x/", kDefs}), (Paths{kDefs, kUses, "/p/", "/x/"}));
  EXPECT_EQ(TProjectSession::NormalizedOptionFolders({" /a ", "", "\t", "C:\\libs\\b", "/c/"}),
            (Paths{"/a/", "C:/libs/b/", "/c/"}));
}

// The path the project file gives when it is read, whatever order the file stored.
TEST(ProjectSessionTest, OpenedProjectTakesTheFilesFoldersUnderTheRule) {
  TempDir t("ksession");
  const std::string dir = t.Path() + "/";
  const std::string file = t.Write("demo.app",
                                   "[DeviceName]\nValue=ATMEGA8\n[DeviceClock]\nValue=4\n[MainUnit]\nValue=demo.apas\n"
                                   "[SearchPath]\nCount=4\nValue0=/own/x\nValue1=" +
                                       dir + "\nValue2=" + kDefs + "\nValue3=\\own\\y\n");
  TProjectSession s(kExe);
  s.OnOptionsApplied({"/lib/a"});
  std::string error;
  ASSERT_TRUE(s.OnProjectOpened(file, error)) << error;
  // Option folders join when the project is built or the options are applied, not here.
  EXPECT_EQ(s.Project().SearchPath, (Paths{kDefs, kUses, dir, "/own/x/", "/own/y/"}));
  TProjectInfo read;
  ASSERT_TRUE(ReadProjectFile(file, kExe, read, error));
  EXPECT_EQ(s.Project().SearchPath, read.SearchPath);
  EXPECT_FALSE(s.Project().Modified);
  EXPECT_EQ(s.Project().DeviceName, "ATMEGA8");
  EXPECT_EQ(s.Project().AppDir, kExe);
  EXPECT_TRUE(s.HasProject());
}

// A file that cannot be read leaves no half-read project behind.
TEST(ProjectSessionTest, UnreadableProjectLeavesAnEmptyModel) {
  TempDir t("ksession");
  const std::string bad = t.Write("bad.app", "[DeviceName]\nValue=ATMEGA8\n[DeviceClock]\nValue=fast\n");
  TProjectSession s(kExe);
  s.OnProjectCreated(Answers(t.Path() + "/"));
  std::string error;
  EXPECT_FALSE(s.OnProjectOpened(bad, error));
  EXPECT_NE(error.find("[DeviceClock]"), std::string::npos) << error;
  EXPECT_FALSE(s.HasProject());
  EXPECT_EQ(s.Project().DeviceName, "");
  EXPECT_TRUE(s.Project().SearchPath.empty());
  EXPECT_EQ(s.Project().AppDir, kExe);
  EXPECT_FALSE(s.OnProjectOpened(t / "missing.app", error));
  EXPECT_FALSE(s.HasProject());
}

// What new, edit and save-as put into the model besides the path.
TEST(ProjectSessionTest, CreateEditSaveAsAndCloseFillTheModel) {
  TProjectSession s("/opt/kestrel");
  TProjectInfo& p = s.Project();
  s.OnProjectCreated(Answers("/home/u/blink/"));
  EXPECT_EQ(p.ProjectFile, "/home/u/blink/blink.app");
  EXPECT_EQ(p.ProjectDir, "/home/u/blink/");
  EXPECT_EQ(p.ProjectName, "blink");
  EXPECT_EQ(p.MainUnit, "blink.apas");
  EXPECT_EQ(p.DeviceName, "ATMEGA16");
  EXPECT_EQ(p.Description, "Blinks a LED");
  EXPECT_EQ(p.Clock, 8);
  EXPECT_EQ(p.HexFile, "/home/u/blink/blink.hex");

  // The wizard cannot rename: the main unit stays, unless the project had none.
  TProjectAnswers edit = Answers("/elsewhere/", "renamed");
  edit.Device = "ATTINY2313";
  edit.Clock = 11.0592;
  p.Modified = false;
  s.OnProjectEdited(edit);
  EXPECT_EQ(p.MainUnit, "blink.apas");
  EXPECT_EQ(p.ProjectFile, "/home/u/blink/blink.app");
  EXPECT_EQ(p.DeviceName, "ATTINY2313");
  EXPECT_EQ(p.Clock, 11.0592);
  EXPECT_TRUE(p.Modified);
  p.MainUnit.clear();
  s.OnProjectEdited(edit);
  EXPECT_EQ(p.MainUnit, "renamed.apas");

  p.OtherFiles = {"/home/u/notes.txt"};
  s.OnSaveAs("/home/u/copy/blink.v2.app", "blink.v2.apas");
  EXPECT_EQ(p.ProjectName, "blink.v2");
  EXPECT_EQ(p.ProjectDir, "/home/u/copy/");
  EXPECT_EQ(p.DbgFile, "/home/u/copy/blink.v2.dbg");
  EXPECT_EQ(p.MainUnit, "blink.v2.apas");
  EXPECT_TRUE(p.OtherFiles.empty());

  s.OnProjectClosed();
  // The same object, empty again: references the windows hold stay valid.
  EXPECT_EQ(&s.Project(), &p);
  EXPECT_FALSE(s.HasProject());
  EXPECT_EQ(p.MainUnit, "");
  EXPECT_EQ(p.AppDir, kExe);
}
