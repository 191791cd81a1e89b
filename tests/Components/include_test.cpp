// Include files: lookup order, line breaks of included text, recursion and errors inside
// included files, on small folders made in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "unPascalPreprocessor.h"

namespace fs = std::filesystem;

namespace {

// The blanks expected where a directive or comment stood: the preprocessor replaces it with the
// same number of blanks, so the columns after it do not move.
std::string Sp(const std::string& removed) { return std::string(removed.size(), ' '); }

// Gives each test its own temporary folder, with helpers to fill it and to run the preprocessor on
// a file in it.
class PreprocessorInclude : public ::testing::Test {
 protected:
  // Writes `text` to root/relative (folders made as needed), answers the full path.
  std::string Write(const std::string& relative, const std::string& text) { return dir_.Write(relative, text); }
  std::string Dir(const std::string& relative = "") const { return (root_ / relative).string() + "/"; }

  // Preprocesses the file's own text, as the compiler does.
  bool Run(TPascalPreprocessor& ppp, const std::string& path) {
    // Binary mode keeps CR LF and lone CR as written; the line break tests depend on it.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must be set before Process: relative include names are looked up from this file's folder,
    // and it lets an include of the main file be recognised as recursion.
    ppp.FileName = path;
    return ppp.Process(text);
  }

  TempDir dir_;
  // Initialised from dir_, so it has to be declared after it.
  const fs::path root_{dir_.Path()};
};

// Counts CR LF, lone LF and lone CR as one break each. A CR followed by LF is skipped and counted
// at the LF, so "a\r\nb\r" gives 2.
std::size_t CountLines(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++n;
  return n;
}

TEST_F(PreprocessorInclude, IncludedTextStandsOnTheDirectiveLine) {
  // Whatever line ends the included file uses, its text joins the directive's line and
  // every line of the including file keeps its number.
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    // Prints the line end in escaped form, so a failure shows which of the three it was.
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    Write("inc.inc", std::string("a") + eol + "b" + eol);
    std::string main = Write("main.apas", std::string("x") + eol + "{$I inc.inc}" + eol + "y" + eol);
    TPascalPreprocessor ppp;
    ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
    // The directive is 12 characters long and leaves 12 blanks; the text then follows with each of
    // its line breaks turned into one blank, whether that was one character or two.
    EXPECT_EQ(ppp.Output, std::string("x") + eol + std::string(12, ' ') + "a b " + eol + "y" + eol);
    EXPECT_EQ(CountLines(ppp.Output), 3u);
  }
}

TEST_F(PreprocessorInclude, MixedLineBreaksAllBecomeOneBlank) {
  // CR LF is one break, but LF followed by CR is two, hence the two blanks between 4 and 5 in the
  // expected text.
  Write("mixed.inc", "1\r\n2\n3\r4\n\r5");
  std::string main = Write("main.apas", "{$I mixed.inc}\r\nz");
  TPascalPreprocessor ppp;
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_EQ(ppp.Output, std::string(14, ' ') + "1 2 3 4  5\r\nz");
}

TEST_F(PreprocessorInclude, DirectiveFormsAndIncludedDefines) {
  Write("defs.inc", "{$DEFINE FAST}\r\n// comment\r\nconst k = 1;");
  Write("my file.inc", "q");
  // Covers both comment styles, the short and long directive names in mixed case, and a quoted
  // file name with a blank in it.
  const std::string d1 = "(*$i defs.inc*)", d2 = "{$IFDEF fast}", d3 = "{$INCLUDE \"my file.inc\"}",
                    d4 = "{$Include defs.inc}";
  // The f appears only if FAST, defined inside defs.inc, is still defined after the include and
  // matches fast regardless of case.
  std::string main = Write("main.apas", d1 + "\r\n" + d2 + "f{$ENDIF}\r\n" + d3 + "\r\n" + d4);
  TPascalPreprocessor ppp;
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  // A comment in the included file is blanked to its own length like a directive, and the line
  // breaks between the parts become single blanks. The same text is expected twice, as defs.inc is
  // included again at the end.
  const std::string defs = Sp("{$DEFINE FAST}") + " " + Sp("// comment") + " const k = 1;";
  EXPECT_EQ(ppp.Output, Sp(d1) + defs + "\r\n" + Sp(d2) + "f" + Sp("{$ENDIF}") + "\r\n" + Sp(d3) + "q\r\n" + Sp(d4) + defs);
}

