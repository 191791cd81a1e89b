// The options store: shipped defaults until the user has files of their own, the colour
// scheme into several highlighters, the assembly special comment, auto-correct words.
#include <gtest/gtest.h>

#include "OptionsStore.h"
#include "SynHighlighterPas.h"
#include "TempDir.h"

namespace {

// An assembly-like highlighter: only the attributes matter here.
class FakeAsm : public TSynCustomHighlighter {
public:
  FakeAsm() {
    // The scheme's [Comment] section lands in the first attribute. The second gets its colours
    // from the Pascal "String" attribute through CopySpecialCommentColours, so both names must
    // match exactly.
    AddAttribute("Comment", fsItalic);
    AddAttribute("Special Comment", fsItalic);
  }
  void SetLine(std::string, int) override {}
  void Next() override {}
  // At the end of the line from the start, so a scan loop finds no tokens and the stubs below are
  // never needed for real text.
  bool GetEol() const override { return true; }
  std::string GetToken() const override { return {}; }
  int GetTokenPos() const override { return 0; }
  int GetTokenKind() const override { return 0; }
  TSynHighlighterAttributes* GetTokenAttribute() const override { return nullptr; }
  TSynHighlighterAttributes* GetDefaultAttribute(int) const override { return nullptr; }
  std::string GetLanguageName() const override { return "asm"; }
};

}  // namespace

TEST(OptionsStoreTest, ShippedDefaultsUntilTheUserHasFiles) {
  TempDir exe, user;
  exe.Write("AutoComplete.act", "[b | block]\nbegin\nend;\n\n");
  // 4660 and 65280 stand only under [String], so finding them later in "Special Comment" proves
  // they were copied from there.
  exe.Write("quorDream.col", "[Comment]\nForeground=255\n[Special Comment]\nStyle=0\n[String]\nForeground=4660\nBackground=65280\n");
  TOptionsStore s;
  s.SetFolders(exe.Path(), user.Path());
  s.Load();
  ASSERT_EQ(s.Templates.size(), 1u);
  EXPECT_EQ(s.Templates[0].Keyword, "b");
  EXPECT_TRUE(s.Tools.empty());
  EXPECT_EQ(s.SchemeFile(), exe / "quorDream.col");
  // The file's presence decides, not its content: zero bytes give no templates, and the shipped
  // "b" does not come back.
  user.Write("AutoComplete.act", "");
  s.Load();
  EXPECT_TRUE(s.Templates.empty());  // the user's own (empty) list wins

  TSynPasSyn pas;
  FakeAsm assembly;
  ASSERT_TRUE(s.LoadColorSchemeInto({&pas, &assembly}));
  EXPECT_EQ(pas.FindAttribute("Comment")->Foreground(), 255);
  EXPECT_EQ(assembly.FindAttribute("Comment")->Foreground(), 255);
  CopySpecialCommentColours(assembly, pas);
  EXPECT_EQ(assembly.FindAttribute("Special Comment")->Foreground(), 4660);
  EXPECT_EQ(assembly.FindAttribute("Special Comment")->Background(), 65280);

  // The name fails the identifier check, so SchemeFile gives an empty path although a
  // quorDream.col exists, and loading reports false.
  s.Options.ColorScheme = "../quorDream";  // never a path
  EXPECT_EQ(s.SchemeFile(), "");
  EXPECT_FALSE(s.LoadColorSchemeInto({&pas}));
}

TEST(OptionsStoreTest, ListenersAndAutoCorrect) {
  TOptionsStore s;
  int told = 0;
  const int id = s.Subscribe([&] { ++told; });
  s.NotifyApplied();
  s.Unsubscribe(id);
  s.NotifyApplied();
  EXPECT_EQ(told, 1);
  const std::vector<std::pair<std::string, std::string>> pairs = {{"teh", "the"}, {"begn", "begin"}};
  // The lookup ignores case, but the replacement comes back as stored: "TEH" gives "the". Null
  // means no correction, hence the check before the dereference.
  ASSERT_NE(AutoCorrection(pairs, "TEH"), nullptr);
  EXPECT_EQ(*AutoCorrection(pairs, "TEH"), "the");
  EXPECT_EQ(AutoCorrection(pairs, "then"), nullptr);
  EXPECT_EQ(AutoCorrection(pairs, ""), nullptr);
}

TEST(OptionsStoreTest, SchemeHighlightersTakeEachSchemeWhole) {
  TempDir exe, user;
  exe.Write("quorDream.col", "[Comment]\nForeground=255\n[String]\nForeground=4660\nBackground=65280\n");
  exe.Write("other.col", "[Comment]\nForeground=16711680\n");
  TOptionsStore s;
  s.SetFolders(exe.Path(), user.Path());
  s.Load();
  TSchemeHighlighters set;
  ASSERT_TRUE(set.Load(s));
  for (const auto& h : set.All()) EXPECT_EQ(h->FindAttribute("Comment")->Foreground(), 255) << h->GetLanguageName();
  const TSynCustomHighlighter* assembly = nullptr;
  // A non-owning pointer into the set. It is read again after the next Load, so Load has to
  // recolour the same objects rather than create new ones.
  for (const auto& h : set.All())
    if (h->FindAttribute("Special Comment")) assembly = h.get();
  ASSERT_NE(assembly, nullptr);
  // No explicit copy here: Load itself carries the Pascal string colours over to the assembly
  // comment.
  EXPECT_EQ(assembly->FindAttribute("Special Comment")->Foreground(), 4660);
  EXPECT_EQ(assembly->FindAttribute("Special Comment")->Background(), 65280);
  TSynPasSyn page;
  // Like matches by kind of highlighter and returns the set's own object, not the page's.
  ASSERT_EQ(set.Like(page), &set.Pascal());
  // The next scheme names no strings: they lose the old scheme's colours.
  s.Options.ColorScheme = "other";
  ASSERT_TRUE(set.Load(s));
  EXPECT_EQ(set.Pascal().FindAttribute("Comment")->Foreground(), 16711680);
  EXPECT_EQ(set.Pascal().FindAttribute("String")->Foreground(), clNone);
  // The special comment follows the string colours, so it is cleared along with them.
  EXPECT_EQ(assembly->FindAttribute("Special Comment")->Foreground(), clNone);
  // No scheme file: the scanners' own attributes.
  s.Options.ColorScheme = "missing";
  // A false result still changes the set: the colour 16711680 from "other" is gone and the
  // built-in italic style is back.
  EXPECT_FALSE(set.Load(s));
  EXPECT_EQ(set.Pascal().FindAttribute("Comment")->Foreground(), clNone);
  EXPECT_EQ(set.Pascal().FindAttribute("Comment")->Style(), uint8_t(fsItalic));
}
