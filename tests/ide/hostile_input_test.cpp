// Hostile and damaged input handed to the command-line build ("kestrel --build") and to the
// simulator runner: each row is a small generated project in a fresh folder, and each must end
// in a clear message and a failing exit status, never in a crash, a silent "Success" or a
// message that hides the cause.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "BuildCommand.h"
#include "FileSizeLimit.h"
#include "ReplaceFile.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "UnitCache.h"
#include "WatchFile.h"
#include "linker_builder.h"
#include "unULBFile.h"

namespace {

namespace fs = std::filesystem;

// A program folder with the shipped units of two devices (one with RAM, one without) and a
// project folder.
class Scene {
public:
  // The body runs after folders_ has been built, and copy_file makes no folders, so Defs/ and
  // Uses/ must exist by then. A unit that cannot be copied throws and ends the test there.
  Scene() : app(folders_.app), dir(folders_.dir) {
    for (const char* f : {"ATmega16.apas", "ATmega16def.apas", "AT90S1200.apas", "AT90S1200def.apas"})
      fs::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Defs/" + f, app + "Defs/" + f);
    // Run-time units; the row whose program uses math compiles against them.
    for (const char* f : {"math.apas", "delays.apas"})
      fs::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Uses/" + f, app + "Uses/" + f);
  }

