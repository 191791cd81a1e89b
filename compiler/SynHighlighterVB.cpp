/*
 * Splits Basic text into tokens, one for each call of Next, which picks a rule from the first
 * character at the scan position. Words go on to IdentRule and numbers to NumberRule; the other
 * kinds are scanned in place. A rule sets fTokenID and moves fRun past what it took, so the text
 * from fTokenPos to fRun is the token. Besides the position, fAsm is the state that outlives a
 * token: IdentRule switches it and Next reads it when it meets "#".
 */
#include "SynHighlighterVB.h"

#include "SynScanRules.h"

using namespace synscan;

namespace {

// The reserved words. A word is found when an identifier has its letters in any case; "name"
// is listed among them but stays an identifier.
constexpr std::string_view kWords[] = {
    "ddb", "if", "each", "me", "and", "do", "as", "cdbl", "abs", "end", "asc", "tab", "iif",
    "mid", "eof", "dim", "rgb", "base", "fv", "beep", "call", "case", "is", "on", "chr", "loc",
    "char", "date", "dir", "len", "mod", "get", "name", "lof", "or", "cdate", "asm", "log",
    "val", "tan", "to", "atn", "div", "clng", "rnd", "real", "rem", "cos", "begin", "let", "hex",
    "spc", "pv", "imp", "oct", "dateadd", "clear", "for", "fix", "seek", "sgn", "line", "org",
    "lcase", "lock", "err", "else", "chdir", "sub", "sin", "new", "csng", "int", "left", "cvar",
    "kill", "set", "rate", "space", "eqv", "ccur", "irr", "sln", "exp", "cint", "wend", "time",
    "cbool", "then", "long", "syd", "erase", "ucase", "redim", "pmt", "not", "circle", "open",
    "raise", "now", "npv", "byte", "form", "nper", "sqr", "class", "close", "float", "mkdir",
    "datediff", "object", "cbyte", "lset", "shell", "byref", "str", "goto", "xor", "put",
    "while", "mirr", "isdate", "ipmt", "exit", "loop", "double", "with", "second", "cstr",
    "pset", "word", "trim", "step", "rmdir", "right", "rset", "hour", "next", "filelen",
    "public", "command", "array", "select", "gosub", "boolean", "width", "timer", "ppmt",
    "freefile", "single", "cverr", "reset", "lbound", "include", "chdrive", "stop", "month",
    "module", "const", "compare", "ltrim", "static", "curdir", "format", "weekday", "error",
    "write", "until", "unlock", "ubound", "print", "integer", "rtrim", "empty", "instr", "input",
    "short", "msgbox", "deftype", "typedef", "resume", "minute", "switch", "qbcolor",
    "isobject", "variant", "datepart", "symbol", "string", "nothing", "isnull", "getobject",
    "program", "option", "private", "datevalue", "fileattr", "isarray", "filecopy", "longint",
    "getattr", "dateserial", "absolute", "return", "volatile", "environ", "explicit",
    "typename", "system", "register", "function", "version", "sendkeys", "iserror", "setattr",
    "doevents", "strcomp", "randomize", "procedure", "isempty", "currency", "vartype",
    "createobject", "timevalue", "filedatetime", "isnumeric", "strconv", "timeserial",
    "appactivate", "attribute", "ismissing", "implements", "property", "structure"};
// WordKind tries the words one after another, so their order has no meaning, but this count must
// follow every word added or dropped.
static_assert(std::size(kWords) == 234);

// Only `word` is lowered, so `lowerWord` must already be in lower case or its capitals never
// match. The length test comes first and keeps both indexes in range.
bool SameWord(std::string_view word, std::string_view lowerWord) {
  if (word.size() != lowerWord.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(word[i]) != lowerWord[i]) return false;
  return true;
}

}  // namespace

TSynVBSyn::TSynVBSyn() {
  fDirectiveAttri = AddAttribute("Preprocessor", fsItalic);
  fCommentAttri = AddAttribute("Comment", fsItalic);
  fIdentifierAttri = AddAttribute("Identifier");
  fKeyAttri = AddAttribute("Reserved Word", fsBold);
  fBinaryAttri = AddAttribute("Binary");
  fNumberAttri = AddAttribute("Number");
  fFloatAttri = AddAttribute("Float");
  fSpaceAttri = AddAttribute("Space");
  fStringAttri = AddAttribute("String");
  fSymbolAttri = AddAttribute("Symbol");
  fHexAttri = AddAttribute("Hexadecimal");
  fLabelAttri = AddAttribute("Label");
  SetDefaultFilter("Visual Basic Files (*.bas)|*.bas");
}

// "name" and "rem" are tested before the table because both stand in it and would come out as
// vbKey.
TVBTokenKind TSynVBSyn::WordKind(std::string_view word) {
  if (SameWord(word, "name")) return vbIdentifier;
  if (SameWord(word, "rem")) return vbComment;
  for (std::string_view w : kWords)
    if (SameWord(word, w)) return vbKey;
  return vbIdentifier;
}

void TSynVBSyn::IdentRule() {
  while (IsWordChar(At(fLine, fRun))) ++fRun;
  const std::string_view word = std::string_view(fLine).substr(fTokenPos, fRun - fTokenPos);
  fTokenID = WordKind(word);
  // "rem" turns the rest of the line into part of the same comment token; the line break is left
  // for the next call.
  if (fTokenID == vbComment) {
    fRun = ToLineEnd(fLine, fRun);
    return;
  }
  if (SameWord(word, "asm")) fAsm = true;
  else if (SameWord(word, "end")) fAsm = false;
  // The colon is only looked at, not taken, and becomes a symbol token of its own. The test comes
  // last, so it overrides the table: "else:" gives a label, not a reserved word.
  if (At(fLine, fRun) == ':') fTokenID = vbLabel;
}

