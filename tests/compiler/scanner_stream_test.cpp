// The compiler's token stream: the window of four tokens, what it drops, and the line and
// column counting behind the compiler's message positions.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "scanner_test_support.h"
#include "unPascalParser.h"

namespace {

using StreamTok = scannertest::Tok;

StreamTok Of(const TToken& t) { return {t.Kind, t.Text, t.Line, t.Column}; }

// Every token that becomes the current one, from the first after Prime up to the end.
std::vector<StreamTok> Consume(TPascalParser& p, const std::string& text) {
  p.SetText(text);
  p.Prime();
  std::vector<StreamTok> out;
  for (int guard = 0; p.CurToken->Kind != tokEnd && guard < 100000; ++guard) {
    out.push_back(Of(*p.CurToken));
    p.Advance();
  }
  return out;
}

std::vector<StreamTok> Consume(const std::string& text) {
  TPascalParser p;
  return Consume(p, text);
}

TEST(TokenStream, NewTokenAndLowerText) {
  TToken t;
  EXPECT_EQ(t.Text, "");
  EXPECT_EQ(t.Kind, tokUnknown);
  EXPECT_EQ(t.Line, 1);
  EXPECT_EQ(t.Column, 1);
  EXPECT_EQ(t.Position, 0);
  t.SetText("BeGin_X1\xC4");
  EXPECT_EQ(t.Text, "BeGin_X1\xC4");
  EXPECT_EQ(t.LowerText, "begin_x1\xC4");

  TPascalParser p;
  for (TToken* slot : {p.PrevToken.get(), p.CurToken.get(), p.NextToken.get(), p.NextToken2.get()}) {
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Kind, tokUnknown);
  }
  EXPECT_EQ(p.LineCounter(), 1);
  EXPECT_EQ(p.ColumnCounter(), 1);
}

