/*
 * Cuts Pascal source into tokens and gives them kinds and colour attributes. Next first lets an
 * open comment continue, as told by fRange, and otherwise looks up the first character in a table
 * of 256 rules. The rule consumes the token by moving fRun, sets fTokenID and, for comments,
 * "asm", "end", "property", "exports" and ";", may change fRange. That range then decides which
 * words are reserved and whether GetTokenID reports assembler text. Reserved words are found
 * without regard to case through buckets keyed by the sum of their letters.
 */
#include "SynHighlighterPas.h"

#include <array>
#include <vector>

namespace {

// How a token starts, selected by its first character.
enum class Rule : std::uint8_t {
  LineFeed,
  CarriageReturn,
  Space,
  Ident,
  Number,
  Dollar,
  Percent,
  Hash,
  Quote,
  BraceOpen,
  RoundOpen,
  Slash,
  ColonOrGreater,
  Less,
  Dot,
  At,
  SemiColon,
  Unknown,
  Symbol,
};

// Runs at compile time. With one entry for each value of an unsigned char, a lookup needs no
// bounds check; characters without a rule of their own are symbols.
constexpr std::array<Rule, 256> MakeRuleTable() {
  std::array<Rule, 256> t{};
  for (int c = 0; c < 256; ++c) {
    Rule r = Rule::Symbol;
    // The line breaks come first because they also lie in the range 1 to 32, which would turn them
    // into ordinary space.
    if (c == '\n') r = Rule::LineFeed;
    else if (c == '\r') r = Rule::CarriageReturn;
    else if (c >= 1 && c <= 32) r = Rule::Space;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') r = Rule::Ident;
    else if (c >= '0' && c <= '9') r = Rule::Number;
    else if (c == '$') r = Rule::Dollar;
    else if (c == '%') r = Rule::Percent;
    else if (c == '#') r = Rule::Hash;
    else if (c == '\'') r = Rule::Quote;
    else if (c == '{') r = Rule::BraceOpen;
    else if (c == '(') r = Rule::RoundOpen;
    else if (c == '/') r = Rule::Slash;
    else if (c == ':' || c == '>') r = Rule::ColonOrGreater;
    else if (c == '<') r = Rule::Less;
    else if (c == '.') r = Rule::Dot;
    else if (c == '@') r = Rule::At;
    else if (c == ';') r = Rule::SemiColon;
    // NUL is an ordinary character here: the text ends at its length, and a NUL inside it
    // must not hide what follows.
    else if (c == 0 || c == '|' || c >= 127) r = Rule::Unknown;
    t[static_cast<size_t>(c)] = r;
  }
  return t;
}

constexpr std::array<Rule, 256> kRules = MakeRuleTable();

using synscan::IsDigit;
using synscan::IsHexDigit;
using synscan::IsLetter;
using synscan::IsWordChar;
using synscan::Lower;
constexpr bool IsBinaryDigit(char c) { return c == '0' || c == '1'; }
// Accepts "$" for codes such as "#$0D". "#" itself is not accepted, so "#13#10" gives two tokens.
constexpr bool IsCharCodeChar(char c) { return c == '$' || IsHexDigit(c); }
// "A" and "a" count 1, up to "Z" and "z" 26.
constexpr int LetterValue(char c) { return Lower(c) - 'a' + 1; }

// Where a reserved word counts.
enum class Clause : std::uint8_t { Everywhere, Property, PropertyOrExports, Exports };

// A word with the clause in which it is reserved; outside that clause it is an identifier.
struct ReservedWord {
  std::string_view text;
  Clause clause;
};

// Order and letter case do not matter here, since the words are grouped by letter sum and compared
// ignoring case. A new word must consist of letters only and its sum must stay below kWordBuckets,
// because the sum is used as an index without a check. "Stringresource" already reaches 191.
constexpr ReservedWord kReservedWords[] = {
    {"Absolute", Clause::Everywhere},      {"Abstract", Clause::Everywhere},
    {"And", Clause::Everywhere},           {"Array", Clause::Everywhere},
    {"As", Clause::Everywhere},            {"Asm", Clause::Everywhere},
    {"Assembler", Clause::Everywhere},     {"Automated", Clause::Everywhere},
    {"Begin", Clause::Everywhere},         {"Case", Clause::Everywhere},
    {"Cdecl", Clause::Everywhere},         {"Class", Clause::Everywhere},
    {"Const", Clause::Everywhere},         {"Constructor", Clause::Everywhere},
    {"contains", Clause::Everywhere},      {"Default", Clause::Everywhere},
    {"deprecated", Clause::Everywhere},    {"Destructor", Clause::Everywhere},
    {"Dispid", Clause::Everywhere},        {"Dispinterface", Clause::Everywhere},
    {"Div", Clause::Everywhere},           {"Do", Clause::Everywhere},
    {"Downto", Clause::Everywhere},        {"Dynamic", Clause::Everywhere},
    {"Else", Clause::Everywhere},          {"End", Clause::Everywhere},
    {"Except", Clause::Everywhere},        {"Export", Clause::Everywhere},
    {"Exports", Clause::Everywhere},       {"External", Clause::Everywhere},
    {"Far", Clause::Everywhere},           {"File", Clause::Everywhere},
    {"Finalization", Clause::Everywhere},  {"Finally", Clause::Everywhere},
    {"For", Clause::Everywhere},           {"Forward", Clause::Everywhere},
    {"Function", Clause::Everywhere},      {"Goto", Clause::Everywhere},
    {"If", Clause::Everywhere},            {"Implementation", Clause::Everywhere},
    {"In", Clause::Everywhere},            {"Inherited", Clause::Everywhere},
    {"Initialization", Clause::Everywhere},{"Inline", Clause::Everywhere},
    {"Interface", Clause::Everywhere},     {"Is", Clause::Everywhere},
    {"Label", Clause::Everywhere},         {"Library", Clause::Everywhere},
    {"Message", Clause::Everywhere},       {"Mod", Clause::Everywhere},
    {"Near", Clause::Everywhere},          {"Nil", Clause::Everywhere},
    {"Not", Clause::Everywhere},           {"Object", Clause::Everywhere},
    {"Of", Clause::Everywhere},            {"on", Clause::Everywhere},
    {"Or", Clause::Everywhere},            {"org", Clause::Everywhere},
    {"Out", Clause::Everywhere},           {"overload", Clause::Everywhere},
    {"Override", Clause::Everywhere},      {"package", Clause::Everywhere},
    {"Packed", Clause::Everywhere},        {"Pascal", Clause::Everywhere},
    {"platform", Clause::Everywhere},      {"Private", Clause::Everywhere},
    {"Procedure", Clause::Everywhere},     {"Program", Clause::Everywhere},
    {"Property", Clause::Everywhere},      {"Protected", Clause::Everywhere},
    {"Public", Clause::Everywhere},        {"Published", Clause::Everywhere},
    {"Raise", Clause::Everywhere},         {"Record", Clause::Everywhere},
    {"Register", Clause::Everywhere},      {"Reintroduce", Clause::Everywhere},
    {"Repeat", Clause::Everywhere},        {"requires", Clause::Everywhere},
    {"Resourcestring", Clause::Everywhere},{"Safecall", Clause::Everywhere},
    {"Set", Clause::Everywhere},           {"Shl", Clause::Everywhere},
    {"Shr", Clause::Everywhere},           {"Stdcall", Clause::Everywhere},
    {"String", Clause::Everywhere},        {"Stringresource", Clause::Everywhere},
    {"Then", Clause::Everywhere},          {"Threadvar", Clause::Everywhere},
    {"To", Clause::Everywhere},            {"Try", Clause::Everywhere},
    {"Type", Clause::Everywhere},          {"Unit", Clause::Everywhere},
    {"Until", Clause::Everywhere},         {"Uses", Clause::Everywhere},
    {"Var", Clause::Everywhere},           {"Virtual", Clause::Everywhere},
    {"Volatile", Clause::Everywhere},      {"While", Clause::Everywhere},
    {"With", Clause::Everywhere},          {"Xor", Clause::Everywhere},
    // Words of a property or exports clause; identifiers elsewhere.
    {"Read", Clause::Property},            {"Write", Clause::Property},
    {"Stored", Clause::Property},          {"Nodefault", Clause::Property},
    {"Readonly", Clause::Property},        {"Writeonly", Clause::Property},
    {"Implements", Clause::Property},      {"Index", Clause::PropertyOrExports},
    {"name", Clause::Exports},
};

// Reserved words grouped by the sum of their letter values; no reserved word reaches 192.
constexpr int kWordBuckets = 192;

// The buckets hold pointers into kReservedWords, which lives as long as the program. Words with
// equal sums share a bucket: "Resourcestring" and "Stringresource" both land in 191.
struct WordTable {
  std::array<std::vector<const ReservedWord*>, kWordBuckets> buckets;
  WordTable() {
    for (const ReservedWord& w : kReservedWords) {
      int sum = 0;
      for (char c : w.text) sum += LetterValue(c);
      buckets[static_cast<size_t>(sum)].push_back(&w);
    }
  }
};

// The table is built on the first call and then shared; the language makes that first construction
// happen once even with several threads.
const WordTable& Words() {
  static const WordTable table;
  return table;
}

// Tells whether a word of this clause is reserved in the current range. "index" counts after
// "property" and after "exports", "name" only after "exports".
bool ClauseCounts(Clause clause, std::uint8_t range) {
  switch (clause) {
    case Clause::Everywhere: return true;
    case Clause::Property: return range == rgProperty;
    case Clause::PropertyOrExports: return range == rgProperty || range == rgExports;
    case Clause::Exports: return range == rgExports;
  }
  return false;
}

// The lengths are compared first, which also keeps the index valid for both texts.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

TSynPasSyn::TSynPasSyn() {
  fAsmAttri = AddAttribute("Assembler");
  fCommentAttri = AddAttribute("Comment", fsItalic);
  fDirectiveAttri = AddAttribute("Preprocessor", fsItalic);
  fIdentifierAttri = AddAttribute("Identifier");
  fKeyAttri = AddAttribute("Reserved Word", fsBold);
  fNumberAttri = AddAttribute("Number");
  fFloatAttri = AddAttribute("Float");
  fHexAttri = AddAttribute("Hexadecimal");
  fBinaryAttri = AddAttribute("Binary");
  fSpaceAttri = AddAttribute("Space");
  fStringAttri = AddAttribute("String");
  fCharAttri = AddAttribute("Character");
  fSymbolAttri = AddAttribute("Symbol");
  fLabelAttri = AddAttribute("Label");
  fDefaultFilter = "Pascal Files (*.apas;*.pas;*.inc)|*.apas;*.pas;*.inc";
}

// Adds up the letters and compares only with the words of that bucket: "end" gives 5 + 14 + 4 =
// 23, which it shares with "In". The range matters as well, so "read" is reserved inside a
// property and an identifier elsewhere. An empty word meets the empty bucket 0 and is not
// reserved.
bool TSynPasSyn::IsReservedWord(std::string_view word, std::uint8_t range) {
  int sum = 0;
  for (char c : word) {
    // No reserved word holds a digit or "_".
    if (!IsLetter(c)) return false;
    sum += LetterValue(c);
    // Keeps the index inside the table and gives up early on long identifiers.
    if (sum >= kWordBuckets) return false;
  }
  for (const ReservedWord* w : Words().buckets[static_cast<size_t>(sum)])
    if (SameWord(w->text, word) && ClauseCounts(w->clause, range)) return true;
  return false;
}

// `from` is taken over even if nothing matches, so a caller can pass fRun + 1 to step over a
// prefix: a lone "$" still becomes a token of one character.
void TSynPasSyn::SkipWhile(std::size_t from, bool (*pred)(char)) {
  fRun = from;
  while (!AtEnd(fRun) && pred(fLine[fRun])) ++fRun;
}

// Shared by Next and both comment rules. Line breaks inside a comment thus come out as space
// tokens while fRange keeps the comment open.
void TSynPasSyn::LineBreakOrEnd() {
  if (AtEnd(fRun)) {
    fTokenID = tokEnd;
    return;
  }
  fTokenID = tokSpace;
  fRun = synscan::LineBreak(fLine, fRun);
}

// Scans one line of a brace comment, from its "{" or from the start of a later line. Without a "}"
// the range stays, and the next call comes straight back here.
void TSynPasSyn::BraceCommentRule() {
  if (AtLineEnd(fRun)) {
    LineBreakOrEnd();
    return;
  }
  // Only the opening "{$" makes a directive; the later lines of a comment that spans
  // several lines are comment text whatever their second character is.
  fTokenID = (fLine[fRun] == '{' && At(fRun + 1) == '$') ? tokDirective : tokComment;
  while (!AtLineEnd(fRun)) {
    if (fLine[fRun++] == '}') {
      // The range remembers whether the comment began in assembler text, so that the scan can
      // return there.
      fRange = (fRange == rgBraceAsm) ? rgAsm : rgNormal;
      return;
    }
  }
}

// The counterpart for "(*" comments. Next has already skipped the opener when it calls this for a
// new comment, so the search starts in the comment text.
void TSynPasSyn::ParenCommentRule() {
  if (AtLineEnd(fRun)) {
    LineBreakOrEnd();
    return;
  }
  fTokenID = tokComment;
  while (!AtLineEnd(fRun)) {
    if (fLine[fRun] == '*' && At(fRun + 1) == ')') {
      fRun += 2;
      fRange = (fRange == rgParenAsm) ? rgAsm : rgNormal;
      return;
    }
    ++fRun;
  }
}

void TSynPasSyn::IdentRule() {
  SkipWhile(fRun, IsWordChar);
  std::string_view word = std::string_view(fLine).substr(fTokenPos, fRun - fTokenPos);
  if (IsReservedWord(word, fRange)) {
    fTokenID = tokKeyword;
    // The range switches at once, so the flag is needed to let "asm" itself show as a keyword.
    if (SameWord(word, "asm")) {
      fRange = rgAsm;
      fAsmStart = true;
    } else if (SameWord(word, "end")) {
      // Leaving the assembler range here, before GetTokenID looks at it, is what shows the closing
      // "end" as a keyword.
      fRange = rgNormal;
    } else if (SameWord(word, "property")) {
      fRange = rgProperty;
    } else if (SameWord(word, "exports")) {
      fRange = rgExports;
    }
  } else {
    fTokenID = tokIdentifier;
  }
  // A colon makes a label only as the last character of its line or of the text: "loop:" is one
  // token with its colon, while "i: byte" gives the identifier "i" and a symbol. This replaces the
  // kind found above, for reserved words too.
  if (At(fRun) == ':' && !AtEnd(fRun) && AtLineEnd(fRun + 1)) {
    ++fRun;
    fTokenID = tokLabel;
  }
}

// The caller has seen a digit, so the first character is taken unchecked and fRun - 1 is valid in
// the loop.
void TSynPasSyn::NumberRule() {
  fTokenID = tokNumber;
  ++fRun;
  while (!AtEnd(fRun)) {
    char c = fLine[fRun];
    char prev = fLine[fRun - 1];
    // Nothing to decide for a digit; the step at the end of the loop takes it.
    if (IsDigit(c)) {
    } else if (c == 'E' || c == 'e') {
      fTokenID = tokFloat;
    } else if (c == '+' || c == '-') {
      // A sign belongs to the number only directly after the exponent letter: "1e-5" is one token,
      // but "1+2" stops before the "+".
      if (fTokenID != tokFloat || (prev != 'E' && prev != 'e')) return;
    } else if (c == '.') {
      if (At(fRun + 1) == '.') return;  // 1..5: a range, not a real
      fTokenID = tokFloat;
    } else if (c == 'X' || c == 'x') {
      // Accepts "0x20" as hexadecimal next to the Pascal form "$20". After another digit the "x"
      // ends the number.
      if (prev != '0') return;
      fTokenID = tokHex;
      SkipWhile(fRun + 1, IsHexDigit);
      return;
    } else {
      return;
    }
    ++fRun;
  }
}

// The string ends at its closing quote or, without one, at the line end; fRange is not touched, so
// the next line starts afresh.
void TSynPasSyn::StringRule() {
  fTokenID = tokString;
  ++fRun;
  while (!AtLineEnd(fRun)) {
    if (fLine[fRun] == '\'') {
      if (At(fRun + 1) != '\'') {
        ++fRun;
        return;
      }
      // Together with the step below this passes both quotes, so 'It''s' is a single token of
      // seven characters.
      ++fRun;  // a doubled quote stays in the string
    }
    ++fRun;
  }
}

void TSynPasSyn::SpaceRule() {
  fTokenID = tokSpace;
  fRun = synscan::SpaceRun(fLine, fRun);
}

void TSynPasSyn::Next() {
  fAsmStart = false;
  fTokenPos = fRun;
  // An open comment goes before everything else, including the end test: the comment rules find
  // the end of the text themselves.
  switch (fRange) {
    case rgParen:
    case rgParenAsm:
      ParenCommentRule();
      return;
    case rgBrace:
    case rgBraceAsm:
      BraceCommentRule();
      return;
    default:
      break;
  }
  if (AtEnd(fRun)) {
    fTokenID = tokEnd;  // the position stays, so every later call gives the end again
    return;
  }
  const char c = fLine[fRun];
  const char next = At(fRun + 1);
  auto symbol = [&](int length) {
    fTokenID = tokSymbol;
    fRun += static_cast<size_t>(length);
  };
  // The cast is needed because char may be signed; a character from 128 up would otherwise give a
  // negative index.
  switch (kRules[static_cast<unsigned char>(c)]) {
    case Rule::LineFeed:
    case Rule::CarriageReturn:
      LineBreakOrEnd();
      break;
    case Rule::Space:
      SpaceRule();
      break;
    case Rule::Ident:
      IdentRule();
      break;
    case Rule::Number:
      NumberRule();
      break;
    case Rule::Dollar:
      fTokenID = tokHex;
      SkipWhile(fRun + 1, IsHexDigit);
      break;
    case Rule::Percent:
      fTokenID = tokBinary;
      SkipWhile(fRun + 1, IsBinaryDigit);
      break;
    case Rule::Hash:
      fTokenID = tokChar;
      SkipWhile(fRun + 1, IsCharCodeChar);
      break;
    case Rule::Quote:
      StringRule();
      break;
    case Rule::BraceOpen:
      // Must be set before the rule runs, which reads the range at "}" to know where to go back
      // to.
      fRange = (fRange == rgAsm) ? rgBraceAsm : rgBrace;
      BraceCommentRule();
      break;
    case Rule::RoundOpen:
      if (next == '*') {
        fRange = (fRange == rgAsm) ? rgParenAsm : rgParen;
        fTokenID = tokComment;
        // Both characters are skipped before the search, so the star of "(*)" cannot close the
        // comment it opened.
        fRun += 2;
        // If the line ends right after "(*", the token is complete. Calling the rule then would
        // take the line break and turn the comment token into space.
        if (!AtLineEnd(fRun)) ParenCommentRule();
      } else if (next == '.') {
        // "(." is the two-character spelling of "["; its partner ".)" is handled under Rule::Dot.
        symbol(2);
      } else {
        symbol(1);
      }
      break;
    case Rule::Slash:
      if (next == '/') {
        fTokenID = tokComment;
        fRun = synscan::ToLineEnd(fLine, fRun);
      } else {
        symbol(1);
      }
      break;
    case Rule::ColonOrGreater:
      symbol(next == '=' ? 2 : 1);
      break;
    case Rule::Less:
      symbol(next == '=' || next == '>' ? 2 : 1);
      break;
    case Rule::Dot:
      symbol(next == ')' || next == '.' ? 2 : 1);
      break;
    case Rule::At:
      symbol(next == '@' ? 2 : 1);
      break;
    case Rule::SemiColon:
      symbol(1);
      // The semicolon closes the clause, and words like "read" or "name" are identifiers again.
      if (fRange == rgProperty || fRange == rgExports) fRange = rgNormal;
      break;
    case Rule::Unknown:
      // Single-byte text: no character starts a two-byte sequence.
      fTokenID = tokUnknown;
      ++fRun;
      break;
    case Rule::Symbol:
      symbol(1);
      break;
  }
}

// Looks at the range left after the token. Comments, spaces and the end keep their own kind inside
// assembler text, and so does the "asm" that opened it, thanks to fAsmStart.
TPasTokenKind TSynPasSyn::GetTokenID() const {
  if (fRange == rgAsm && !fAsmStart && fTokenID != tokComment && fTokenID != tokEnd &&
      fTokenID != tokSpace)
    return tokAsm;
  return fTokenID;
}

TSynHighlighterAttributes* TSynPasSyn::GetTokenAttribute() const {
  switch (GetTokenID()) {
    case tokAsm: return fAsmAttri;
    case tokComment: return fCommentAttri;
    case tokIdentifier: return fIdentifierAttri;
    case tokKeyword: return fKeyAttri;
    case tokEnd: return nullptr;
    case tokNumber: return fNumberAttri;
    case tokSpace: return fSpaceAttri;
    case tokString: return fStringAttri;
    case tokSymbol: return fSymbolAttri;
    // Unknown characters have no attribute of their own and share the one for symbols.
    case tokUnknown: return fSymbolAttri;
    case tokFloat: return fFloatAttri;
    case tokHex: return fHexAttri;
    case tokBinary: return fBinaryAttri;
    case tokDirective: return fDirectiveAttri;
    case tokChar: return fCharAttri;
    case tokLabel: return fLabelAttri;
  }
  return nullptr;
}

// The list is positional: the null keeps place 6 empty so that the label attribute stays at place
// 7.
TSynHighlighterAttributes* TSynPasSyn::GetDefaultAttribute(int index) const {
  return synscan::DefaultAttributeOf(index, {fCommentAttri, fIdentifierAttri, fKeyAttri, fStringAttri, fSpaceAttri,
                                             fSymbolAttri, nullptr, fLabelAttri});
}

std::string TSynPasSyn::GetLanguageName() const { return "ObjectPascal"; }

// One text with several lines, chosen so that many rules get used: a directive, a float, binary
// and both hexadecimal forms, an assembler block, a doubled quote and character codes.
std::string TSynPasSyn::GetSampleSource() const {
  return "{ Syntax highlighting }\r\n"
         "{$R+}\r\n"
         "procedure Blink(count: byte);\r\n"
         "var\r\n"
         "  i: byte;\r\n"
         "  f: real;\r\n"
         "begin\r\n"
         "  f := 1.5e3; // line comment\r\n"
         "  for i := 1 to count do\r\n"
         "    PORTB := PORTB xor %00000001 or $10 or 0x20;\r\n"
         "  asm\r\n"
         "    ldi r16, 5\r\n"
         "  end;\r\n"
         "  s := 'It''s done' + #13#10;\r\n"
         "end;\r\n";
}

// Adds the user settings flag to whatever the base class reports, so base capabilities are kept.
std::uint32_t TSynPasSyn::GetCapabilities() const {
  return TSynCustomHighlighter::GetCapabilities() | hcUserSettings;
}
