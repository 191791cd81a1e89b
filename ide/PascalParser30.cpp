/*
 * Parses Pascal source by recursive descent and builds what the editor shows of it: routines with
 * their parameters and local names, pairs of opening and closing words, and syntax errors. The
 * Scanner delivers symbols; la_ is the next one and t_ the one last taken. Each production looks
 * at la_, takes symbols through Get, Accept or Expect, and leaves la_ on the first symbol it does
 * not own. Declarations file their names under owner_, or under curType_ inside a type
 * declaration, and gather the wording of a type in pieces_. Parse resets all of this before each
 * run.
 */
#include "ReadFile.h"
#include "PascalParser30.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using P = TPascalParser30;

// Indexed by symbol number, so the order must match the parser's symbol constants. The keyword
// search and the error texts both read it; the keywords have to stay in upper case to be found.
constexpr std::string_view kSymbolNames[] = {
    "EOF", "identifier", "hexnumber", "binnumber", "integer", "real", "sstring", "USES", ";",
    ".", "PROGRAM", "UNIT", "(", ")", "IMPLEMENTATION", "LABEL", ",", "CONST", ":", "=", "^",
    "+", "-", "TYPE", "PACKED", "..", "ARRAY", "[", "]", "OF", "STRING", "RECORD", "END",
    "SET", "FILE", "CASE", "VAR", "ABSOLUTE", "VOLATILE", "REGISTER", "ORG", "PROCEDURE",
    "FUNCTION", "FORWARD", "BEGIN", ":=", "GOTO", "WHILE", "DO", "REPEAT", "UNTIL", "IF",
    "THEN", "ELSE", "FOR", "TO", "DOWNTO", "WITH", "ASM", "<", ">", "<=", ">=", "<>", "IN",
    "OR", "XOR", "*", "/", "DIV", "MOD", "AND", "SHL", "SHR", "NOT", "@", "NIL", "???"};
static_assert(std::size(kSymbolNames) == P::sNoSym + 1);

// Entry i names the production of error 78 + i, for instance SynErr(80) for Factor. "Constant"
// stands twice because a bad symbol after a sign (95) and a bad first symbol (96) have numbers of
// their own.
constexpr std::string_view kProductions[] = {
    "UnsignedLiteral", "MulOp",         "Factor",     "AddOp",          "RelOp",
    "SimpleExpression", "CaseLabel",    "ForStatement", "AssignmentOrCall", "ParamType",
    "FormalSection",   "Body",          "IndexList",  "StringType",     "StructType",
    "Type",            "UnsignedNumber", "Constant",  "Constant",       "SimpleType",
    "ConstDef",        "UnsignedInt",   "ProcDeclarations", "NameSection"};
static_assert(std::size(kProductions) == 101 - 78 + 1);

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

int KeywordSymbol(const std::string& word) {
  std::string up(word.size(), ' ');
  std::transform(word.begin(), word.end(), up.begin(), Upper);
  // The search starts at sUSES because the entries before it name kinds of symbols, not keywords.
  // From 0, a program's own word "EOF" would match the first entry and end the parse.
  for (int s = P::sUSES; s < P::sNoSym; ++s) {
    const std::string_view n = kSymbolNames[s];
    if (IsLetter(n[0]) && n == up) return s;
  }
  return P::sIdent;
}

}  // namespace

// Splits the text into symbols, counting lines and the scanner's columns.
class TPascalParser30::Scanner {
 public:
  // Works on its own copy of the text. The set of end bytes needs its explicit length 2, since it
  // begins with a NUL that would otherwise end it at once.
  explicit Scanner(const std::string& text) : s_(text) {
    // The text ends at a NUL or Ctrl-Z byte.
    const std::size_t stop = s_.find_first_of(std::string_view("\0\x1a", 2));
    if (stop != std::string::npos) s_.resize(stop);
  }

  Symbol Next() {
    SkipBlanksAndComments();
    Symbol sym;
    // Line, column and offset are noted after the blanks and before Scan moves on, so they point
    // at the symbol's first character.
    sym.line = line_;
    sym.col = static_cast<int>(pos_) - lineStart_;
    sym.offset = static_cast<int>(pos_);
    const std::size_t start = pos_;
    sym.kind = Scan();
    sym.text = s_.substr(start, pos_ - start);
    return sym;
  }

