// A source's lines are those the editor shows: CR LF, a lone LF and a lone CR each end one,
// in any mix within a file and in the files it includes. The compiler's messages point to
// the same line and column whatever the line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_test_support.h"

using namespace front;

namespace {

// The lines joined by the line ends in turn (the last line gets one too).
std::string Joined(const std::vector<std::string>& lines, const std::vector<std::string>& ends) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += lines[i] + ends[i % ends.size()];
  return s;
}

}  // namespace

TEST(LineEnds, MessagesPointToTheEditorsLineAndColumn) {
  const std::vector<std::string> program = {
      "program p; // a comment to the end of its line",  // 1
      "var a: byte; { a comment",                        // 2
      "  over two lines } s: array[0..3] of char;",      // 3
      "{$I decl.inc}",                                   // 4: the included lines stand here
      "(* one (* more *) begin",                         // 5
      "  a := nosuch; s := 'it''s';",                    // 6
      "\tb := 1; c := nomore;",                          // 7: after a lone TAB
      "  a := alsonot;",                                 // 8
      "end.",                                            // 9
  };
  const std::vector<std::string> include = {"var b: byte;", "// declared in the include", "  c: byte;"};
  const std::vector<std::vector<std::string>> variants = {
      {"\n"}, {"\r\n"}, {"\r"}, {"\r", "\n", "\r\n"}, {"\r\n", "\r", "\r", "\n"}};
  for (const auto& ends : variants) {
    std::string name;
    for (const std::string& e : ends) name += e == "\r" ? "CR " : e == "\n" ? "LF " : "CRLF ";
    SCOPED_TRACE(name);
    Workspace ws;
    ws.Write("decl.inc", Joined(include, ends));
    EXPECT_NE(ws.CompileText("p.apas", Joined(program, ends), false), 0);
    // nosuch at 6:8; nomore at 7:23 (a lone TAB counts 9 columns, so b stands at column 10);
    // alsonot at 8:8.
    EXPECT_EQ(ws.AllErrors(), "E3 6:8 Identifier 'nosuch' was not declared\n"
                              "E3 7:23 Identifier 'nomore' was not declared\n"
                              "E3 8:8 Identifier 'alsonot' was not declared\n");
  }
}
