// Search in files: the matcher, first hits, masks, the folder walk with progress and
// cancel, histories and "findfiles.ini"; the help index; the print header, footer and zoom.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HelpIndex.h"
#include "IniFile.h"
#include "PageSetup.h"
#include "Pump.h"
#include "TempDir.h"
#include "TextSearch.h"

namespace {

// By default a search ignores case and also finds parts of words.
TFindTextOptions Opt(const std::string& t, bool cs = false, bool ww = false) { return {t, cs, ww}; }

}  // namespace

TEST(TextSearchTest, WholeWordsCaseAndEmptyTexts) {
  // Each row gives the offset of the first match, or npos. For whole words, underscores, digits
  // and accented letters belong to the word, so "X_1" and "2X" do not hold the word X. A rejected
  // place does not end the search: in "X_1 X" it goes on to offset 4. An empty search text matches
  // at 0.
  const struct { const char* text; TFindTextOptions o; size_t at; } cases[] = {
      {"a := X_1;", Opt("X", false, true), std::string::npos},
      {"a := X ;", Opt("X", false, true), 5},
      {"X_1 X", Opt("x", false, true), 4},
      {"X_1 X", Opt("x", true, true), std::string::npos},
      {"2X", Opt("X", false, true), std::string::npos},
      {"X", Opt("X", false, true), 0},
      {"xx ABC", Opt("abc"), 3},
      {"xx ABC", Opt("abc", true), std::string::npos},
      {"caf\xC9", Opt("caf\xE9"), std::string::npos},     // accented letters as they are ...
      {"caf\xC9", Opt("caf\xE9", false, true), 0},        // ... unless whole words
      {"a\xE9X b", Opt("X", false, true), std::string::npos},  // an accented letter is a letter
      {"", Opt("X"), std::string::npos},
      {"abc", Opt(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindTextIn(c.text, c.o), c.at) << c.text << " / " << c.o.Text;
}

TEST(TextSearchTest, FirstHitLineAndColumn) {
  TFindHit hit;
  // Lines and columns count from 1. In "  x := target;" seven characters stand before the word, so
  // the column is 8, and the second "target" further down is not reported.
  ASSERT_TRUE(FirstHitInText("one\ntwo\n  x := target;\nfour\n\n\ntarget\n", Opt("TARGET"), hit));
  EXPECT_EQ(hit.Line, 3);
  EXPECT_EQ(hit.Column, 8);
  ASSERT_TRUE(FirstHitInText("a\r\nb\rccX", Opt("X"), hit));  // CR LF and lone CR alike
  EXPECT_EQ(hit.Line, 3);
  EXPECT_EQ(hit.Column, 3);
  EXPECT_FALSE(FirstHitInText("abc", Opt("x"), hit));
}

TEST(TextSearchTest, FileMasks) {
  EXPECT_TRUE(MatchesFileMask("Unit.APAS", "*.apas"));
  // The mask has to cover the whole name, so a further extension rules the file out.
  EXPECT_FALSE(MatchesFileMask("unit.apas.bak", "*.apas"));
  EXPECT_TRUE(MatchesFileMask("unit1.pas", "unit?.pas"));
  EXPECT_TRUE(MatchesFileMask("anything", ""));
  // A name without a dot matches too, so "*.*" is not taken literally.
  EXPECT_TRUE(MatchesFileMask("noext", "*.*"));
  EXPECT_TRUE(MatchesFileMask("a.b.c", "*.c"));
}

namespace {

// Counts how often the search pumps messages and can cancel it from within such a call, as a user
// would while the search runs.
struct CountingPump : platform::IPump {
  int pumps = 0;
  platform::CancelFlag* cancelAt = nullptr;
  int cancelAfter = 0;
  void ProcessMessages() override {
    // The count is raised before the comparison, so cancelAfter = 1 means the first call. The
    // default 0 is not reached, because the first compared value is 1.
    if (++pumps == cancelAfter && cancelAt) cancelAt->Cancel();
  }
};

}  // namespace

TEST(TextSearchTest, FolderSearchOneRowPerFileProgressAndCancel) {
  TempDir d;
  d.Write("a.apas", "x\nx\nneedle\nx\nx\nx\nneedle\n");
  d.Write("sub/b.apas", "NEEDLE");
  // Holds the text but does not fit the mask, so it appears neither among the hits nor in the
  // count.
  d.Write("sub/c.txt", "needle");
  // Fits the mask without holding the text: it is counted as searched and gives no hit.
  d.Write("sub/deep/d.apas", "none");
  std::vector<TFindHit> hits;
  std::vector<int> progress;
  CountingPump pump;
  std::string error;
  const int n = SearchFolderFiles({d.Path(), "*.apas", true}, Opt("needle"), [&](const TFindHit& h) { hits.push_back(h); },
                                  [&](int s) { progress.push_back(s); }, &pump, nullptr, error);
  // The result is the number of files searched, not of hits: a.apas, b.apas and d.apas make 3,
  // with 2 hits.
  EXPECT_EQ(n, 3);
  // The callback gets the running count of files, and the pump below runs once for each file.
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(pump.pumps, 3);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].File, d / "a.apas");
  EXPECT_EQ(hits[0].Line, 3);
  EXPECT_EQ(hits[0].Column, 1);
  EXPECT_EQ(hits[1].File, d / "sub/b.apas");
  EXPECT_TRUE(error.empty());

  // Without subfolders only the root's files.
  EXPECT_EQ(SearchFolderFiles({d.Path(), "*.apas", false}, Opt("needle"), nullptr, nullptr, nullptr, nullptr, error), 1);

  // Cancel during the walk stops before the next file.
  platform::CancelFlag cancel;
  CountingPump stopper;
  stopper.cancelAt = &cancel;
  stopper.cancelAfter = 1;
  // The pump cancels at its first call, and the file being handled then still counts, hence 1 and
  // not 0.
  EXPECT_EQ(SearchFolderFiles({d.Path(), "*.apas", true}, Opt("needle"), nullptr, nullptr, &stopper, &cancel, error), 1);
}

