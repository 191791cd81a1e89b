#pragma once
// The code explorer's own Pascal parser. It reads one source of the dialect and builds the
// code model the editor shows and searches: the program or unit with its used units, the
// routines with their parameters and local declarations, constants, types with their record
// fields and variables (TElement), the begin..end-like word pairs of the statements, and the
// syntax errors. It compiles nothing and is independent of the compiler's scanner.
//
// A recursive-descent parser with one symbol of look-ahead. A syntax error never stops it:
// the error is stored (only when at least two symbols were read since the last one) and the
// parse goes on with the same look-ahead. Any bytes end in finite time; nesting deeper than
// a fixed limit stores one error and ends the parse instead of exhausting the stack.
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "unElements.h"

// A begin..end-like pair: the opening and closing words' places (line from 1, column from 1
// as the caret counts them) and the words as written.
struct TCocoPair {
  int StartLine = 0;
  int StartColumn = 0;
  int EndLine = 0;
  int EndColumn = 0;
  std::string StartText;
  std::string EndText;
};

// A stored syntax error at the symbol where it was found (the scanner's column, one more
// than an element's column).
struct TCocoError {
  int Number = 0;
  int Line = 0;
  int Column = 0;
  std::string Text;
};

class TPascalParser30 {
 public:
  // Symbol numbers (also the numbers of the "... expected" errors).
  enum Sym : int {
    sEOF = 0, sIdent, sHex, sBin, sInt, sReal, sString, sUSES, sSemicolon, sPoint,
    sPROGRAM, sUNIT, sLParen, sRParen, sIMPLEMENTATION, sLABEL, sComma, sCONST, sColon,
    sEqual, sCaret, sPlus, sMinus, sTYPE, sPACKED, sRange, sARRAY, sLBrack, sRBrack, sOF,
    sSTRING, sRECORD, sEND, sSET, sFILE, sCASE, sVAR, sABSOLUTE, sVOLATILE, sREGISTER,
    sORG, sPROCEDURE, sFUNCTION, sFORWARD, sBEGIN, sAssign, sGOTO, sWHILE, sDO, sREPEAT,
    sUNTIL, sIF, sTHEN, sELSE, sFOR, sTO, sDOWNTO, sWITH, sASM, sLess, sGreater, sLessEq,
    sGreaterEq, sNotEqual, sIN, sOR, sXOR, sStar, sSlash, sDIV, sMOD, sAND, sSHL, sSHR, sNOT,
    sAt, sNIL, sNoSym,
  };
  // The error stored when the nesting limit is passed.
  static constexpr int kTooDeepError = 102;
  static constexpr int kMaxDepth = 200;
  // Routines declared inside routines, counted apart from the productions: each level
  // nests a whole block. The compiler refuses deeper routines too.
  static constexpr int kMaxRoutineDepth = 64;

  TPascalParser30();
  ~TPascalParser30();
  TPascalParser30(const TPascalParser30&) = delete;
  TPascalParser30& operator=(const TPascalParser30&) = delete;

  // The text to parse (the editor writes every line followed by CR LF).
  std::string SourceStream;
  // When not blank, Parse reads the text from this file first.
  std::string SourceFileName;

  // Parses the text; afterwards the three lists hold the results. False (with FileError())
  // only when SourceFileName names a file that cannot be read; nothing is parsed then.
  bool Parse();
  const std::string& FileError() const { return fileError_; }

  // The main element ("main") first, then one element per routine heading in text order.
  TElementList& ElementList() { return *elements_; }
  const TElementList& ElementList() const { return *elements_; }
  std::vector<TCocoPair> PairList;
  std::vector<TCocoError> ErrorList;

  // The first element (the main element included) whose line is at most `line` and whose end
  // line is at least it; the main element when there is none.
  TElement* RoutineAtLine(int line) const;

  // The text of an error number, as the error list shows it.
  static std::string ErrorText(int number, const std::string& extra = {});

 private:
  struct Symbol {
    int kind = sEOF;
    int line = 1;
    int col = 0;
    int offset = 0;
    std::string text;
  };
  class Scanner;
  struct Depth;

  // Parser machinery.
  void Get();
  // Takes the lookahead when it is of one of `kinds`; true when it did (an optional token,
  // or the separator of a repeated part).
  bool Accept(std::initializer_list<int> kinds);
  bool Accept(int kind) { return Accept({kind}); }
  void Expect(int s);
  void SynErr(int n);
  bool StartOfConstant() const;
  bool StartOfFactor() const;
  bool IsNumber() const;

  // Code model helpers.
  TElement* NewElement(const Symbol& at, TElementList& list);
  TElementList& Target();
  void TrailingKind(std::uint8_t from, std::uint8_t to);
  void TrailingMode(std::uint8_t from, std::uint8_t to);
  void AssignTypeText();
  int Col(const Symbol& s) const { return s.col - 1; }

  // Productions.
  void Source();
  void NameSection();
  void IdentList();
  void Block();
  void Declarations();
  void Label();
  // A declaration section: its word, then declarations while a name follows.
  void Section(void (TPascalParser30::*declaration)());
  void ConstSection();
  void ConstDef();
  void ConstListValue(TElement* e);
  void ConstValue(TElement* e);
  void TypeSection();
  void TypeDecl();
  void VarSection();
  void VarDecl();
  void ProcDeclarations();
  void ProcHeading(bool function);
  void FormalParameters();
  void FormalSection();
  void ParamGroup();
  void ParamType();
  void Body();
  void Type();
  void StructType();
  void ArrayType();
  void StringType();
  void RecordType();
  void FieldList();
  void FieldDecl();
  void VariantPart();
  void Variant();
  void SimpleType();
  void IndexList();
  void Constant();
  void UnsignedNumber();
  void UnsignedInt();
  void CompoundStatement();
  void StatementSequence();
  void Statement();
  void AssignmentOrCall();
  void CaseStatement();
  void CaseListElement();
  void CaseLabelList();
  void ForStatement();
  void Designator();
  void ActualParameters();
  void Expression();
  void SimpleExpression();
  void Term();
  void Factor();

  // Opens a pair at the look-ahead symbol; ClosePair fills its end from the symbol just read;
  // FinishPair removes it when an error was stored since it opened or its closing word never
  // came.
  int OpenPair();
  void ClosePair(int index);
  void FinishPair(int index, std::size_t errorsBefore);

  std::unique_ptr<TElementList> elements_;
  std::unique_ptr<Scanner> scanner_;
  Symbol t_;   // the symbol just read
  Symbol la_;  // the look-ahead
  int errDist_ = 2;
  int depth_ = 0;
  int routineDepth_ = 0;
  bool tooDeep_ = false;
  TElement* main_ = nullptr;
  TElement* owner_ = nullptr;
  TElement* curType_ = nullptr;
  std::vector<std::string> pieces_;
  bool afterRoutine_ = false;
  std::vector<bool> pairClosed_;
  std::string fileError_;
};