 private:
  // Reads as NUL past the end, so looking ahead needs no bounds check. The constructor cut the
  // text at the first NUL, so a NUL from here can only mean the end.
  char At(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool End() const { return pos_ >= s_.size(); }

  // Moves over one character, counting lines: a CR starts a line, and so does a LF that does
  // not follow a CR. A symbol's column counts from the character that ended the line before.
  void Advance() {
    const char c = s_[pos_];
    if (c == '\r' || (c == '\n' && (pos_ == 0 || s_[pos_ - 1] != '\r'))) {
      ++line_;
      lineStart_ = static_cast<int>(pos_);
    }
    ++pos_;
  }

  // Loops because blanks and comments can follow one another in any number. Comments do not nest,
  // and one that is never closed runs to the end of the text without an error of its own.
  void SkipBlanksAndComments() {
    for (;;) {
      while (!End() && (s_[pos_] == ' ' || (s_[pos_] >= 9 && s_[pos_] <= 13))) Advance();
      if (End()) return;
      const char c = s_[pos_];
      if (c == '/' && At(pos_ + 1) == '/') {
        while (!End() && s_[pos_] != '\r' && s_[pos_] != '\n') Advance();
      } else if (c == '{') {
        while (!End() && s_[pos_] != '}') Advance();
        if (!End()) Advance();
      } else if (c == '(' && At(pos_ + 1) == '*') {
        // Both characters are passed before the search for the end, or the star in "(*)" would
        // count as the closing one.
        Advance();
        Advance();
        while (!End() && !(s_[pos_] == '*' && At(pos_ + 1) == ')')) Advance();
        if (!End()) {
          Advance();
          Advance();
        }
      } else {
        return;
      }
    }
  }

  void Digits(bool (*pred)(char)) {
    while (!End() && pred(s_[pos_])) Advance();
  }

  // An exponent at pos_ ("E", sign, digits); false (with the letters taken) when it has no
  // digit.
  bool Exponent() {
    Advance();
    if (At(pos_) == '+' || At(pos_) == '-') Advance();
    if (!IsDigit(At(pos_))) return false;
    Digits(IsDigit);
    return true;
  }

  int Number() {
    if (s_[pos_] == '0' && Upper(At(pos_ + 1)) == 'X') {
      Advance();
      Advance();
      if (!IsHex(At(pos_))) return sNoSym;
      Digits(IsHex);
      return sHex;
    }
    Digits(IsDigit);
    // The digits stop before a "..", so "1..8" gives an integer, a range and an integer instead of
    // a real "1." and a stray point.
    if (At(pos_) == '.' && At(pos_ + 1) == '.') return sInt;
    if (At(pos_) == '.') {
      Advance();
      // A point with no digit behind it still belongs to the number: "5." is a real.
      if (!IsDigit(At(pos_))) return sReal;
      Digits(IsDigit);
      if (Upper(At(pos_)) == 'E' && !Exponent()) return sNoSym;
      return sReal;
    }
    if (Upper(At(pos_)) == 'E') return Exponent() ? sReal : sNoSym;
    return sInt;
  }

  int Scan() {
    if (End()) return sEOF;
    const char c = s_[pos_];
    // Read before the Advance below. Once c has been taken, n is the character at pos_, and each
    // two-character symbol takes it with a second Advance.
    const char n = At(pos_ + 1);
    if (IsLetter(c)) {
      const std::size_t start = pos_;
      while (!End() && (IsLetter(s_[pos_]) || IsDigit(s_[pos_]))) Advance();
      return KeywordSymbol(s_.substr(start, pos_ - start));
    }
    if (IsDigit(c)) return Number();
    // The character is taken whatever it is, so an unknown one comes back as sNoSym and the
    // scanner still moves forward.
    Advance();
    switch (c) {
      case '$':
        if (!IsHex(At(pos_))) return sNoSym;
        Digits(IsHex);
        return sHex;
      case '%':
        if (At(pos_) != '0' && At(pos_) != '1') return sNoSym;
        Digits([](char d) { return d == '0' || d == '1'; });
        return sBin;
      case '\'':
        // A doubled quote stands for a quote inside the string: after the first, a second one
        // keeps the loop going, so 'it''s' is one symbol. A string must close on its own line;
        // otherwise it ends before the line break as sNoSym.
        for (;;) {
          if (End() || s_[pos_] == '\r' || s_[pos_] == '\n') return sNoSym;
          if (s_[pos_] == '\'') {
            Advance();
            if (At(pos_) != '\'') return sString;
          }
          Advance();
        }
      case ':':
        if (n == '=') { Advance(); return sAssign; }
        return sColon;
      case '<':
        if (n == '=') { Advance(); return sLessEq; }
        if (n == '>') { Advance(); return sNotEqual; }
        return sLess;
      case '>':
        if (n == '=') { Advance(); return sGreaterEq; }
        return sGreater;
      case '.':
        if (n == '.') { Advance(); return sRange; }
        return sPoint;
      case '=': return sEqual;
      case '+': return sPlus;
      case '-': return sMinus;
      case '*': return sStar;
      case '/': return sSlash;
      case '^': return sCaret;
      case '@': return sAt;
      case '(': return sLParen;
      case ')': return sRParen;
      case '[': return sLBrack;
      case ']': return sRBrack;
      case ',': return sComma;
      case ';': return sSemicolon;
      default: return sNoSym;
    }
  }

  std::string s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  // The first line counts as if a line break stood two characters before the text.
  int lineStart_ = -2;
};

// Counts the nesting of the recursive productions; past the limit the parse ends.
struct TPascalParser30::Depth {
  explicit Depth(TPascalParser30& p) : Depth(p, p.depth_, kMaxDepth) {}
  Depth(TPascalParser30& p, int& counter, int limit) : p_(p), counter_(counter) {
    // The error goes straight into the list, past the distance test of SynErr. Setting la_ to sEOF
    // makes the loops of the open productions run out, and Get keeps it there for the rest of the
    // parse.
    if (++counter_ > limit && !p_.tooDeep_) {
      p_.tooDeep_ = true;
      p_.ErrorList.push_back({kTooDeepError, p_.la_.line, p_.la_.col, "nesting too deep"});
      p_.la_.kind = sEOF;
    }
  }
  // Counts down in every case, also past the limit, so the counter matches the constructor on each
  // way out of a production.
  ~Depth() { --counter_; }
  // Stays true once the limit was passed, at whatever level it is asked. A production that creates
  // a Depth must ask this and return before it takes anything.
  bool TooDeep() const { return p_.tooDeep_; }
  TPascalParser30& p_;
  int& counter_;
};

TPascalParser30::TPascalParser30() : elements_(std::make_unique<TElementList>()) {}
TPascalParser30::~TPascalParser30() = default;

// Numbers up to 76 are symbols that were expected: 1 reads "identifier expected" and 44 reads
// "BEGIN" in quotes and "expected". The first seven are kinds of symbols and go without quotes.
std::string TPascalParser30::ErrorText(int number, const std::string& extra) {
  std::string s;
  if (number >= 0 && number <= 6) {
    s = std::string(kSymbolNames[number]) + " expected";
  } else if (number >= 7 && number <= 76) {
    s = "\"" + std::string(kSymbolNames[number]) + "\" expected";
  } else if (number == 77) {
    s = "not expected";
  } else if (number >= 78 && number <= 101) {
    s = "invalid " + std::string(kProductions[number - 78]);
  } else {
    s = "Error: " + std::to_string(number);
    if (!extra.empty()) s += " (" + extra + ")";
  }
  return s;
}

// With a blank file name the text already in SourceStream is parsed; otherwise the file is read
// into it first. False means only that the file could not be read, and the elements of the run
// before are then still in place. Syntax errors leave the result true and are found in ErrorList.
bool TPascalParser30::Parse() {
  ErrorList.clear();
  fileError_.clear();
  const auto blank = SourceFileName.find_first_not_of(" \t\r\n");
  if (blank != std::string::npos) {
    const platform::ReadResult read = platform::ReadRegularFile(SourceFileName, SourceStream);
    if (!read.Ok()) {
      fileError_ = read.Failure == platform::ReadFailure::Missing || read.Failure == platform::ReadFailure::Unreadable
                       ? "Cannot open file \"" + SourceFileName + "\""
                       : read.Message(SourceFileName);
      return false;
    }
  }
  elements_ = std::make_unique<TElementList>();
  main_ = elements_->Add();
  main_->Name = "main";
  main_->Kind = ekProcedure;
  PairList.clear();
  pairClosed_.clear();
  owner_ = main_;
  curType_ = nullptr;
  pieces_.clear();
  afterRoutine_ = false;
  // Starts at the distance SynErr asks for, so an error at the very first symbol is reported.
  errDist_ = 2;
  depth_ = 0;
  routineDepth_ = 0;
  tooDeep_ = false;
  scanner_ = std::make_unique<Scanner>(SourceStream);
  t_ = Symbol{};
  la_ = Symbol{};
  // Fills la_ with the first symbol; the productions expect it there.
  Get();
  Source();
  scanner_.reset();
  return true;
}

TElement* TPascalParser30::RoutineAtLine(int line) const {
  // The first element in list order whose lines cover the given one wins. Main stands first in the
  // list and is also the answer when none matches.
  for (const auto& e : *elements_)
    if (e->Line <= line && e->EndLine >= line) return e.get();
  return main_;
}

// ---- machinery -------------------------------------------------------------------------

void TPascalParser30::Get() {
  t_ = la_;
  if (tooDeep_) {
    la_.kind = sEOF;
    return;
  }
  la_ = scanner_->Next();
  ++errDist_;
}

// Takes the next symbol if it is one of these kinds; t_ then holds it, which callers use to read
// its text.
bool TPascalParser30::Accept(std::initializer_list<int> kinds) {
  for (int k : kinds)
    if (la_.kind == k) {
      Get();
      return true;
    }
  return false;
}

// A symbol that does not fit is reported but not taken, and the parse goes on as if the expected
// one had been there. A caller that needs to know which case it was looks at t_ afterwards.
void TPascalParser30::Expect(int s) {
  if (la_.kind == s) Get();
  else SynErr(s);
}

void TPascalParser30::SynErr(int n) {
  // An error counts as new only after two symbols were taken since the last one. The distance goes
  // back to 0 for a silent error too, so a run of follow-up errors gives one entry.
  if (errDist_ >= 2 && !tooDeep_) ErrorList.push_back({n, la_.line, la_.col, {}});
  errDist_ = 0;
}

bool TPascalParser30::IsNumber() const {
  return la_.kind == sHex || la_.kind == sBin || la_.kind == sInt || la_.kind == sReal;
}

// Has to agree with the cases of Constant, because callers use it to decide whether to go there.
bool TPascalParser30::StartOfConstant() const {
  const int k = la_.kind;
  return k == sPlus || k == sMinus || k == sIdent || IsNumber() || k == sNOT || k == sNoSym ||
         k == sString;
}

bool TPascalParser30::StartOfFactor() const {
  const int k = la_.kind;
  return k == sIdent || IsNumber() || k == sString || k == sNIL || k == sLParen ||
         k == sLBrack || k == sNOT || k == sAt || k == sNoSym;
}

// ---- code model ------------------------------------------------------------------------

TElement* TPascalParser30::NewElement(const Symbol& at, TElementList& list) {
  // The list owns the element. Its kind and mode are left as they are for the caller, or for
  // TrailingKind and TrailingMode, to fill in.
  TElement* e = list.Add();
  e->Name = at.text;
  e->Line = at.line;
  e->Column = Col(at);
  return e;
}

TElementList& TPascalParser30::Target() {
  // Inside a type declaration the names are record fields or enumeration values and belong to that
  // type; elsewhere they belong to the routine or the main program.
  return curType_ ? curType_->Children : owner_->Children;
}

// Marks the names of the group just read. After "x: word; a, b: byte" the walk changes b and a and
// stops at x, whose kind was set before. TrailingMode does the same for the mode.
void TPascalParser30::TrailingKind(std::uint8_t from, std::uint8_t to) {
  TElementList& c = owner_->Children;
  for (std::size_t i = c.Count(); i-- > 0 && c[i]->Kind == from;) c[i]->Kind = to;
}

void TPascalParser30::TrailingMode(std::uint8_t from, std::uint8_t to) {
  TElementList& c = owner_->Children;
  for (std::size_t i = c.Count(); i-- > 0 && c[i]->ParamMode == from;) c[i]->ParamMode = to;
}

// The type text (every piece after a blank) goes to the owner's trailing variables and
// parameters that have none yet; a type or unit element before them ends the walk, so a
// type declared just above a variable never takes the variable's type.
void TPascalParser30::AssignTypeText() {
  std::string text;
  // The pieces of "array[0..7] of byte" give " array[ 0 ..7 ] of byte".
  for (const std::string& p : pieces_) text += " " + p;
  if (text.empty()) return;
  TElementList& c = owner_->Children;
  for (std::size_t i = c.Count(); i-- > 0;) {
    TElement& e = *c[i];
    if (!e.TypeText.empty() || (e.Kind != ekVariable && e.Kind != ekNone)) break;
    e.TypeText = text;
  }
}

// Must run before the opening word is taken, because it reads la_. It returns an index, not a
// pointer, as nested pairs make the list grow.
int TPascalParser30::OpenPair() {
  TCocoPair p;
  p.StartLine = la_.line;
  p.StartColumn = Col(la_);
  p.StartText = la_.text;
  PairList.push_back(p);
  pairClosed_.push_back(false);
  return static_cast<int>(PairList.size()) - 1;
}

// Must run right after the closing word was taken, while t_ still holds it.
void TPascalParser30::ClosePair(int index) {
  TCocoPair& p = PairList[static_cast<std::size_t>(index)];
  p.EndLine = t_.line;
  p.EndColumn = Col(t_);
  p.EndText = t_.text;
  pairClosed_[static_cast<std::size_t>(index)] = true;
}

// Drops the pair if an error was added since it was opened. Pairs nested in it have higher indexes
// and are already finished, so erasing does not shift an index still in use. Both lists must lose
// the same entry.
void TPascalParser30::FinishPair(int index, std::size_t errorsBefore) {
  if (index < 0) return;
  const auto i = static_cast<std::size_t>(index);
  // A pair without its closing word would mark a word that closes nothing.
  if (ErrorList.size() != errorsBefore || !pairClosed_[i]) {
    PairList.erase(PairList.begin() + index);
    pairClosed_.erase(pairClosed_.begin() + index);
  }
}

// ---- declarations ----------------------------------------------------------------------

void TPascalParser30::Source() {
  NameSection();
  if (Accept(sUSES)) {
    IdentList();
    TrailingKind(ekNone, ekUsedUnit);
    Expect(sSemicolon);
  }
  Block();
  Expect(sPoint);
  // The end of the main program is recorded only for a text without errors whose last symbol taken
  // is the final point.
  if (ErrorList.empty() && t_.kind == sPoint) {
    main_->EndLine = t_.line;
    main_->EndColumn = Col(t_);
  }
}

// The name of the program or unit is checked but not stored; the main element keeps the name given
// in Parse.
void TPascalParser30::NameSection() {
  if (Accept(sPROGRAM)) {
    Expect(sIdent);
    if (Accept(sLParen)) {
      IdentList();
      Expect(sRParen);
    }
    Expect(sSemicolon);
  } else if (Accept(sUNIT)) {
    Expect(sIdent);
    Expect(sSemicolon);
  } else {
    SynErr(101);
  }
}

// Each name becomes an element and also a piece of text. Enumerated types want these pieces, while
// VarDecl and ParamGroup clear them before they read the type.
void TPascalParser30::IdentList() {
  if (Accept(sIdent)) {
    NewElement(t_, Target());
    pieces_.push_back(t_.text);
  } else {
    SynErr(sIdent);
  }
  while (Accept(sComma)) {
    if (Accept(sIdent)) {
      NewElement(t_, Target());
      pieces_.push_back(", " + t_.text);
    } else {
      SynErr(sIdent);
    }
  }
}

void TPascalParser30::Block() {
  Declarations();
  CompoundStatement();
}

// Sections may come in any order and repeat. The first symbol that opens none of them ends the
// loop without being taken.
void TPascalParser30::Declarations() {
  for (;;) {
    switch (la_.kind) {
      case sIMPLEMENTATION: Get(); break;
      case sLABEL:
        Get();
        Label();
        while (Accept(sComma)) Label();
        Expect(sSemicolon);
        break;
      case sCONST: ConstSection(); break;
      case sTYPE: TypeSection(); break;
      case sVAR: VarSection(); break;
      case sPROCEDURE:
      case sFUNCTION:
        // Off while a routine is read and on after it, so that CompoundStatement can take the next
        // BEGIN as the start of the main program. A later routine sets it again, and the BEGIN
        // after that one overwrites the position.
        afterRoutine_ = false;
        ProcDeclarations();
        afterRoutine_ = true;
        break;
      default: return;
    }
  }
}

void TPascalParser30::Label() {
  if (la_.kind == sIdent || la_.kind == sHex || la_.kind == sBin || la_.kind == sInt) Get();
  else SynErr(99);
}

void TPascalParser30::Section(void (TPascalParser30::*declaration)()) {
  // Takes the section's keyword, then needs at least one declaration and goes on while an
  // identifier follows.
  Get();
  do (this->*declaration)();
  while (la_.kind == sIdent);
}

void TPascalParser30::ConstSection() { Section(&TPascalParser30::ConstDef); }

void TPascalParser30::ConstDef() {
  Expect(sIdent);
  TElement* e = NewElement(t_, owner_->Children);
  e->Kind = ekConstant;
  if (Accept(sColon)) Type();
  Expect(sEqual);
  if (la_.kind == sLParen) ConstListValue(e);
  else ConstValue(e);
  Expect(sSemicolon);
}

// An operand of a list value: an optional "(", a constant and an optional ")".
void TPascalParser30::ConstListValue(TElement* e) {
  auto operand = [this] {
    Accept(sLParen);
    Constant();
    Accept(sRParen);
  };
  Get();
  // Counts the open parentheses, the first of which was just taken. For "(1, 2)" the loop reads 1,
  // a comma and 2, the closing parenthesis brings the level to 0, and the text stays "(...)".
  int level = 1;
  std::vector<std::string> items;
  e->TypeText = "(...)";
  for (;;) {
    const int startOffset = la_.offset;
    const int startKind = la_.kind;
    Constant();
    items.push_back(t_.text);
    while (Accept({sPlus, sMinus})) operand();
    while (Accept({sDIV, sMOD, sAND, sSHL, sSHR})) operand();
    if (Accept(sLParen)) {
      ++level;
    } else if (la_.kind == sSemicolon) {
      std::string text = "(";
      for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
      e->TypeText = text;
      return;
    } else if (Accept(sRParen)) {
      if (--level == 0) return;
      Accept(sComma);
    } else {
      Expect(sComma);
    }
    // An error from earlier in the text ends the list as well, since the whole error list is
    // tested.
    if (!ErrorList.empty() || la_.kind == sEOF) return;
    if (la_.offset == startOffset && la_.kind == startKind) return;  // no progress
  }
}

void TPascalParser30::ConstValue(TElement* e) {
  // Noted before Constant moves past the symbol it depends on.
  const bool quoted = la_.kind == sString || la_.kind == sNoSym;
  Constant();
  while (Accept({sDIV, sMOD, sAND, sSHL, sSHR})) Constant();
  while (Accept({sPlus, sMinus})) {
    while (Accept(sNoSym)) {
      UnsignedNumber();
      Get();
    }
    Constant();
  }
  bool paren = false;
  if (Accept(sLParen)) paren = true;
  if (Accept(sRParen)) paren = true;
  // Strings and values with a parenthesis show as two quotes; otherwise the last symbol taken is
  // shown, "10" for "N = 10".
  e->TypeText = (quoted || paren) ? "''" : t_.text;
}

void TPascalParser30::TypeSection() { Section(&TPascalParser30::TypeDecl); }

void TPascalParser30::TypeDecl() {
  Expect(sIdent);
  TElement* e = NewElement(t_, owner_->Children);
  e->Kind = ekType;
  // While this is set, Target files the names found in the type under e. It must be cleared before
  // the next declaration, or later names would land there too.
  curType_ = e;
  Expect(sEqual);
  Type();
  curType_ = nullptr;
  Expect(sSemicolon);
}

void TPascalParser30::VarSection() { Section(&TPascalParser30::VarDecl); }

void TPascalParser30::VarDecl() {
  IdentList();
  TrailingKind(ekNone, ekVariable);
  Expect(sColon);
  // IdentList left the variable names in pieces_; without the clearing they would become part of
  // the type text.
  pieces_.clear();
  Type();
  AssignTypeText();
  TrailingMode(pmNone, pmLocal);
  Expect(sSemicolon);
  // Each modifier stands behind a semicolon and closes with one of its own, and several may follow
  // each other.
  for (;;) {
    if (Accept(sABSOLUTE)) {
      Constant();
      Expect(sSemicolon);
    } else if (Accept({sREGISTER, sVOLATILE})) {
      Expect(sSemicolon);
    } else {
      return;
    }
  }
}

void TPascalParser30::ProcDeclarations() {
  // Nested routines have their own counter and limit. Their recursion runs through Body, Block and
  // Declarations, none of which counts its depth.
  Depth d(*this, routineDepth_, kMaxRoutineDepth);
  if (d.TooDeep()) return;
  if (la_.kind == sPROCEDURE) ProcHeading(false);
  else if (la_.kind == sFUNCTION) ProcHeading(true);
  else SynErr(100);
  Expect(sSemicolon);
  if (Accept(sORG)) {
    Constant();
    Expect(sSemicolon);
  }
  Body();
  Expect(sSemicolon);
}

void TPascalParser30::ProcHeading(bool function) {
  Get();
  Expect(sIdent);
  if (t_.kind == sIdent) {
    TElement* e = NewElement(t_, *elements_);
    e->Kind = function ? ekFunction : ekProcedure;
    // From here on parameters and local names go to the new routine, until Body hands the
    // ownership back to the main element.
    owner_ = e;
  }
  if (la_.kind == sLParen) FormalParameters();
  if (!function) return;
  // The parameters leave the text of their last type behind, which must not show up in the result.
  // "function F: byte" ends with the text ": byte".
  pieces_.clear();
  if (Accept(sColon)) {
    Expect(sIdent);
    if (t_.kind == sIdent) pieces_.push_back(t_.text);
  }
  std::string text = ": ";
  for (const std::string& p : pieces_) text += p;
  owner_->TypeText = text;
}

void TPascalParser30::FormalParameters() {
  Expect(sLParen);
  if (Accept(sRParen)) return;
  FormalSection();
  while (Accept(sSemicolon)) FormalSection();
  Expect(sRParen);
}

void TPascalParser30::FormalSection() {
  Depth d(*this);
  if (d.TooDeep()) return;
  switch (la_.kind) {
    case sVAR:
      Get();
      ParamGroup();
      TrailingMode(pmNone, pmVar);
      break;
    case sCONST:
      // A CONST parameter is recorded with the same mode as a plain value parameter.
      Get();
      [[fallthrough]];
    case sIdent:
      ParamGroup();
      TrailingMode(pmNone, pmValue);
      break;
    case sPROCEDURE: ProcHeading(false); break;
    case sFUNCTION: ProcHeading(true); break;
    default: SynErr(88); break;
  }
  // The parameters get their kind only here, after ParamGroup gave them a type text. That is why
  // AssignTypeText accepts elements without a kind.
  TrailingKind(ekNone, ekVariable);
}

void TPascalParser30::ParamGroup() {
  IdentList();
  Expect(sColon);
  pieces_.clear();
  ParamType();
  AssignTypeText();
}

void TPascalParser30::ParamType() {
  // Arrays call this again for their element type, so the depth is counted.
  Depth d(*this);
  if (d.TooDeep()) return;
  switch (la_.kind) {
    case sIdent:
      Get();
      pieces_.push_back(t_.text);
      break;
    case sCaret:
      Get();
      Expect(sIdent);
      pieces_.push_back("^");
      pieces_.push_back(t_.text);
      break;
    case sSTRING: StringType(); break;
    case sARRAY:
      Get();
      Expect(sLBrack);
      pieces_.push_back("array[");
      IndexList();
      Expect(sRBrack);
      Expect(sOF);
      pieces_.push_back("] of");
      ParamType();
      break;
    default: SynErr(87); break;
  }
}

void TPascalParser30::Body() {
  switch (la_.kind) {
    case sFORWARD: Get(); break;
    case sIMPLEMENTATION: case sLABEL: case sCONST: case sTYPE: case sVAR: case sPROCEDURE:
    case sFUNCTION: case sBEGIN:
      Block();
      break;
    default: SynErr(89); break;
  }
  // t_ is the last symbol of the body, its END or the word FORWARD, and marks the end of the
  // routine. This must happen before owner_ changes.
  owner_->EndLine = t_.line;
  owner_->EndColumn = Col(t_);
  owner_ = main_;
}

// ---- types -----------------------------------------------------------------------------

void TPascalParser30::Type() {
  Depth d(*this);
  if (d.TooDeep()) return;
  switch (la_.kind) {
    case sPACKED:
      Get();
      StructType();
      break;
    case sARRAY: case sSTRING: case sRECORD: case sSET: case sFILE: StructType(); break;
    case sCaret:
      Get();
      Expect(sIdent);
      pieces_.push_back("^");
      pieces_.push_back(t_.text);
      break;
    default:
      // The structured types are already dealt with above, so what is left must be an enumeration,
      // a type name or a subrange.
      if (la_.kind == sLParen || StartOfConstant()) SimpleType();
      else SynErr(93);
      break;
  }
}

void TPascalParser30::StructType() {
  switch (la_.kind) {
    case sARRAY: ArrayType(); break;
    case sSTRING: StringType(); break;
    case sRECORD: RecordType(); break;
    case sSET:
      Get();
      Expect(sOF);
      pieces_.push_back("set of ");
      SimpleType();
      break;
    case sFILE:
      Get();
      Expect(sOF);
      pieces_.push_back("file of");
      Type();
      break;
    default: SynErr(92); break;
  }
}

void TPascalParser30::ArrayType() {
  Get();
  Expect(sLBrack);
  pieces_.push_back("array[");
  IndexList();
  Expect(sRBrack);
  pieces_.push_back("]");
  Expect(sOF);
  pieces_.push_back("of");
  Type();
}

void TPascalParser30::StringType() {
  Get();
  // A length in brackets is required. "string[20]" leaves the pieces "string[20" and "]".
  if (la_.kind != sLBrack) {
    SynErr(91);
    return;
  }
  Get();
  Constant();
  pieces_.push_back("string[" + t_.text);
  Expect(sRBrack);
  pieces_.push_back("]");
}

void TPascalParser30::RecordType() {
  Get();
  pieces_.push_back("record");
  FieldList();
  Expect(sEND);
}

// Reads the fields of a record or of one variant. It leaves the closing END or parenthesis to its
// caller.
void TPascalParser30::FieldList() {
  Depth d(*this);
  if (d.TooDeep()) return;
  if (la_.kind == sIdent) {
    // The fixed part; a ";" not followed by a field ends it (before END or CASE).
    FieldDecl();
    while (Accept(sSemicolon)) {
      if (la_.kind == sCASE) {
        VariantPart();
        break;
      }
      if (la_.kind != sIdent) return;
      FieldDecl();
    }
  } else if (la_.kind == sCASE) {
    VariantPart();
  }
  Accept(sSemicolon);
}

void TPascalParser30::FieldDecl() {
  IdentList();
  Expect(sColon);
  Type();
}

void TPascalParser30::VariantPart() {
  Get();
  Expect(sIdent);
  Expect(sColon);
  Expect(sIdent);
  Expect(sOF);
  Variant();
  while (Accept(sSemicolon)) {
    // A semicolon may also end the last variant, so another one is read only if a constant, and
    // with it a label, follows.
    if (!StartOfConstant()) break;
    Variant();
  }
}

void TPascalParser30::Variant() {
  CaseLabelList();
  Expect(sColon);
  Expect(sLParen);
  FieldList();
  Expect(sRParen);
}

void TPascalParser30::SimpleType() {
  Depth d(*this);
  if (d.TooDeep()) return;
  // An identifier could also begin a constant. It is tested first, so here it counts as a type
  // name.
  if (Accept(sIdent)) {
    pieces_.push_back(t_.text);
  } else if (Accept(sLParen)) {
    IdentList();
    Expect(sRParen);
  } else if (StartOfConstant()) {
    Constant();
    pieces_.push_back(t_.text);
    Expect(sRange);
    Constant();
    pieces_.push_back(".." + t_.text);
  } else {
    SynErr(97);
  }
}

void TPascalParser30::IndexList() {
  if (la_.kind == sLParen) {
    SimpleType();
    while (Accept(sComma)) {
      pieces_.push_back(",");
      SimpleType();
    }
  } else if (StartOfConstant()) {
    // The bounds "0..7" become the pieces "0" and "..7". Without a range the single constant or
    // type name stands alone.
    Constant();
    pieces_.push_back(t_.text);
    while (Accept({sPlus, sMinus})) Constant();
    if (Accept(sRange)) {
      Constant();
      pieces_.push_back(".." + t_.text);
    }
  } else {
    SynErr(90);
  }
}

void TPascalParser30::Constant() {
  switch (la_.kind) {
    case sPlus:
    case sMinus:
      Get();
      if (la_.kind == sIdent) Get();
      else if (IsNumber()) UnsignedNumber();
      else SynErr(95);
      break;
    case sIdent: case sNOT: case sString: Get(); break;
    // A character code such as "#13" arrives in two symbols: the scanner does not know "#" and
    // returns sNoSym, and the number follows.
    case sNoSym:
      Get();
      UnsignedNumber();
      break;
    default:
      if (IsNumber()) UnsignedNumber();
      else SynErr(96);
      break;
  }
}

void TPascalParser30::UnsignedNumber() {
  if (la_.kind == sReal) Get();
  else if (IsNumber()) UnsignedInt();
  else SynErr(94);
}

void TPascalParser30::UnsignedInt() {
  if (la_.kind == sHex || la_.kind == sBin || la_.kind == sInt) Get();
  else SynErr(99);
}

// ---- statements ------------------------------------------------------------------------

void TPascalParser30::CompoundStatement() {
  Depth d(*this);
  if (d.TooDeep()) return;
  // FinishPair compares this count with the one after the block, so it has to be taken before
  // anything inside is read.
  const std::size_t errorsBefore = ErrorList.size();
  int pair = -1;
  if (la_.kind == sBEGIN) {
    pair = OpenPair();
    if (afterRoutine_ && ErrorList.empty()) {
      main_->Line = la_.line;
      main_->Column = Col(la_);
      afterRoutine_ = false;
    }
    Get();
  } else {
    SynErr(sBEGIN);
  }
  StatementSequence();
  Expect(sEND);
  // Expect leaves t_ alone when the word is missing, so t_ is tested before its position is used
  // as the end of the pair.
  if (pair >= 0 && t_.kind == sEND) ClosePair(pair);
  FinishPair(pair, errorsBefore);
}

// The colon separates statements so that labels work: in "L1: x := 2" the "L1" is read as a call
// without parameters, and the colon leads on to the next statement.
void TPascalParser30::StatementSequence() {
  Statement();
  while (Accept({sSemicolon, sColon})) Statement();
}

void TPascalParser30::Statement() {
  Depth d(*this);
  if (d.TooDeep()) return;
  switch (la_.kind) {
    case sIdent: AssignmentOrCall(); break;
    case sCASE: CaseStatement(); break;
    case sBEGIN: CompoundStatement(); break;
    case sGOTO:
      Get();
      Label();
      break;
    case sWHILE:
      Get();
      Expression();
      Expect(sDO);
      Statement();
      break;
    case sREPEAT: {
      const std::size_t errorsBefore = ErrorList.size();
      const int pair = OpenPair();
      Get();
      StatementSequence();
      Expect(sUNTIL);
      // The pair is closed before the condition is read, because afterwards t_ would no longer be
      // UNTIL. It is finished only after the condition, so an error there removes it as well.
      if (t_.kind == sUNTIL) ClosePair(pair);
      Expression();
      FinishPair(pair, errorsBefore);
      break;
    }
    case sIF:
      Get();
      Expression();
      Expect(sTHEN);
      Statement();
      // The innermost open IF takes the ELSE, as it is the first to look for one.
      if (Accept(sELSE)) Statement();
      break;
    case sFOR: ForStatement(); break;
    case sWITH:
      Get();
      Designator();
      while (Accept(sComma)) Designator();
      Expect(sDO);
      Statement();
      break;
    case sASM:
      // The assembly text is passed over symbol by symbol up to END; the test for the end of the
      // text stops the loop when END is missing.
      Get();
      while (la_.kind != sEND && la_.kind != sEOF) Get();
      Expect(sEND);
      break;
    // An empty statement takes nothing, which allows "begin end" and a semicolon before END.
    default: break;
  }
}

void TPascalParser30::AssignmentOrCall() {
  Designator();
  switch (la_.kind) {
    case sAssign:
      Get();
      Expression();
      break;
    case sLParen: ActualParameters(); break;
    // These symbols can follow a call without parameters, so they are left for the caller. The
    // colon is the one behind a label.
    case sColon: case sSemicolon: case sEND: case sUNTIL: case sELSE: break;
    default: SynErr(86); break;
  }
}

void TPascalParser30::CaseStatement() {
  const std::size_t errorsBefore = ErrorList.size();
  const int pair = OpenPair();
  Get();
  Expression();
  Expect(sOF);
  CaseListElement();
  while (Accept(sSemicolon)) {
    // The semicolon behind the last branch is optional, so END or ELSE after it ends the list.
    if (la_.kind == sEND || la_.kind == sELSE) break;
    CaseListElement();
  }
  if (Accept(sELSE)) {
    Statement();
    Accept(sSemicolon);
  }
  Expect(sEND);
  if (t_.kind == sEND) ClosePair(pair);
  FinishPair(pair, errorsBefore);
}

void TPascalParser30::CaseListElement() {
  CaseLabelList();
  Expect(sColon);
  Statement();
}

// Used for the branches of a CASE statement and for the variants of a record.
void TPascalParser30::CaseLabelList() {
  auto label = [this] {
    if (StartOfConstant()) Constant();
    else SynErr(84);
  };
  label();
  while (Accept(sComma)) label();
}

void TPascalParser30::ForStatement() {
  Get();
  Expect(sIdent);
  Expect(sAssign);
  Expression();
  if (la_.kind == sTO || la_.kind == sDOWNTO) Get();
  else SynErr(85);
  Expression();
  Expect(sDO);
  Statement();
}

void TPascalParser30::Designator() {
  // A name may be followed by any chain of fields, "^" and index lists; the loop ends at the first
  // symbol that is none of these and leaves it there.
  Expect(sIdent);
  for (;;) {
    if (Accept(sPoint)) {
      // A field, a string, or a bit number (signed or not).
      if (Accept({sPlus, sMinus})) {
        if (!Accept(sIdent)) UnsignedNumber();
      } else if (!Accept({sIdent, sString})) {
        if (IsNumber()) UnsignedNumber();
        else SynErr(sIdent);
      }
    } else if (Accept(sCaret)) {
      continue;
    } else if (Accept(sLBrack)) {
      Expression();
      while (Accept(sComma)) Expression();
      Expect(sRBrack);
    } else {
      return;
    }
  }
}

void TPascalParser30::ActualParameters() {
  Expect(sLParen);
  if (Accept(sRParen)) return;
  for (;;) {
    Expression();
    // An argument may carry one or two format values after colons, as in "x:8:2".
    if (Accept(sColon)) {
      Expression();
      if (Accept(sColon)) Expression();
    }
    if (la_.kind != sComma) break;
    Get();
  }
  Expect(sRParen);
}

void TPascalParser30::Expression() {
  // The calls set the precedence: a comparison binds least, then come the operators of
  // SimpleExpression, then those of Term, and NOT and "@" in Factor bind most. At most one
  // comparison is taken, so a further one needs parentheses.
  SimpleExpression();
  switch (la_.kind) {
    case sEqual: case sLess: case sGreater: case sLessEq: case sGreaterEq: case sNotEqual:
    case sIN:
      Get();
      SimpleExpression();
      break;
    default: break;
  }
}

void TPascalParser30::SimpleExpression() {
  if (Accept({sPlus, sMinus})) {
    Term();
  } else if (StartOfFactor()) {
    Term();
  } else {
    SynErr(83);
  }
  while (Accept({sPlus, sMinus, sOR, sXOR})) Term();
}

void TPascalParser30::Term() {
  Factor();
  while (Accept({sStar, sSlash, sDIV, sMOD, sAND, sSHL, sSHR})) Factor();
}

void TPascalParser30::Factor() {
  Depth d(*this);
  if (d.TooDeep()) return;
  switch (la_.kind) {
    case sIdent:
      Designator();
      // Parentheses behind a name make it a function call with arguments.
      if (la_.kind == sLParen) ActualParameters();
      break;
    case sHex: case sBin: case sInt: case sReal: UnsignedNumber(); break;
    case sString: case sNIL: Get(); break;
    case sLParen:
      Get();
      Expression();
      Expect(sRParen);
      break;
    case sLBrack:
      Get();
      for (;;) {
        Expression();
        if (Accept(sRange)) Expression();
        if (la_.kind != sComma) break;
        Get();
      }
      Expect(sRBrack);
      break;
    // The prefix applies to the factor after it, so prefixes can be stacked, as in "not not a".
    // "#13" also comes this way, with the number as the inner factor.
    case sNOT: case sAt: case sNoSym:
      Get();
      Factor();
      break;
    default: SynErr(80); break;
  }
}