TEST(TextSearchTest, HistoriesKeepTenNewestFirst) {
  std::vector<std::string> h;
  // Twelve additions to a list of ten push out the two oldest, t1 and t2, which leaves t12 down to
  // t3.
  for (int i = 1; i <= 12; ++i) AddToHistory(h, "t" + std::to_string(i));
  ASSERT_EQ(h.size(), 10u);
  EXPECT_EQ(h.front(), "t12");
  EXPECT_EQ(h.back(), "t3");
  AddToHistory(h, "t7");  // listed: keeps its place
  EXPECT_EQ(h.front(), "t12");
  EXPECT_EQ(h[5], "t7");
  std::vector<std::string> s = {"a", "b", "c"};
  // Unlike AddToHistory, this brings a listed text to the front; the others keep their order.
  MoveToHistoryTop(s, "c");
  EXPECT_EQ(s, (std::vector<std::string>{"c", "a", "b"}));
  // An empty text adds no entry.
  MoveToHistoryTop(s, "");
  EXPECT_EQ(s.size(), 3u);
}

TEST(FindFilesIniTest, WriteReadAndDefaults) {
  TempDir d;
  // A missing file is no failure: the settings come back with their defaults, among them one mask.
  const TFindFilesSettings none = ReadFindFilesSettings(d / "missing.ini");
  EXPECT_TRUE(none.Texts.empty());
  EXPECT_EQ(none.Masks, std::vector<std::string>{"*.apas"});
  EXPECT_EQ(none.Where, 0);

  TFindFilesSettings s;
  s.Texts = {"x", "y"};
  s.Folders = {"/a/", "/b/", "/c/"};
  s.Masks = {"*.pas"};
  s.CaseSensitive = true;
  s.Where = 2;
  s.Subdirectories = true;
  const std::string path = d / "findfiles.ini";
  ASSERT_TRUE(WriteFindFilesSettings(path, s));
  const platform::IniFile ini(path);
  EXPECT_EQ(ini.ReadString("INI_SECTION_FIND_FILES", "FF2", ""), "/c/");
  // Three folders fill FF0 to FF2, and the other slots up to FF9 are written as empty values. The
  // "?" default would come back if a key were absent, so "" proves that it is there.
  for (int i = 3; i <= 9; ++i) {
    EXPECT_TRUE(ini.ValueExists("INI_SECTION_FIND_FILES", "FF" + std::to_string(i))) << i;
    EXPECT_EQ(ini.ReadString("INI_SECTION_FIND_FILES", "FF" + std::to_string(i), "?"), "");
  }
  EXPECT_EQ(ini.ReadString("INI_SECTION_FIND_SETTINGS", "FS6", ""), "2");
  const TFindFilesSettings r = ReadFindFilesSettings(path);
  EXPECT_EQ(r.Texts, s.Texts);
  // The empty slots are dropped in reading; otherwise ten folders would come back instead of
  // three.
  EXPECT_EQ(r.Folders, s.Folders);
  EXPECT_EQ(r.Masks, s.Masks);
  EXPECT_TRUE(r.CaseSensitive);
  EXPECT_FALSE(r.WholeWords);
  EXPECT_EQ(r.Where, 2);
  EXPECT_TRUE(r.Subdirectories);

  // The empty FF0 is skipped, so "kept" becomes the first text. The values "yes" and 7 are not
  // accepted and leave the defaults, false and 0.
  const TFindFilesSettings bad = ReadFindFilesSettings(
      d.Write("bad.ini", "[INI_SECTION_FIND]\nFF0=\nFF1=kept\n[INI_SECTION_FIND_SETTINGS]\nFS1=yes\nFS6=7\n"));
  EXPECT_EQ(bad.Texts, std::vector<std::string>{"kept"});
  EXPECT_FALSE(bad.CaseSensitive);
  EXPECT_EQ(bad.Where, 0);
}