TEST_F(PreprocessorInclude, RelativeNamesLookInTheIncludingFolderFirst) {
  Write("proj/x.inc", "local");
  Write("lib/x.inc", "library");
  Write("lib/only.inc", "onlylib");
  // x.inc is in both folders and only.inc just in the library, so one run shows both the
  // preference and the fallback.
  std::string main = Write("proj/main.apas", "{$I x.inc}{$I only.inc}");
  TPascalPreprocessor ppp;
  ppp.IncludePaths = {Dir("lib")};
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_NE(ppp.Output.find("local"), std::string::npos);
  EXPECT_EQ(ppp.Output.find("library"), std::string::npos);
  EXPECT_NE(ppp.Output.find("onlylib"), std::string::npos);

  // Without the local file the search path serves.
  fs::remove(root_ / "proj/x.inc");
  // The same object runs again, so this also shows that the earlier lookup of x.inc is not
  // remembered.
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_NE(ppp.Output.find("library"), std::string::npos);
}

TEST_F(PreprocessorInclude, NestedIncludesLookInTheirOwnFolder) {
  // A decoy: it would be taken if the nested include were looked up from the main file's folder
  // instead of from proj/sub.
  Write("proj/b.inc", "wrong");
  Write("proj/sub/a.inc", "{$I b.inc}");
  Write("proj/sub/b.inc", "right");
  Write("proj/sub/deeper/c.inc", "{$I ..\\b.inc}");
  std::string main = Write("proj/main.apas", "{$I sub\\a.inc}|{$I sub/deeper/c.inc}");
  TPascalPreprocessor ppp;
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_EQ(std::count(ppp.Output.begin(), ppp.Output.end(), '|'), 1);
  EXPECT_EQ(ppp.Output.find("wrong"), std::string::npos);
  EXPECT_NE(ppp.Output.find("right"), ppp.Output.rfind("right"));  // found twice
}

TEST_F(PreprocessorInclude, NeverRelativeToTheCurrentFolder) {
  Write("cwd/x.inc", "from cwd");
  std::string main = Write("proj/main.apas", "{$I x.inc}");
  // The current folder belongs to the whole process, so it is put back before any check; the
  // results are kept in variables until then.
  const fs::path saved = fs::current_path();
  fs::current_path(root_ / "cwd");
  TPascalPreprocessor ppp;
  // With an x.inc in the current folder, a blank entry taken as a relative path would find it and
  // the run would succeed.
  ppp.IncludePaths = {"", " "};  // empty entries do not stand for the current folder
  const bool ok = Run(ppp, main);
  std::string text = "{$I x.inc}";
  TPascalPreprocessor noFile;  // a text of no file has no folder of its own
  const bool okNoFile = noFile.Process(text);
  fs::current_path(saved);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ppp.ErrorMessage, "(Line: 1): File not found: x.inc");
  EXPECT_FALSE(okNoFile);
  EXPECT_EQ(noFile.ErrorMessage, "(Line: 1): File not found: x.inc");
}

TEST_F(PreprocessorInclude, NamesMatchWithoutRegardToCase) {
  // Folder and file names differ in case from the directives, both beside the main file and under
  // the search path.
  Write("proj/Inc/Common.INC", "common");
  Write("lib/Defs/M8.inc", "m8");
  std::string main = Write("proj/main.apas", "{$I inc\\common.inc} {$I DEFS\\m8.INC}");
  TPascalPreprocessor ppp;
  ppp.IncludePaths = {Dir("lib")};
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_NE(ppp.Output.find("common"), std::string::npos);
  EXPECT_NE(ppp.Output.find("m8"), std::string::npos);
}

TEST_F(PreprocessorInclude, AbsoluteNameAndFolderName) {
  std::string abs = Write("elsewhere/abs.inc", "absolute");
  // A folder that bears the included name must not pass for a file.
  fs::create_directories(root_ / "proj/folder.inc");
  std::string main = Write("proj/main.apas", "{$I \"" + abs + "\"}");
  TPascalPreprocessor ppp;
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_NE(ppp.Output.find("absolute"), std::string::npos);

  main = Write("proj/main.apas", "{$I folder.inc}");
  EXPECT_FALSE(Run(ppp, main));
  EXPECT_EQ(ppp.ErrorMessage, "(Line: 1): File not found: folder.inc");
}

// Recursion concerns files that are still being read; once.inc is finished before its second
// include starts.
TEST_F(PreprocessorInclude, SameFileTwiceInARowIsNoRecursion) {
  Write("once.inc", "o");
  std::string main = Write("main.apas", "{$I once.inc}{$I once.inc}");
  TPascalPreprocessor ppp;
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_EQ(std::count(ppp.Output.begin(), ppp.Output.end(), 'o'), 2);
}

// One row of the recursion table. The first entry of files is the main text, the others are what
// it includes.
struct RecursionCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, text
  std::string message;
  int line;  // line of the main text
};

class IncludeRecursion : public PreprocessorInclude, public ::testing::WithParamInterface<RecursionCase> {};

