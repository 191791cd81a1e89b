// A program and its unit with CR-only or mixed line ends build to the same code as with LF
// line ends, and every instruction and source-line record of the debug file names the line
// the editor shows: the simulator stops at a breakpoint on that line and shows it as the
// execution line; the listing shows each line's text above its code.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "RunCommand.h"
#include "UlbRecords.h"
#include "pascal_build_fixture.h"
#include "unULBFile.h"

namespace {

// The listing without its build time.
std::string Listing(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, 14, ";  Date/Time: ") != 0) out += text.substr(at, end - at);
    at = end;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines, const std::vector<std::string>& ends) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += lines[i] + ends[i % ends.size()];
  return s;
}

// Kind, line, file and address of every code and source-line record of a debug file.
std::vector<std::tuple<int, int, int, int>> CodeLines(const std::string& path) {
  TULBFile dbg;
  dbg.LoadFromFile(path);
  std::vector<std::tuple<int, int, int, int>> lines;
  for (std::size_t i = 0; i < dbg.Count(); ++i) {
    const int kind = dbg[i].Kind();
    if (kind != rkInstruction && kind != rkAsmInstruction && kind != rkSourceLine) continue;
    const UlbCodeRecord r(dbg[i]);
    lines.emplace_back(kind, r.Line(), r.FileIndex(), r.Address());
  }
  return lines;
}

class LineEndsBuild : public PascalBuild {
protected:
  // Builds the project with its two sources joined by `ends`; answers the simulator's
  // report of a run to the breakpoint (empty when the build failed).
  std::string BuildAndRunTo(const std::vector<std::string>& ends, const std::string& breakpoint) {
    Write(dir + "lcd.apas", Joined({"unit lcd;", "var lcdpos: byte; // the column", "implementation",
                                    "procedure LcdInit;", "begin", "  lcdpos := 0; { a comment", "  over two lines }",
                                    "  PORTA := lcdpos;", "end;", "end."},
                                   ends));
    Write(dir + "blink.apas", Joined({"program blink; // blinks", "uses lcd;", "var counter: byte;", "begin",
                                      "  counter := 0; (* start *)", "  LcdInit;", "  counter := counter + 1;",
                                      "  PORTB := counter; // shown", "end."},
                                     ends));
    rows.clear();
    if (driver->BuildProject(project, true) != 0) return "";
    std::string text;
    testsupport::RunCommand(std::string(KESTREL_BIN_DIR) + "/kestrel-sim --break " + breakpoint + " " + dir + "blink.dbg 2>&1",
                            text);
    return text;
  }
};

}  // namespace

TEST_F(LineEndsBuild, EveryLineEndGivesTheSameCodeAndLines) {
  driver->InsertSourceLines = true;
  ASSERT_NE(BuildAndRunTo({"\n"}, "blink.apas:8"), "");
  const std::string hex = Read(dir + "blink.hex");
  const auto lines = CodeLines(dir + "blink.dbg");
  ASSERT_GT(lines.size(), 20u);
  // The listing shows each source line above its code.
  const std::string listing = Listing(Read(dir + "blink.lst"));
  ASSERT_NE(listing.find("^blink.apas,8 :: \t\t\tPORTB := counter; // shown"), std::string::npos) << listing;
  const std::vector<std::vector<std::string>> variants = {{"\r"}, {"\r\n"}, {"\r", "\n", "\r\n"}, {"\n", "\r"}};
  for (const auto& ends : variants) {
    std::string name;
    for (const std::string& e : ends) name += e == "\r" ? "CR " : e == "\n" ? "LF " : "CRLF ";
    SCOPED_TRACE(name);
    for (const auto& [at, shown] : {std::pair<std::string, std::string>{"blink.apas:8", "line: blink.apas:8\n"},
                                    {"lcd.apas:8", "line: lcd.apas:8\n"}}) {
      const std::string run = BuildAndRunTo(ends, at);
      ASSERT_NE(run, "") << testing::PrintToString(rows);
      EXPECT_NE(run.find("stopped: breakpoint"), std::string::npos) << run;
      EXPECT_NE(run.find(shown), std::string::npos) << run;
    }
    EXPECT_EQ(Read(dir + "blink.hex"), hex);
    EXPECT_EQ(CodeLines(dir + "blink.dbg"), lines);
    EXPECT_EQ(Listing(Read(dir + "blink.lst")), listing);
  }
}