TEST(HelpIndexTest, KeywordsPagesAndMissingFolder) {
  TempDir d;
  THelpIndex none;
  // A failed load leaves an index that can still be asked; its answers are empty strings.
  EXPECT_FALSE(none.Load(d / "help"));
  EXPECT_EQ(none.ContentsPage(), "");
  EXPECT_EQ(none.Lookup("Colors"), "");
  d.Write("help/contents.html", "<html></html>");
  d.Write("help/options.html", "<html></html>");
  // Only two lines survive as entries. The comment and the line without "=" are passed over, the
  // second "colors" loses to the first because case is ignored, "Gone" names a page that does not
  // exist, and "Up" points outside the help folder.
  d.Write("help/keywords.txt",
          "; index\nColors=options.html#colors\ncolors=other.html\nGone=missing.html\nUp=../x.html\nbad line\n"
          "Keyboard Shortcuts=options.html#keys\n");
  THelpIndex h;
  ASSERT_TRUE(h.Load(d / "help"));
  // The anchor stays on the returned path, although only the part before "#" names a file.
  EXPECT_EQ(h.Lookup("COLORS"), d / "help/options.html#colors");
  EXPECT_EQ(h.Lookup("keyboard shortcuts"), d / "help/options.html#keys");
  EXPECT_EQ(h.Lookup("Gone"), "");
  EXPECT_EQ(h.Lookup("Up"), "");
  EXPECT_EQ(h.Entries().size(), 2u);
  EXPECT_EQ(h.TopicPage("options.html"), d / "help/options.html");
  // An absolute path is refused, even where such a file exists.
  EXPECT_EQ(h.TopicPage("/etc/passwd"), "");
  // The text asked for appears in the page with its angle brackets escaped, so it cannot act as
  // markup.
  EXPECT_NE(h.IndexHtml("Nothing<b>").find("Nothing&lt;b&gt;"), std::string::npos);
}