TEST(TokenStream, ColumnsAndLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<StreamTok> expected;
  };
  const Case cases[] = {
      {"TwoBlanks", "a :=  b",
       {{tokIdentifier, "a", 1, 1}, {tokSymbol, ":=", 1, 3}, {tokIdentifier, "b", 1, 7}}},
      // A lone TAB moves the column by 9; inside a run of blanks it counts as one.
      {"LoneTab", "\ta\tb \tc",
       {{tokIdentifier, "a", 1, 10}, {tokIdentifier, "b", 1, 20}, {tokIdentifier, "c", 1, 23}}},
      // CR LF, a lone CR and a lone LF each end a line, as in the editor; LF CR is two.
      {"LineEnds", "a\r\nb\rc\nd\n\ne\n\rf // g\rh 'i\rj",
       {{tokIdentifier, "a", 1, 1}, {tokIdentifier, "b", 2, 1}, {tokIdentifier, "c", 3, 1},
        {tokIdentifier, "d", 4, 1}, {tokIdentifier, "e", 6, 1}, {tokIdentifier, "f", 8, 1},
        {tokIdentifier, "h", 9, 1}, {tokString, "'i", 9, 3}, {tokIdentifier, "j", 10, 1}}},
      // Comments after the first window count their length and their line breaks.
      {"CommentsSkipped", "a b c { x } d // y\n(* z\n w *) e",
       {{tokIdentifier, "a", 1, 1}, {tokIdentifier, "b", 1, 3}, {tokIdentifier, "c", 1, 5},
        {tokIdentifier, "d", 1, 13}, {tokIdentifier, "e", 3, 7}}},
      {"AsmBlock", "asm ldi r16, 5\nend;",
       {{tokKeyword, "asm", 1, 1}, {tokAsm, "ldi", 1, 5}, {tokAsm, "r16", 1, 9},
        {tokAsm, ",", 1, 12}, {tokAsm, "5", 1, 14}, {tokKeyword, "end", 2, 1},
        {tokSymbol, ";", 2, 4}}},
      {"LiteralsAndLabel", "x := %101 + $F + 0x1F + #13 + 'a''b' + 1.5e3;\ndone:\nend.",
       {{tokIdentifier, "x", 1, 1}, {tokSymbol, ":=", 1, 3}, {tokBinary, "%101", 1, 6},
        {tokSymbol, "+", 1, 11}, {tokHex, "$F", 1, 13}, {tokSymbol, "+", 1, 16},
        {tokHex, "0x1F", 1, 18}, {tokSymbol, "+", 1, 23}, {tokChar, "#13", 1, 25},
        {tokSymbol, "+", 1, 29}, {tokString, "'a''b'", 1, 31}, {tokSymbol, "+", 1, 38},
        {tokFloat, "1.5e3", 1, 40}, {tokSymbol, ";", 1, 45}, {tokLabel, "done:", 2, 1},
        {tokKeyword, "end", 3, 1}, {tokSymbol, ".", 3, 4}}},
      // An embedded NUL is a token of its own; the text after it is not lost.
      {"EmbeddedNul", std::string("a\0b; c", 6),
       {{tokIdentifier, "a", 1, 1}, {tokUnknown, std::string(1, '\0'), 1, 2},
        {tokIdentifier, "b", 1, 3}, {tokSymbol, ";", 1, 4}, {tokIdentifier, "c", 1, 6}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Consume(c.text), c.expected) << c.name;
}

TEST(TokenStream, PrimeKeepsLeadingCommentsAdvanceDropsThem) {
  TPascalParser p;
  p.SetText("{ header }\n// more\nprogram p; { c } (* d *) begin");
  auto oldCur = p.CurToken.get();
  p.Prime();
  EXPECT_EQ(p.PrevToken.get(), oldCur);
  EXPECT_EQ(Of(*p.CurToken), (StreamTok{tokComment, "{ header }", 1, 1}));
  EXPECT_EQ(Of(*p.NextToken), (StreamTok{tokComment, "// more", 2, 1}));
  EXPECT_EQ(Of(*p.NextToken2), (StreamTok{tokKeyword, "program", 3, 1}));
  p.Advance();
  EXPECT_EQ(Of(*p.PrevToken), (StreamTok{tokComment, "{ header }", 1, 1}));
  EXPECT_EQ(Of(*p.CurToken), (StreamTok{tokComment, "// more", 2, 1}));
  EXPECT_EQ(Of(*p.NextToken), (StreamTok{tokKeyword, "program", 3, 1}));
  EXPECT_EQ(Of(*p.NextToken2), (StreamTok{tokIdentifier, "p", 3, 9}));
  p.Advance();
  p.Advance();
  EXPECT_EQ(Of(*p.CurToken), (StreamTok{tokIdentifier, "p", 3, 9}));
  EXPECT_EQ(Of(*p.NextToken), (StreamTok{tokSymbol, ";", 3, 10}));
  EXPECT_EQ(Of(*p.NextToken2), (StreamTok{tokKeyword, "begin", 3, 26}));
  EXPECT_EQ(p.NextToken2->Position, 44);
  EXPECT_EQ(p.NextToken2->LowerText, "begin");
}

TEST(TokenStream, DirectivesLeaveTheWindow) {
  TPascalParser p;
  std::vector<std::string> seen;
  p.onDirective = [&](const std::string& d) { seen.push_back(d); };
  EXPECT_EQ(Consume(p, "a {$R-} b {$X} {$Y}\nc {$END}"),
            (std::vector<StreamTok>{{tokIdentifier, "a", 1, 1},
                                    {tokIdentifier, "b", 1, 9},
                                    {tokIdentifier, "c", 2, 1}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"{$r-}", "{$x}", "{$y}", "{$end}"}));

  // At the start of a source too: the compiler's header meets "program", not "{$R+}".
  seen.clear();
  p.SetText("{$R+}{$A} {$B}\n{ note }\n{$C}program p;");
  p.Prime();
  EXPECT_EQ(Of(*p.CurToken), (StreamTok{tokComment, "{ note }", 2, 1}));
  EXPECT_EQ(Of(*p.NextToken), (StreamTok{tokKeyword, "program", 3, 5}));
  EXPECT_EQ(Of(*p.NextToken2), (StreamTok{tokIdentifier, "p", 3, 13}));
  EXPECT_EQ(seen, (std::vector<std::string>{"{$r+}", "{$a}", "{$b}", "{$c}"}));

  // Without a handler directives are dropped all the same.
  EXPECT_EQ(Consume("{$R+}\nprogram {$R-} p"),
            (std::vector<StreamTok>{{tokKeyword, "program", 2, 1}, {tokIdentifier, "p", 2, 15}}));
  // Inside an asm block a directive is assembler text and stays.
  EXPECT_EQ(Consume("asm {$R-} end"),
            (std::vector<StreamTok>{{tokKeyword, "asm", 1, 1},
                                    {tokAsm, "{$R-}", 1, 5},
                                    {tokKeyword, "end", 1, 11}}));
}

TEST(TokenStream, EndOfTextRepeats) {
  for (const std::string text : {"", "  \n ", "x", "{ only a comment"}) {
    TPascalParser p;
    p.SetText(text);
    p.Prime();
    for (int i = 0; i < 6; ++i) p.Advance();
    for (TToken* t : {p.CurToken.get(), p.NextToken.get(), p.NextToken2.get()}) {
      EXPECT_EQ(t->Kind, tokEnd) << text;
      EXPECT_EQ(t->Text, "") << text;
      EXPECT_EQ(t->Position, static_cast<int>(text.size())) << text;
    }
  }
}

TEST(TokenStream, PrimeAgainStartsCountingAfresh) {
  TPascalParser p;
  EXPECT_EQ(Consume(p, "a\nb"),
            (std::vector<StreamTok>{{tokIdentifier, "a", 1, 1}, {tokIdentifier, "b", 2, 1}}));
  EXPECT_EQ(Consume(p, "\n\n  c"), (std::vector<StreamTok>{{tokIdentifier, "c", 3, 3}}));
}

// On a source without TABs the stream's lines, columns and offsets are those the editor
// shows, whatever its line ends (CR LF, LF, CR, or all three in turn), and it holds exactly
// the scanner's tokens minus spaces, comments and directives.
TEST(TokenStream, AgreesWithTheEditorOnFixture) {
  std::string lf = scannertest::ReadFixture("scanner/blink.apas");
  ASSERT_FALSE(lf.empty());
  std::string cr = lf, mixed;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  const char* const ends[] = {"\r", "\n", "\r\n"};
  int lines = 0;
  for (char c : lf) mixed += c == '\n' ? ends[lines++ % 3] : std::string(1, c);
  for (const std::string& text : {lf, scannertest::WithCrLf(lf), cr, mixed}) {
    std::vector<int> allOffsets;
    std::vector<StreamTok> all = scannertest::Scan(text, false, &allOffsets);
    std::vector<StreamTok> editor;
    std::vector<int> editorPos;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].kind == tokComment || all[i].kind == tokDirective) continue;
      editor.push_back(all[i]);
      editorPos.push_back(allOffsets[i]);
    }

    TPascalParser p;
    p.SetText(text);
    p.Prime();
    std::vector<StreamTok> stream;
    std::vector<int> streamPos;
    for (; p.CurToken->Kind != tokEnd; p.Advance()) {
      if (p.CurToken->Kind == tokComment) continue;  // the first window keeps comments
      stream.push_back(Of(*p.CurToken));
      streamPos.push_back(p.CurToken->Position);
    }
    EXPECT_EQ(stream, editor);
    EXPECT_EQ(streamPos, editorPos);
    EXPECT_GT(stream.size(), 50u);
  }
}

}  // namespace