  // Makes the folders on the way, so "real/p.app" works as a name, and writes in binary mode so
  // that broken bytes and byte order marks arrive unchanged. A file already there is replaced.
  void Write(const std::string& rel, const std::string& bytes) const {
    const fs::path p = fs::path(dir) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A project file "<name>.app" with these key values; a null value leaves the key out.
  void Project(const std::string& name, const char* device, const char* clock, const std::string& main) const {
    std::string text;
    // An empty text is not the same as null: it writes the section with an empty Value.
    // EmptyDevice and MissingDevice use the two forms and expect one message.
    if (device) text += std::string("[DeviceName]\nValue=") + device + "\n";
    if (clock) text += std::string("[DeviceClock]\nValue=") + clock + "\n";
    text += "[MainUnit]\nValue=" + main + "\n";
    Write(name + ".app", text);
  }
  // A source edited later than its compiled file: one second on, as a file system with
  // coarse stamps needs.
  void Touch(const std::string& rel) const {
    const fs::path p = fs::path(dir) / rel;
    // Counts from the stamp the file already has, so call it after Write, which sets a new one.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
  }
  // "kestrel <args>", with project names taken relative to the project folder.
  int Kestrel(std::vector<std::string> args) {
    // Options such as "--build" pass unchanged; just names that end in ".app" get the folder put
    // before them.
    for (std::string& a : args)
      if (a.size() > 4 && a.compare(a.size() - 4, 4, ".app") == 0) a = dir + a;
    std::ostringstream out, err;
    // Runs inside the test process, with a new front end for each call. Projects that must share
    // one command therefore have to be passed in one call.
    const int code = RunBuildCommand(args, app, out, err, CreatePascalFrontEnd());
    // Appended, not replaced: a row that runs several commands is checked on all their text
    // together, and a row that builds while arranging must clear it.
    output += out.str() + err.str();
    return code;
  }
  // "kestrel-sim <file>" on a file of the project folder.
  int Sim(const std::string& rel) {
    std::string text;
    // The simulator is a separate program, so its error stream is joined to the output to let the
    // rows find its messages.
    const int code = testsupport::RunCommand(std::string(KESTREL_BIN_DIR) + "/kestrel-sim " + dir + rel + " 2>&1", text);
    output += text;
    return code;
  }

private:
  // Must stay declared before app and dir: members are initialised in order of declaration, and
  // both are taken from it.
  linker_builder::Folders folders_{"khostile"};

public:
  std::string app, dir;
  std::string output;  // everything the runs printed
};

// A count of zero or less gives an empty text.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Deep enough to exhaust the stack of an unbounded recursive descent under the sanitizers.
constexpr int kDeep = 5000;

// "program p;", then the headings of p1 .. p<levels>, each declared inside the one before,
// one per line from line 2; main calls p1, and each of the first `calling` routines calls
// the one it declares (the call tree of a chip holds 31 levels).
std::string NestedRoutines(int levels, int calling) {
  // The heading of p<i> stands on line i + 1. With 64 levels allowed, p65 is the first one too
  // deep, which is why NestedRoutines expects its error at 66:1. `calling` must be less than
  // `levels`, or the last caller would name a routine that does not exist.
  std::string s = "program p;\n";
  for (int i = 1; i <= levels; ++i) s += "procedure p" + std::to_string(i) + ";\n";
  // Bodies run from the innermost outwards, as Pascal closes a nested routine before the body of
  // the one around it. With 30 calling, p1 to p30 each call the next, which makes a chain of 31
  // routines.
  for (int i = levels; i >= 1; --i)
    s += "begin\n  PORTB := " + std::to_string(i) + ";\n" + (i <= calling ? "  p" + std::to_string(i + 1) + ";\n" : "") +
         "end;\n";
  return s + "begin\n  p1;\nend.\n";
}

// Here ub calls pa of ua, so a change to ua reaches the program also through a unit whose own
// source stays the same.
const char* const kUsesTwo = "program p;\nuses ua, ub;\nbegin\n  pb;\nend.\n";
const char* const kUnitA = "unit ua;\nimplementation\nprocedure pa(x: byte);\nbegin\nend;\nend.\n";
const char* const kUnitB = "unit ub;\nuses ua;\nimplementation\nprocedure pb;\nbegin\n  pa(3);\nend;\nend.\n";
// Unlike kUnitA it declares a variable, so its unit file holds more than uses and routine records;
// the rows on incomplete units need that.
const char* const kUnitGlobal =
    "unit ua;\nvar ga: byte;\nimplementation\nprocedure pa(x: byte);\nbegin\n  ga := x;\nend;\n"
    "procedure pz;\nbegin\n  ga := 7;\nend;\nend.\n";
const char* const kUsesGlobal = "program p;\nuses ua;\nbegin\n  pa(3);\nend.\n";

// Cuts a compiled-unit file inside the integers of its first routine-end record: what the
// reader reports as cut short, with whole records before the cut.
void CutInsideRoutineEnd(const std::string& path) {
  // Walks the file record by record: three bytes of header, then for each record 32 bytes of
  // integers, with the kind at offset 4, and seven fields that each carry their length before
  // them.
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads four bytes, lowest first. Each goes through uint8_t so that 0xFF counts as 255 and not
  // -1, and the top one is widened to unsigned before the shift so that it cannot run into the
  // sign bit of an int.
  auto int32 = [&](std::size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
  };
  std::size_t at = 3;
  // 36 bytes are the integers and the length of the first field, the least that must remain for a
  // record to begin.
  while (at + 36 <= b.size()) {
    const std::size_t start = at;
    const int32_t kind = int32(at + 4);
    at += 32;
    // Steps over the length itself and the bytes it announces; an empty field still takes four.
    for (int i = 0; i < 7; ++i) at += 4 + static_cast<std::size_t>(int32(at));
    if (kind == 299) {
      // Ten bytes of the record remain: two whole integers and half of the third. The contents are
      // already in memory, so the file can be truncated here.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << b.substr(0, start + 10);
      return;
    }
  }
  // FAIL only returns from this function, but it is recorded as fatal, so the test stops before
  // its run.
  FAIL() << "no routine end in " << path;
}

struct HostileCase {
  const char* name;
  std::function<void(Scene&)> arrange;  // writes the files, may build first
  std::function<int(Scene&)> run;       // the run under test; answers its exit status
  // A row that runs two commands adds their statuses, so 2 there stands for two builds that each
  // ended with 1.
  int exitCode;
  std::vector<std::string> expected;  // each must appear in what the run printed
  // Compared as plain substrings: "E-" rules out every error code, and "E-4 " with its blank just
  // that one.
  std::vector<std::string> absent;    // none may appear
  // Defaults to an empty function, which the test skips. It receives the same Scene, so it can
  // look at both files and output.
  std::function<void(Scene&)> after = {};  // further checks of the files left behind
};

int Build(Scene& s) { return s.Kestrel({"--build", "p.app"}); }

// A plain open for reading would wait for a writer that never comes, so the type has to be found
// out before the contents are read.
void Fifo(const Scene& s, const std::string& rel) { ::mkfifo((s.dir + rel).c_str(), 0600); }

// Follows links, and gives an empty text for a file that cannot be opened.
std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder above the project folder, where a planted link points.
std::string Outside(const Scene& s) { return fs::path(s.dir).parent_path().parent_path().string() + "/victim.txt"; }

// A project and main unit whose name has `length` characters, and its build.
std::string LongName(std::size_t length) { return std::string(length, 'n'); }
// Just the file names are long; the program inside stays "p". The length is captured by value, as
// the returned function outlives this call.
std::function<void(Scene&)> LongNamed(std::size_t length) {
  return [length](Scene& s) {
    s.Project(LongName(length), "ATmega16", "8", LongName(length) + ".apas");
    s.Write(LongName(length) + ".apas", "program p;\nvar a: byte;\nbegin\n  a := 1;\n  PORTB := a;\nend.\n");
  };
}
// Must be given the same length as LongNamed, since both derive the project's name from it.
std::function<int(Scene&)> BuildLongNamed(std::size_t length) {
  return [length](Scene& s) { return s.Kestrel({"--build", LongName(length) + ".app"}); };
}
// The project's outputs that exist, of those a build writes and those the windows write (the
// watches and the EEPROM image, written here as the windows write them).
std::vector<std::string> LongNamedOutputs(Scene& s, std::size_t length) {
  const std::string base = s.dir + LongName(length);
  // These two files are written here and not by the build, so they appear in the result even for a
  // build that failed.
  TWatchFileData watches;
  watches.Watches.push_back({"_a", 0, false});
  WriteWatchFile(base + ".wch", watches);
  platform::ReplaceFileContents(base + ".eed", std::string(16, '\xff'));
  std::vector<std::string> present;
  // The result follows the order of this list, and so must the expected lists. The form of exists
  // with an error code answers false for a name too long for the system, where the other form
  // would throw.
  for (const char* ending : {".ulb", ".dbg", ".hex", ".lst", ".asm", ".avrs", "_callertable.txt", ".wch", ".eed"})
    if (std::error_code ec; fs::exists(base + ending, ec)) present.push_back(ending);
  return present;
}

// The program folder taken for a read-only one, so that its units go to the user's cache.
std::string g_programFolder;
// True unless the folder starts with the program folder's path. That path must be set first: every
// text starts with an empty one, so all folders would count as read-only.
bool WritableOutsideProgramFolder(const std::string& folder) { return folder.rfind(g_programFolder, 0) != 0; }

// A project "p" on the ATmega16 at 8 MHz with the main source given.
std::function<void(Scene&)> Program(std::string source, const char* device = "ATmega16", const char* clock = "8") {
  // The source is copied into the function, but device and clock are kept as pointers, so they
  // must outlive the table; string literals do. Null is passed on to Project, which then leaves
  // the key out.
  return [source, device, clock](Scene& s) {
    s.Project("p", device, clock, "p.apas");
    s.Write("p.apas", source);
  };
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      // ----- recursion of the parser -----
      {"NestedArrayTypes",
       Program("program p;\nvar a: " + Repeat("array[1..2] of ", kDeep) + "byte;\nbegin\nend.\n"), Build, 1,
       {"E-54 2:", "Declaration is nested too deeply"}, {"Success", "E-4 "}},
      {"NestedRecordsInAVariable",
       Program("program p;\nvar a: " + Repeat("record x: ", kDeep) + "byte" + Repeat("; end", kDeep) + ";\nbegin\nend.\n"),
       Build, 1, {"E-54 2:", "Declaration is nested too deeply"}, {"Success", "E-4 "}},
      {"NestedRecordsInAType",
       Program("program p;\ntype t = " + Repeat("record x: ", kDeep) + "byte" + Repeat("; end", kDeep) + ";\nbegin\nend.\n"),
       Build, 1, {"E-54 2:", "Declaration is nested too deeply"}, {"Success", "E-4 "}},
      {"NestedConstantData",
       Program("program p;\nconst a: " + Repeat("array[1..1] of ", kDeep) + "byte = " + Repeat("(", kDeep) + "1" +
               Repeat(")", kDeep) + ";\nbegin\nend.\n"),
       Build, 1, {"E-54 2:", "Declaration is nested too deeply"}, {"Success"}},
      {"NestedConstantExpression",
       Program("program p;\nconst c = " + Repeat("(", kDeep) + "1" + Repeat(")", kDeep) + ";\nbegin\nend.\n"), Build, 1,
       {"E-33 2:", "Expression is too complicated"}, {"Success"}},
      {"NestedStatements",
       Program("program p;\nvar a: byte;\nbegin\n" + Repeat("if a = 1 then begin\n", kDeep) + "a := 2;\n" +
               Repeat("end;\n", kDeep) + "end.\n"),
       Build, 1, {"E-33 ", "Expression is too complicated"}, {"Success"}},

      {"NestedRoutines", Program(NestedRoutines(kDeep, 0)), Build, 1,
       {"E-54 66:1 p.apas: Declaration is nested too deeply"}, {"Success", "E-4 ", "E-3 "}},
      {"RoutinesNestedToTheLimitBuild", Program(NestedRoutines(64, 30)), Build, 0, {"Success"}, {"E-"}},

      // ----- failures that must never pass for success -----
      {"NegativeClock", Program("program p;\nbegin\nend.\n", "ATmega16", "-1"), Build, 1,
       {"Device clock must be a positive number of MHz."}, {"Success"}},
      {"HugeNegativeClock", Program("program p;\nbegin\nend.\n", "ATmega16", "-1e30"), Build, 1,
       {"Device clock must be a positive number of MHz."}, {"Success"}},
      {"ClockOverTheLimit", Program("program p;\nbegin\nend.\n", "ATmega16", "1e30"), Build, 1,
       {"Device clock cannot be over 20MHz."}, {"Success"}},
      {"ClockAbsurdlySmall", Program("program p;\nbegin\n  delay_us(1000);\nend.\n", "ATmega16", "1e-30"), Build, 1,
       {"Device clock cannot be under 500Hz."}, {"Success"}},
      {"ListingCannotBeWritten",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         // A folder under the output's name stops the write whatever rights the user has, which
         // removed permissions would not do for root.
         fs::create_directories(s.dir + "p.lst");
       },
       Build, 1, {"The listing \"", "p.lst\" could not be written: Is a directory."}, {"Success"}},
      {"AsmAndStudioFilesCannotBeWritten",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         // Both names are blocked and both messages expected, so the first failure must not keep
         // the second file from being tried.
         fs::create_directories(s.dir + "p.asm");
         fs::create_directories(s.dir + "p.avrs");
       },
       Build, 1, {"The file \"", "p.asm\" could not be written: Is a directory.", "p.avrs\" could not be written: Is a directory."},
       {"Success"}},
      {"UnitFileCannotBeWritten",
       [](Scene& s) {
         Program(kUsesGlobal)(s);
         s.Write("ua.apas", kUnitGlobal);
         // Blocks the compiled unit while its source is fine. The report must be about writing, so
         // the row forbids the message that 'ua' was not found, which would hide the cause.
         fs::create_directories(s.dir + "ua.ulb");
       },
       Build, 1, {"E-50 0:0 ua.apas: File \"", "ua.ulb\" cannot be written: "}, {"Success", "File 'ua' not found"}},
      {"UnitCacheFolderCannotBeMade",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         // A regular file where a folder is needed makes every path below it fail with "Not a
         // directory".
         s.Write("cache", "a file where the cache folder would be");
       },
       [](Scene& s) {
         // Holds until the function returns, so it covers the whole build.
         const ScopedEnv cache("XDG_CACHE_HOME", s.dir + "cache");
         // Set before the check is installed, as the check compares against it.
         g_programFolder = s.app;
         const platform::FolderWritableCheck old = platform::SetFolderWritableCheck(WritableOutsideProgramFolder);
         const int code = Build(s);
         // The check is process-wide, so the old one goes back before the status is returned;
         // otherwise later tests would see a read-only program folder.
         platform::SetFolderWritableCheck(old);
         return code;
       },
       1, {"ATmega16.ulb\" cannot be written: the folder \"", "cache/kestrel/units/", "\" cannot be made: Not a directory"},
       {"Success", "No such file or directory"}},
      {"DebugFileCannotBeSaved",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         fs::create_directories(s.dir + "p.dbg");
       },
       Build, 1, {"Could not save debug file: ", "p.dbg: Is a directory"}, {"Success"}},
      // 239 characters: the longest name whose caller table ("_callertable.txt" after it)
      // the system can hold. Temporary names must not grow past the limit.
      {"LongestProjectNameWritesEveryOutput", LongNamed(239), BuildLongNamed(239), 0, {"Success"},
       {"E-", "too long"},
       [](Scene& s) {
         // All nine: 239 characters and the 16 of "_callertable.txt" make 255, the limit for one
         // name.
         EXPECT_EQ(LongNamedOutputs(s, 239), (std::vector<std::string>{".ulb", ".dbg", ".hex", ".lst", ".asm", ".avrs",
                                                                       "_callertable.txt", ".wch", ".eed"}));
       }},
      // 250 characters: every name but the caller table's fits (".avrs" makes 255); that one
      // the system cannot hold, and the link says so, naming it.
      {"ProjectNameOf250Characters", LongNamed(250), BuildLongNamed(250), 1,
       {"Could not write file: ", LongName(250) + "_callertable.txt: File name too long"}, {"Success"},
       [](Scene& s) {
         // 250 and 16 make 266, so the link fails on the caller table and leaves none of its
         // outputs. The .ulb comes from the compile before it.
         EXPECT_EQ(LongNamedOutputs(s, 250), (std::vector<std::string>{".ulb", ".wch", ".eed"}));
       }},
      {"MainSourceRemovedButItsUnitLeft",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         // ASSERT leaves just this function; the test looks for the fatal failure afterwards and
         // stops there.
         ASSERT_EQ(Build(s), 0) << s.output;
         // The compiled p.ulb stays behind, and the build must not link it in place of the source.
         fs::remove(s.dir + "p.apas");
         // Drops the "Success" of the first build, which the list of forbidden texts would
         // otherwise find.
         s.output.clear();
       },
       Build, 1, {"Main unit \"p.apas\" was not found"}, {"Success"}},
      {"ProjectReachedThroughALinkNamesTheFoldersSearched",
       [](Scene& s) {
         s.Project("real/p", "ATmega16", "8", "p.apas");
         s.Write("real/p.apas", "program p;\nbegin\nend.\n");
         // The target is relative to the folder of the link, so it leads to real/p.app. The main
         // source lies beside that file and not beside the link, and the search covers the link's
         // folder, which the message must name last.
         fs::create_symlink("real/p.app", s.dir + "p.app");
       },
       Build, 1,
       {"Main unit \"p.apas\" was not found on the search path (", "/app/Defs/; ", "/app/Uses/; "},
       {"Success", "search path."},
       [](Scene& s) { EXPECT_NE(s.output.find("; " + s.dir + ")."), std::string::npos) << s.output; }},
      {"HeadingChangedInAUsedUnit",
       [](Scene& s) {
         Program(kUsesTwo)(s);
         s.Write("ua.apas", kUnitA);
         s.Write("ub.apas", kUnitB);
         ASSERT_EQ(Build(s), 0) << s.output;
         // pa now takes two parameters. The source of ub still calls pa(3) and was not touched, so
         // the error appears only if ub is compiled again because ua changed.
         s.Write("ua.apas", "unit ua;\nimplementation\nprocedure pa(x: byte; y: word);\nbegin\nend;\nend.\n");
         s.Touch("ua.apas");
         s.output.clear();
       },
       Build, 1, {"Unit 'ua.apas' has been recompiled", "ub.apas: Syntax error", "Error occured while compiling ub.apas"},
       {"Success"}},
      {"ConstantChangedInAUsedUnit",
       [](Scene& s) {
         Program("program p;\nuses ua, ub;\nvar v: byte;\nbegin\n  v := pb;\n  PORTB := v;\nend.\n")(s);
         s.Write("ua.apas", "unit ua;\nconst k = 5;\nimplementation\nend.\n");
         s.Write("ub.apas", "unit ub;\nuses ua;\nimplementation\nfunction pb: byte;\nbegin\n  result := k;\nend;\nend.\n");
         ASSERT_EQ(Build(s), 0) << s.output;
         // The value of k is compiled into pb, so an old ub would still return 5. Expecting both
         // units in the output shows that the change spreads to ub.
         s.Write("ua.apas", "unit ua;\nconst k = 6;\nimplementation\nend.\n");
         s.Touch("ua.apas");
         s.output.clear();
       },
       Build, 0, {"Unit 'ua.apas' has been recompiled", "Unit 'ub.apas' has been recompiled", "Success"}, {}},
      {"ProgramThatUsesTheRunTimeUnitBuildsAll",
       Program("program p;\nuses math;\nvar a, b: byte; volatile;\nbegin\n  a := 7; b := 6;\n  a := a * b;\n"
               "  PORTB := a;\nend.\n"),
       [](Scene& s) { return s.Kestrel({"--build-all", "p.app"}) + s.Kestrel({"--build", "p.app"}); }, 0,
       {"Success"}, {"already declared", "E-"}},
      {"FailedUnitCompileLeavesNoUnitFile",
       [](Scene& s) {
         Program(kUsesGlobal)(s);
         s.Write("ua.apas", kUnitGlobal);
         ASSERT_EQ(Build(s), 0) << s.output;
         // The same unit with a broken assignment, after a build that left a good ua.ulb.
         s.Write("ua.apas", "unit ua;\nvar ga: byte;\nimplementation\nprocedure pa(x: byte);\nbegin\n  ga := ;\nend;\nend.\n");
         s.Touch("ua.apas");
         s.output.clear();
       },
       [](Scene& s) {
         // The failed compile takes the old unit file with it; without its source, the unit
         // is then missing, never linked from what either compile left.
         const int failed = Build(s);
         // Looked at between the two builds, and turned into a text that the row forbids.
         if (fs::exists(s.dir + "ua.ulb")) s.output += "ua.ulb is left\n";
         // Now neither source nor unit file is there, so the second build has to report the unit
         // as not found.
         fs::remove(s.dir + "ua.apas");
         // Both builds must fail: 1 + 1 is the 2 the row expects.
         return failed + Build(s);
       },
       2, {"Error occured while compiling ua.apas", "File 'ua' not found"}, {"Success", "ua.ulb is left"}},
      {"IncompleteUnitWithoutSource",
       [](Scene& s) {
         // What a failed compile once left: only the uses and routine records, properly ended.
         Program(kUsesGlobal)(s);
         s.Write("ua.apas", kUnitGlobal);
         ASSERT_EQ(Build(s), 0) << s.output;
         // With no source left the unit cannot be compiled again, so the build has only the
         // damaged file to go by.
         fs::remove(s.dir + "ua.apas");
         TULBFile whole, partial;
         ASSERT_EQ(whole.LoadFromFile(s.dir + "ua.ulb"), 0);
         // Copies uses and routine records in their old order and drops all others, such as the
         // one for the variable. The result is a well-formed file that only its contents show to
         // be incomplete.
         for (const auto& r : whole.Records())
           if (r->Kind() == rkUses || r->Kind() == rkRoutine) partial.Add()->Assign(*r);
         ASSERT_EQ(partial.SaveToFile(s.dir + "ua.ulb"), 0);
         s.output.clear();
       },
       Build, 1, {"Damaged unit file \"", "ua.ulb\": the file is incomplete"}, {"Success"}},
      {"IncompleteUnitBesideItsSourceIsCompiledAgain",
       [](Scene& s) {
         Program(kUsesGlobal)(s);
         s.Write("ua.apas", kUnitGlobal);
         ASSERT_EQ(Build(s), 0) << s.output;
         TULBFile whole, partial;
         ASSERT_EQ(whole.LoadFromFile(s.dir + "ua.ulb"), 0);
         for (const auto& r : whole.Records())
           if (r->Kind() == rkUses || r->Kind() == rkRoutine) partial.Add()->Assign(*r);
         // Saved after ua.apas was written, so the source is not the newer one and the file times
         // give no cause to compile. The missing records must be the reason.
         ASSERT_EQ(partial.SaveToFile(s.dir + "ua.ulb"), 0);
         s.output.clear();
       },
       Build, 0, {"Unit 'ua.apas' has been recompiled", "Success"}, {"E-"}},
      {"TruncatedUnitWithoutSource",
       [](Scene& s) {
         Program(kUsesGlobal)(s);
         s.Write("ua.apas", kUnitGlobal);
         ASSERT_EQ(Build(s), 0) << s.output;
         fs::remove(s.dir + "ua.apas");
         // Unlike the rows before, the file ends in the middle of a record. The source went first,
         // so it cannot be replaced by a new compile.
         CutInsideRoutineEnd(s.dir + "ua.ulb");
         s.output.clear();
       },
       Build, 1, {"Damaged unit file \"", "ua.ulb\": "}, {"Success"}},

      // ----- messages that must say what is wrong -----
      {"UnknownDevice", Program("program p;\nbegin\nend.\n", "NOSUCH", "8"), Build, 1,
       {"Device unit \"NOSUCHdef\" of device \"NOSUCH\" was not found on the search path (", "/app/Defs/"}, {"Success"}},
      {"EmptyDevice", Program("program p;\nbegin\nend.\n", "", "8"), Build, 1,
       {"The project names no device: its [DeviceName] Value is empty or missing."}, {"Success"}},
      {"MissingDevice", Program("program p;\nbegin\nend.\n", nullptr, "8"), Build, 1,
       {"The project names no device: its [DeviceName] Value is empty or missing."}, {"Success"}},
      {"ClockWithUnit", Program("program p;\nbegin\nend.\n", "ATmega16", "8 MHz"), Build, 1,
       {"p.app\": [DeviceClock] Value \"8 MHz\" is not a number of MHz."}, {"Success"}},
      {"ClockNoNumber", Program("program p;\nbegin\nend.\n", "ATmega16", "abc"), Build, 1,
       {"[DeviceClock] Value \"abc\" is not a number of MHz."}, {"Success"}},
      {"ClockWithDecimalComma", Program("program p;\nbegin\nend.\n", "ATmega16", "8,5"), Build, 1,
       {"[DeviceClock] Value \"8,5\" is not a number of MHz."}, {"Success"}},
      {"ByteOrderMarkBeforeTheProgram", Program("\xEF\xBB\xBFprogram p;\nbegin\nend.\n"), Build, 0, {"Success"},
       {"E-"}},
      {"ControlAndBrokenBytesAreShownAsCodes", Program("program p;\nbegin\n  \x01\xFF;\nend.\n"), Build, 1,
       {"Identifier '#255' was not declared"}, {"\x01", "\xFF", "Success"}},
      {"ErrorBeyondLine65536IsReportedAtItsLine",
       Program("program p;\n" + Repeat("// filler\n", 69997) + "begin\n  nosuch := 1;\nend.\n"), Build, 1,
       {"E-3 70000:3 p.apas: "}, {"Success", "E-3 4464:"}},
      {"SeventyThousandLineSourceBuildsAndRunsAtItsLines",
       Program("program p;\nvar a: byte;\n" + Repeat("// filler\n", 69997) + "begin\n  a := 1;\n  PORTB := a;\nend.\n"),
       [](Scene& s) { return Build(s) + s.Sim("p.dbg"); }, 0, {"Success", "line: p.apas:70003"}, {"E-"}},
      {"GlobalVariableOnAChipWithoutRam",
       Program("program p;\nvar g: byte;\nbegin\n  g := 1;\n  PORTB := g;\nend.\n", "AT90S1200", "4"), Build, 1,
       {"E-53 2:5 p.apas: Variable 'g' needs RAM, but device AT90S1200 has none"}, {"Success", "ASM"}},
      {"DivisionByALiteralZero",
       Program("program p;\nvar a: byte;\nbegin\n  a := 10 div 0;\n  PORTB := a;\nend.\n"),
       [](Scene& s) { return s.Kestrel({"--build", "p.app"}) + s.Kestrel({"--build", "--no-optimize", "p.app"}); }, 2,
       {"E-41 4:15 p.apas: Improper use of operator div"}, {"Success", "Internal error"}},
      {"DivisionByAPropagatedZeroAsAtRunTime",
       Program("program p;\nvar a, b: byte; v, w: word;\nbegin\n  a := 7; v := 7;\n  b := 0; a := 10 div b;\n"
               "  w := 0; v := v mod w;\n  PORTB := a; PORTB := lo(v);\nend.\n"),
       [](Scene& s) {
         // The optimized and the plain build leave the same values (those of the run-time
         // division) in the globals.
         auto globals = [&](std::vector<std::string> args) {
           // A failed build gives a fixed text, so no old debug file is run in its place.
           if (s.Kestrel(std::move(args)) != 0) return std::string("build failed");
           std::string text;
           // Prints 16 bytes of RAM from address 0x80, where the globals are read.
           testsupport::RunCommand(std::string(KESTREL_BIN_DIR) + "/kestrel-sim --ram 0x80:16 " + s.dir + "p.dbg", text);
           const std::size_t at = text.find("RAM 0x0080:");
           // Compares from the memory dump on, so differences in what the simulator prints before
           // it do not count.
           return at == std::string::npos ? text : text.substr(at);
         };
         const std::string optimized = globals({"--build", "p.app"});
         const std::string plain = globals({"--build", "--no-optimize", "p.app"});
         s.output += optimized + plain;
         // Equal texts alone would not be enough, since two failed builds also match. The expected
         // "Success" and "RAM 0x0080:" rule that out.
         return optimized == plain ? 0 : 1;
       },
       0, {"Success", "RAM 0x0080:"}, {"Internal error", "E-"}},
      {"ErrorInAUsedUnitIsReportedOnce",
       [](Scene& s) {
         Program(kUsesGlobal)(s);
         // The broken statement is in the unit and not in the program. The row forbids "not
         // found", as the program must not add a second complaint about a unit that merely failed
         // to compile.
         s.Write("ua.apas", "unit ua;\nimplementation\nprocedure pa(x: byte);\nbegin\n  x := ;\nend;\nend.\n");
       },
       Build, 1, {"ua.apas: ", "Error occured while compiling ua.apas"}, {"Success", "not found"}},

      // ----- one command, several projects -----
      {"ProjectsOfOneCommandDoNotShareDeclarations",
       [](Scene& s) {
         Program(kUsesGlobal)(s);
         s.Write("ua.apas", kUnitGlobal);
         s.Project("e", "ATmega16", "8", "e.apas");
         // Declares ga, which ua of the other project declares too. Built in the order p, e, p in
         // one command, either project would clash if declarations outlived the one before it.
         s.Write("e.apas", "program e;\nvar ga: byte;\nbegin\n  ga := 1;\nend.\n");
       },
       [](Scene& s) { return s.Kestrel({"--build-all", "p.app", "e.app", "p.app"}); }, 0, {"Success"},
       {"already declared", "E-"}},

      // ----- files that are not regular, links, a full disk -----
      {"ProjectFileIsAFifo", [](Scene& s) { Fifo(s, "p.app"); }, Build, 1, {"p.app\" is not a regular file"},
       {"Success"}},
      {"MainUnitIsAFifo",
       [](Scene& s) {
         s.Project("p", "ATmega16", "8", "p.apas");
         // The project file is regular this time, so the build gets as far as opening the main
         // source.
         Fifo(s, "p.apas");
       },
       Build, 1, {"p.apas\" is not a regular file"}, {"Success"}},
      {"MainUnitIsAnEndlessDevice",
       [](Scene& s) { s.Project("p", "ATmega16", "8", fs::relative("/dev/zero", s.dir).string()); }, Build, 1,
       {"is not a regular file"}, {"Success"}},
      {"PlantedTemporaryLinkIsNotFollowed",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         std::ofstream(Outside(s), std::ios::binary) << "victim";
         // Links on the names an output would have with ".tmp" added: a build that opened such a
         // name for writing would overwrite the file outside.
         fs::create_symlink(Outside(s), s.dir + "p.hex.tmp");
         fs::create_symlink(Outside(s), s.dir + "p.lst.tmp");
       },
       Build, 0, {"Success"}, {"E-"},
       [](Scene& s) {
         EXPECT_EQ(ReadBack(Outside(s)), "victim");
         // The last record of an Intel HEX file, so the output is there and complete although the
         // temporary name was taken.
         EXPECT_NE(ReadBack(s.dir + "p.hex").find(":00000001FF"), std::string::npos);
         fs::remove(Outside(s));
       }},
      {"OutputThatIsALinkIsReplacedNotFollowed",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         std::ofstream(Outside(s), std::ios::binary) << "victim";
         // Here the link has the output's final name, and opening p.hex for writing would change
         // its target.
         fs::create_symlink(Outside(s), s.dir + "p.hex");
       },
       Build, 0, {"Success"}, {"E-"},
       [](Scene& s) {
         EXPECT_EQ(ReadBack(Outside(s)), "victim");
         // The target unchanged and the link gone together show that the name itself was replaced
         // by a new file.
         EXPECT_FALSE(fs::is_symlink(s.dir + "p.hex"));
         fs::remove(Outside(s));
       }},
      {"FullDiskLeavesTheOldOutputsWhole",
       [](Scene& s) {
         Program("program p;\nvar a: byte;\nbegin\n  a := 1;\nend.\n")(s);
         ASSERT_EQ(Build(s), 0) << s.output;
         // One more variable and assignment, so a finished build would give a p.hex that differs
         // from the old one.
         s.Write("p.apas", "program p;\nvar a, b: byte;\nbegin\n  a := 1;\n  b := a;\nend.\n");
         s.Touch("p.apas");
         // The copy must be made now, before the limit applies and before the second build can
         // touch p.hex.
         s.Write("old.hex", ReadBack(s.dir + "p.hex"));
         s.output.clear();
       },
       [](Scene& s) {
         // Lasts until this function returns, so the checks that follow run without it.
         ScopedFileSizeLimit full(64);  // no output of the build fits
         return Build(s);
       },
       1, {}, {"Success"},
       [](Scene& s) {
         EXPECT_EQ(ReadBack(s.dir + "p.hex"), ReadBack(s.dir + "old.hex"));
         // A write that failed part way must also take its temporary file with it.
         for (const auto& e : fs::directory_iterator(s.dir))
           EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
       }},

      // ----- the simulator runner -----
      {"SimulatorWithoutDebugFile", [](Scene&) {}, [](Scene& s) { return s.Sim("none.dbg"); }, 1,
       {"none.dbg: file not found"}, {"no program"}},
      {"SimulatorErrorStopsTheRun",
       [](Scene& s) {
         // A jump far beyond the program.
         Program("program p;\nbegin\n  asm\n    ldi r30, $00\n    ldi r31, $3F\n    ijmp\n  end;\nend.\n")(s);
         // The build accepts this program, as the target is put together at run time: r31 and r30
         // give word address $3F00, or 16128, while the ATmega16 has 8192 words of flash.
         ASSERT_EQ(Build(s), 0) << s.output;
         s.output.clear();
       },
       [](Scene& s) { return s.Sim("p.dbg"); }, 1, {"simulator error: "}, {}},
      {"SimulatorOnACutDebugFile",
       [](Scene& s) {
         Program("program p;\nbegin\nend.\n")(s);
         ASSERT_EQ(Build(s), 0) << s.output;
         std::ifstream in(s.dir + "p.dbg", std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // Cut into a new file; the name is different so that the message can be seen to name the
         // file that was given.
         s.Write("cut.dbg", bytes.substr(0, 300));
         s.output.clear();
       },
       [](Scene& s) { return s.Sim("cut.dbg"); }, 1, {"cut.dbg: damaged debug file: "}, {"stopped:"}},
  };
  // A reference to the static table, so references to its rows stay valid for the whole run.
  return cases;
}