TEST_P(IncludeRecursion, IsReportedWithoutUnboundedDescent) {
  const RecursionCase& c = GetParam();
  std::string main;
  for (const auto& [path, text] : c.files) {
    std::string full = Write(path, text);
    // Only the first path is kept, as the later files are reached through includes.
    if (main.empty()) main = full;
  }
  TPascalPreprocessor ppp;
  EXPECT_FALSE(Run(ppp, main));
  EXPECT_EQ(ppp.ErrorMessage, c.message);
  EXPECT_EQ(ppp.ErrorLine, c.line);
  // A failed run leaves no partial output behind.
  EXPECT_EQ(ppp.Output, "");
}

// The rows close the loop directly, through a second file, and under another spelling: A.INC for
// a.inc, or ..\p\.\main.apas for the main file. An error found in the main text itself names no
// file, so MainIncludesItself has no "in" part.
const RecursionCase kRecursionCases[] = {
    {"FileIncludesItself", {{"main.apas", "\r\n{$I self.inc}"}, {"self.inc", "a\r\n{$I self.inc}"}},
     "(Line: 2): include recursion in \"self.inc\"", 2},
    {"ThroughAnother", {{"main.apas", "{$I a.inc}"}, {"a.inc", "{$I b.inc}"}, {"b.inc", "\n\n{$I A.INC}"}},
     "(Line: 3): include recursion in \"b.inc\"", 1},
    {"MainIncludesItself", {{"main.apas", "x\n{$I main.apas}"}}, "(Line: 2): include recursion", 2},
    {"MainThroughAnotherSpelling", {{"p/main.apas", "{$I q.inc}"}, {"p/q.inc", "{$I ..\\p\\.\\main.apas}"}},
     "(Line: 1): include recursion in \"q.inc\"", 1},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, IncludeRecursion, ::testing::ValuesIn(kRecursionCases),
                         [](const ::testing::TestParamInfo<RecursionCase>& info) { return std::string(info.param.name); });

TEST_F(PreprocessorInclude, RecursionInsideASkippedBranchIsNotRead) {
  // NEVER is not defined, so the inner include lies in a skipped branch; following it would end in
  // the recursion error.
  Write("self.inc", "{$IFDEF NEVER}{$I self.inc}{$ENDIF}s");
  std::string main = Write("main.apas", "{$I self.inc}");
  TPascalPreprocessor ppp;
  ASSERT_TRUE(Run(ppp, main)) << ppp.ErrorMessage;
  EXPECT_NE(ppp.Output.find('s'), std::string::npos);
}

TEST_F(PreprocessorInclude, LongChainOfDistinctFilesStops) {
  // f0 to f99 each include the next file and no name repeats, so the recursion check cannot stop
  // this chain; only a limit on depth can.
  for (int i = 0; i < 100; ++i) Write("f" + std::to_string(i) + ".inc", "{$I f" + std::to_string(i + 1) + ".inc}");
  Write("f100.inc", "end");
  std::string main = Write("main.apas", "{$I f0.inc}");
  TPascalPreprocessor ppp;
  EXPECT_FALSE(Run(ppp, main));
  EXPECT_NE(ppp.ErrorMessage.find("Include files nested too deeply"), std::string::npos) << ppp.ErrorMessage;
}

TEST_F(PreprocessorInclude, ErrorsInsideAnIncludedFileNameIt) {
  // message carries the line within bad.inc, while ErrorLine stays at the directive in the main
  // text for every row.
  struct Case {
    std::string inc, message;
  } cases[] = {
      {"a\r\nb := 'x;\r\n", "(Line: 2): String not terminated in \"bad.inc\""},
      {"\n{$ENDIF}", "(Line: 2): $ENDIF without $IFDEF or $IFNDEF in \"bad.inc\""},
      {"{$IFDEF A}", "(Line: 1): $ENDIF expected in \"bad.inc\""},
      {"\n\n{$I gone.inc}", "(Line: 3): File not found: gone.inc in \"bad.inc\""},
  };
  for (const Case& c : cases) {
    // Each row overwrites the same file, so the name in the messages stays bad.inc.
    Write("bad.inc", c.inc);
    std::string main = Write("main.apas", "x\r\ny\r\n{$I bad.inc}\r\nz");
    TPascalPreprocessor ppp;
    EXPECT_FALSE(Run(ppp, main));
    EXPECT_EQ(ppp.ErrorMessage, c.message);
    EXPECT_EQ(ppp.ErrorLine, 3);  // the include directive's line in the main text
  }
}

TEST_F(PreprocessorInclude, ConditionalsDoNotSpanFiles) {
  Write("end.inc", "{$ENDIF}");
  std::string main = Write("main.apas", "{$IFNDEF A}\n{$I end.inc}");
  TPascalPreprocessor ppp;
  EXPECT_FALSE(Run(ppp, main));
  EXPECT_EQ(ppp.ErrorMessage, "(Line: 1): $ENDIF without $IFDEF or $IFNDEF in \"end.inc\"");
}

}  // namespace