TEST(PrintLayoutTest, HeaderFooterPathAndZoom) {
  TPageSetup s;
  s.HeaderLeft = "/src/unit.apas";
  s.HeaderRight = "1/2/2026 10:00";
  const auto header = BuildPrintHeader(s);
  ASSERT_EQ(header.size(), 4u);
  // The texts stand in the third of the four header lines, and in the second of the three footer
  // lines.
  EXPECT_EQ(header[2], (THeaderFooterLine{"/src/unit.apas", "", "1/2/2026 10:00"}));
  const auto footer = BuildPrintFooter(s);
  ASSERT_EQ(footer.size(), 3u);
  // The macros stay in the footer as built; ExpandPageMacros fills in the page and the page count
  // afterwards.
  EXPECT_EQ(footer[1].Center, "$PAGENUM$/$PAGECOUNT$");
  EXPECT_EQ(footer[1].Right, "quorPascal compiler for AVR by Veltrona");
  EXPECT_EQ(ExpandPageMacros(footer[1].Center, 2, 7), "2/7");
  s.PrintHeaderFooter = false;
  EXPECT_TRUE(BuildPrintHeader(s).empty());
  EXPECT_TRUE(BuildPrintFooter(s).empty());

  const std::string name = "unit1.apas";  // 10 characters
  const std::string shortPath = std::string(20, 'a') + "/" + name;  // 31 characters
  EXPECT_EQ(ShortenHeaderPath(shortPath), shortPath);
  const std::string longPath = std::string(69, 'b') + "/" + name;  // 80 characters
  // A long path keeps its first 60 characters, then ".../" and the file name: 60 + 4 + 10 = 74
  // characters instead of 80.
  EXPECT_EQ(ShortenHeaderPath(longPath), longPath.substr(0, 60) + ".../" + name);

  // Zoom moves along fixed steps, from 50 down to 10, and stays at 10, the lowest.
  EXPECT_EQ(ZoomOut(50), 10);
  EXPECT_EQ(ZoomOut(10), 10);
  EXPECT_EQ(ZoomOut(200), 150);
  EXPECT_EQ(ZoomIn(100), 150);

  EXPECT_EQ(SuggestedPdfName("/w/blink.apas"), "/w/blink.pdf");
  EXPECT_EQ(SuggestedPdfName(""), "print.pdf");
  // A path ending in a slash has no file name to borrow, so the general name is used.
  EXPECT_EQ(SuggestedPdfName("/w/"), "print.pdf");
}

// Every routine and type of the code explorer's built-in list has a help entry, and every
// entry of the shipped index leads to a page and, where it names one, to an anchor on it.
TEST(HelpIndexTest, ShippedIndexHoldsEveryBuiltIn) {
  const std::string source = KESTREL_SOURCE_DIR;
  // A file that cannot be opened reads as an empty string, which the checks below turn into a
  // failure.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  THelpIndex help;
  ASSERT_TRUE(help.Load(source + "/ide/help"));
  std::istringstream list(read(source + "/ide/shipped/built_in.txt"));
  int builtIns = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] != '\t') continue;  // group captions stand at the margin
    std::string name = line.substr(1);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    ++builtIns;
    EXPECT_NE(help.Lookup(name), "") << name;
  }
  // Guards against an empty or unreadable list, with which the loop above would pass without
  // checking anything.
  EXPECT_GE(builtIns, 18);
  for (const auto& [keyword, page] : help.Entries()) {
    const size_t hash = page.find('#');
    if (hash == std::string::npos) continue;
    const std::string html = read(source + "/ide/help/" + page.substr(0, hash));
    // The anchor must be written as name="..." in the page; an id attribute alone would not be
    // found.
    EXPECT_NE(html.find("name=\"" + page.substr(hash + 1) + "\""), std::string::npos) << keyword << " -> " << page;
  }
}