// Entered on "$" or a digit. The prefixed forms are tested before the decimal one, and need a
// fitting digit after the prefix: "0xg" fails the test and is scanned as the number "0" followed
// by the word "xg".
void TSynVBSyn::NumberRule() {
  const char c = fLine[fRun];
  const char c1 = At(fLine, fRun + 1);
  const char c2 = At(fLine, fRun + 2);
  if (c == '$') {
    fTokenID = vbHex;
    ++fRun;
    while (IsHexDigit(At(fLine, fRun)) || Lower(At(fLine, fRun)) == 'x') ++fRun;
  } else if (c == '0' && Lower(c1) == 'x' && IsHexDigit(c2)) {
    fTokenID = vbHex;
    fRun += 2;
    for (char d = At(fLine, fRun); IsHexDigit(d) || Lower(d) == 'x' || d == '+' || d == '-';
         d = At(fLine, fRun))
      ++fRun;
  } else if (c == '0' && Lower(c1) == 'b' && (c2 == '0' || c2 == '1')) {
    // Shown with the hexadecimal colour.
    fTokenID = vbHex;
    fRun += 2;
    for (char d = At(fLine, fRun); d == '0' || d == '1' || Lower(d) == 'b'; d = At(fLine, fRun))
      ++fRun;
  } else {
    fTokenID = vbNumber;
    ++fRun;
    for (;;) {
      const char d = At(fLine, fRun);
      // A "." followed by another "." ends the number, so "1..5" starts with the integer "1",
      // while "1.5" is one float token. Once vbFloat is set, later digits leave it so.
      if (IsDigit(d)) {
        ++fRun;
      } else if ((d == '.' && At(fLine, fRun + 1) != '.') || d == 'e' || d == 'E') {
        fTokenID = vbFloat;
        ++fRun;
      } else {
        break;
      }
    }
  }
}

void TSynVBSyn::Next() {
  // At the end of the text or on a blank the token is already complete. Past this line fRun is
  // inside the text, so it can be indexed directly.
  if (!StartToken(vbSpace)) return;
  const char c = fLine[fRun];
  if (c == '\'') {
    fTokenID = vbComment;
    fRun = ToLineEnd(fLine, fRun);
  } else if (c == '"') {
    fTokenID = vbString;
    fRun = QuotedString(fLine, fRun, c);
  } else if (c == '#') {
    // Within an asm stretch "#" does not open a directive, but the extent is the same: through the
    // next "#", or up to the line end when there is none.
    fTokenID = fAsm ? vbIdentifier : vbDirective;
    ++fRun;
    while (!AtLineEnd(fLine, fRun) && fLine[fRun] != '#') ++fRun;
    if (At(fLine, fRun) == '#') ++fRun;
  } else if (c == '%') {
    fTokenID = vbBinary;
    ++fRun;
    while (At(fLine, fRun) == '0' || At(fLine, fRun) == '1') ++fRun;
  } else if (c == '$' || IsDigit(c)) {
    NumberRule();
  } else if (c == '<' || c == '>') {
    fTokenID = vbSymbol;
    ++fRun;
    const char n = At(fLine, fRun);
    // For "<<" this test fails and the next one takes the second character; "<>" and "<=" are
    // completed here.
    if (n == '=' || (c == '<' && n == '>')) ++fRun;
    if (At(fLine, fRun) == c) ++fRun;
  } else if (std::string_view("&()*+,-./:;=[]^{}").find(c) != std::string_view::npos) {
    fTokenID = vbSymbol;
    ++fRun;
  } else if (IsLetter(c) || c == '_') {
    IdentRule();
  } else {
    // One character is taken even when no rule knows it, a NUL included, so that repeated calls
    // still reach the end of the text.
    fTokenID = vbUnknown;
    ++fRun;
  }
}

// The end token has no case and gives null, so callers must be ready for that. Unknown characters
// share the identifier attribute.
TSynHighlighterAttributes* TSynVBSyn::GetTokenAttribute() const {
  switch (fTokenID) {
    case vbComment: return fCommentAttri;
    case vbIdentifier: return fIdentifierAttri;
    case vbKey: return fKeyAttri;
    case vbNumber: return fNumberAttri;
    case vbHex: return fHexAttri;
    case vbSpace: return fSpaceAttri;
    case vbString: return fStringAttri;
    case vbSymbol: return fSymbolAttri;
    case vbLabel: return fLabelAttri;
    case vbFloat: return fFloatAttri;
    case vbBinary: return fBinaryAttri;
    case vbDirective: return fDirectiveAttri;
    case vbUnknown: return fIdentifierAttri;
    default: return nullptr;
  }
}

// The position in the list is the index callers ask for, so the order must stay: 0 is the comment,
// 6 hexadecimal, 7 the label. Any other index gives null.
TSynHighlighterAttributes* TSynVBSyn::GetDefaultAttribute(int index) const {
  return DefaultAttributeOf(index, {fCommentAttri, fIdentifierAttri, fKeyAttri, fStringAttri, fSpaceAttri, fSymbolAttri,
                                    fHexAttri, fLabelAttri});
}
