#pragma once
// The preprocessor that runs over a source text before the token scanner: conditional
// compilation ({$DEFINE}, {$UNDEF}, {$IFDEF}, {$IFNDEF}, {$ELSE}, {$ENDIF}), include files
// ({$I name} or {$INCLUDE name}) and blanking of comments. Directives are written between
// "{$" and "}" or "(*$" and "*)", names in any case. The output keeps every line and
// column of the input: removed text becomes blanks (tabs and line breaks stay); an
// included text is inserted on its directive's line, its line breaks turned into blanks.
//
// The compiler's use:
//   TPascalPreprocessor ppp;
//   ppp.FileName = sourcePath;            // relative includes: this file's folder first,
//   ppp.IncludePaths = searchPaths;       //   then these folders in order
//   if (!ppp.Process(text)) report error 32 with ppp.ErrorMessage;
//   text = ppp.Output;                    // empty after a failure
#include <istream>
#include <ostream>
#include <string>
#include <vector>

class TPascalPreprocessor {
 public:
  // Table size given to every define table of a run.
  static constexpr std::size_t DefineTableSize = 1033;

  bool ProcessIncludes = true;  // handle include directives
  bool ProcessDefines = true;   // handle define, undef and the conditional directives
  bool StripComments = true;    // replace comments by blanks
  // Text of the last run; empty after a failure.
  std::string Output;

  // Path of the source file (where its relative includes are looked up first; including
  // it again is reported as recursion). Empty for a text that comes from no file.
  std::string FileName;
  // Folders searched for include files after the including file's own ("\" reads as
  // "/"; an empty entry is ignored, never taken as the current folder).
  std::vector<std::string> IncludePaths;

  // After a failed run: the message, "(Line: %d): %s", the line being one of the file
  // where the fault lies (the included file's name is then added to the message).
  std::string ErrorMessage;
  // After a failed run: line of the main text where it failed (for a fault inside an
  // included file, the line of the include directive); 0 when unknown.
  int ErrorLine = 0;

  // Preprocesses the whole input into the output stream and `Output`. Answers false on
  // failure, with `ErrorMessage` set and nothing written. Never throws.
  bool Process(std::istream& input, std::ostream& output);
  bool Process(const std::string& input);
};
