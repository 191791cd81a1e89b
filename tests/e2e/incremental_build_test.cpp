// Incremental builds: a project where "ub" uses "ua", "uc" stands alone and the program uses
// all three goes through a row of edits, each built with `kestrel --build` after the last.
// Each build must compile exactly the units the edit concerns (the unit itself, and the
// units whose imports it changed), and give the HEX file that a clean `--build-all` of the
// same sources gives; the program then runs in simavr with the values its sources define.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

namespace fs = std::filesystem;

const char* const kApp =
    "[DeviceName]\nValue=ATMEGA16\n[Description]\nValue=Incremental builds\n[DeviceClock]\nValue=8\n"
    "[MainUnit]\nValue=main.apas\n[ProjectFiles]\nCount=4\nValue0=main.apas\nValue1=ua.apas\nValue2=ub.apas\n"
    "Value3=uc.apas\n[OtherFiles]\nCount=0\n[SearchPath]\nCount=0\n[EEPROMinfo]\nisused=0\n";

// The sources, with the parts the edits change.
struct Sources {
  std::string aParam = "byte", aResult = "byte", aBody = "p + 1", aConst = "5", aExtraField;
  std::string bBody = "AF(q) + KA";
  std::string cUses;

  std::string Ua() const {
    return "unit ua;\n\nconst\n  KA = " + aConst + ";\n\ntype\n  TA = record\n    x: byte;\n    y: byte;\n" + aExtraField +
           "  end;\n\nvar\n  ga: TA;\n  aCalls: byte;\n\nfunction AF(p: " + aParam + "): " + aResult +
           ";\nbegin\n  aCalls := aCalls + 1;\n  result := " + aBody + ";\nend;\n\nend.\n";
  }
  std::string Ub() const {
    return "unit ub;\n\nuses ua;\n\nvar\n  gb: TA;\n  bv: word;\n\nfunction BF(q: byte): word;\nbegin\n  gb.x := q;\n"
           "  gb.y := KA;\n  result := " + bBody + ";\nend;\n\nend.\n";
  }
  std::string Uc() const {
    return "unit uc;\n\n" + cUses + "var\n  cv: byte;\n\nfunction CF: byte;\nbegin\n  cv := 7;\n  result := cv;\nend;\n\nend.\n";
  }
  static std::string Main() {
    return "program main;\n\nuses ua, ub, uc;\n\nvar\n  r1, r3, r4, r5, r6: byte;\n  r2: word;\n\nbegin\n"
           "  r1 := AF(10);\n  r2 := BF(20);\n  r3 := CF;\n  r4 := KA;\n  ga.x := 3;\n  ga.y := 4;\n"
           "  r5 := ga.x + ga.y;\n  r6 := gb.y;\nend.\n";
  }
};

// Identity of a file's present version: a compile writes a new file in place of the old.
std::string Version(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// A source's modification time moved by `seconds` (the stored stamps count in two-second
// steps, so an edit must move it by more than that to be seen, as a person's edits do).
void Shift(const std::string& path, int seconds) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

class Project {
public:
  explicit Project(const Sources& s) { Write(s); }
  void Write(const Sources& s) {
    Put("ua.apas", s.Ua());
    Put("ub.apas", s.Ub());
    Put("uc.apas", s.Uc());
    Put("main.apas", Sources::Main());
    if (!fs::exists(dir_ / "main.app")) dir_.Write("main.app", kApp);
  }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }
  std::string App() const { return dir_ / "main.app"; }
  std::string Hex() const { return dir_.Read("main.hex"); }

private:
  // Writes a file only when its text changed, and then with a later time.
  void Put(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    if (fs::exists(path) && dir_.Read(name) == text) return;
    const bool existed = fs::exists(path);
    const auto before = existed ? fs::last_write_time(path) : fs::file_time_type();
    dir_.Write(name, text);
    if (existed) fs::last_write_time(path, before + std::chrono::seconds(4));
  }
  TempDir dir_;
};

struct Edit {
  const char* what;
  std::function<void(Sources&, Project&)> make;
  std::set<std::string> recompiled;
};

}  // namespace

TEST(IncrementalBuild, CompilesWhatEachEditConcernsAndLinksWhatACleanBuildLinks) {
  E2E_REQUIRE_PIPELINE();
  const std::string kestrel = Toolchain::Get().Kestrel();
  Sources sources;
  Project project(sources);
  const BuildOutcome first = BuildProject(kestrel, project.App(), true);
  ASSERT_EQ(first.ExitCode, 0) << first.Output;

  const Edit edits[] = {
      {"nothing", [](Sources&, Project&) {}, {}},
      {"the body of ua", [](Sources& s, Project&) { s.aBody = "p + 2"; }, {"ua"}},
      {"the body of ub", [](Sources& s, Project&) { s.bBody = "AF(q) + KA + 100"; }, {"ub"}},
      {"a parameter type in a heading of ua", [](Sources& s, Project&) { s.aParam = "word"; }, {"ua", "ub"}},
      {"the result type in a heading of ua", [](Sources& s, Project&) { s.aResult = "word"; }, {"ua", "ub"}},
      {"an exported constant's value in ua", [](Sources& s, Project&) { s.aConst = "6"; }, {"ua", "ub"}},
      {"the size of an exported type in ua", [](Sources& s, Project&) { s.aExtraField = "    z: word;\n"; },
       {"ua", "ub"}},
      {"a unit added to uc's uses", [](Sources& s, Project&) { s.cUses = "uses ua;\n\n"; }, {"uc"}},
      {"ub.ulb deleted", [](Sources&, Project& p) { fs::remove(p / "ub.ulb"); }, {"ub"}},
      {"ua touched", [](Sources&, Project& p) { Shift(p / "ua.apas", 4); }, {"ua"}},
      {"ua's source older than its unit file", [](Sources&, Project& p) { Shift(p / "ua.apas", -3600); }, {"ua"}},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    e.make(sources, project);
    project.Write(sources);
    std::map<std::string, std::string> before;
    for (const char* u : {"ua", "ub", "uc"}) before[u] = Version(project / (std::string(u) + ".ulb"));
    const BuildOutcome built = BuildProject(kestrel, project.App());
    ASSERT_EQ(built.ExitCode, 0) << built.Output;
    std::set<std::string> recompiled;
    for (const auto& [u, version] : before)
      if (Version(project / (u + ".ulb")) != version) recompiled.insert(u);
    EXPECT_EQ(recompiled, e.recompiled) << built.Output;

    // The same sources built from nothing.
    Project clean(sources);
    const BuildOutcome all = BuildProject(kestrel, clean.App(), true);
    ASSERT_EQ(all.ExitCode, 0) << all.Output;
    EXPECT_EQ(project.Hex(), clean.Hex()) << "the incremental build links something else than a clean one";

    E2eProgram program;
    ASSERT_TRUE(program.Load(project.App())) << program.Error();
    ASSERT_TRUE(program.Run(200000)) << program.Error();
    const int add = sources.aBody == "p + 2" ? 2 : 1;
    const int ka = std::stoi(sources.aConst);
    const int extra = sources.bBody.find("100") != std::string::npos ? 100 : 0;
    EXPECT_EQ(program.Int("r1"), 10 + add);
    EXPECT_EQ(program.Int("r2"), 20 + add + ka + extra);
    EXPECT_EQ(program.Int("r3"), 7);
    EXPECT_EQ(program.Int("r4"), ka);
    EXPECT_EQ(program.Int("r5"), 7);
    EXPECT_EQ(program.Int("r6"), ka);
  }
}