// The parameter is the index of a row in Cases(), not the row itself.
class HostileInput : public ::testing::TestWithParam<std::size_t> {};

}  // namespace

// Takes each row through arrange, run, the checks of status and texts, and then the optional check
// of the files. Some rows expect status 0: they hold input that looks damaged or extreme but has
// to build.
TEST_P(HostileInput, EndsInAClearMessageAndAFailingStatus) {
  const HostileCase& c = Cases()[GetParam()];
  // New folders and an empty output for each row, so rows can all use the name "p" and run in any
  // order.
  Scene s;
  c.arrange(s);
  // An ASSERT inside arrange ends just that function. Without this the run would go on with a
  // half-made scene and report misleading errors.
  if (::testing::Test::HasFatalFailure()) return;
  const int code = c.run(s);
  EXPECT_EQ(code, c.exitCode) << s.output;
  // The whole output is added to the failure text, since the missing message alone does not tell
  // what was printed in its place.
  for (const std::string& e : c.expected) EXPECT_NE(s.output.find(e), std::string::npos) << e << "\n" << s.output;
  for (const std::string& a : c.absent) EXPECT_EQ(s.output.find(a), std::string::npos) << a << "\n" << s.output;
  // Reached even when checks above have failed, as EXPECT does not stop the test; the rows that
  // put a file outside the project folder remove it here.
  if (c.after) c.after(s);
}

// The range leaves out its end, so the indexes stop at the last row. Row names become test names,
// so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Rows, HostileInput, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return Cases()[info.param].name; });
