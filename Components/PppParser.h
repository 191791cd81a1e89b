#pragma once
// Recursive parser of the preprocessor: conditionals, defines and includes over the
// lexer's tokens. The output keeps the input's lines and columns: whatever is removed
// becomes blanks (tabs and line breaks stay); only an included text is inserted, on the
// line of its directive, with its own line breaks turned into blanks.
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "PppLexer.h"
#include "PppState.h"

class TPppParser {
 public:
  // Conditionals may nest this deep (counted across included files); deeper nesting is
  // an error rather than a risk to the stack.
  static constexpr int MaxConditionalDepth = 256;
  // Included files may nest this deep.
  static constexpr int MaxIncludeDepth = 64;

  TPppParser(std::istream& input, TPppState* state);
  TPppParser(std::string text, TPppState* state);

  // The preprocessed text. Throws EPppError (lexer and state failures) on bad input.
  std::string Parse();

  // Path of the file the text comes from: relative include names are looked up in its
  // folder first, and including it again is recursion. Empty for a text of no file.
  std::string FileName;

  // Line of the main text where the last failure lies (for a failure inside an included
  // file, the line of the outermost include directive), 0 when unknown.
  int ErrorLine() const { return FErrorLine; }

 private:
  void ParseText(std::string& out, bool active);
  void ParseIfdef(std::string& out, bool active, bool wantDefined);
  void ParseInclude(std::string& out, bool active);
  // Parses the lexer's whole text into `out`; an else or endif that closes nothing is an
  // error.
  void ParseAll(std::string& out, bool active);
  void Next(bool active);

  std::unique_ptr<TPppLexer> FLexer;
  TPppState* FState;
  // Identities of the files being read, outermost first, to catch an include of a file
  // that is already open.
  std::vector<std::string> FOpenFiles;
  // Folders of those files (where their relative includes are looked up first).
  std::vector<std::string> FFolders;
  int FConditionalDepth = 0;
  int FErrorLine = 0;
};
