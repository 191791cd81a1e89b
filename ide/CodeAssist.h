#pragma once
// The editor's code assistant without the widgets: the completion list at the caret, the
// parameter hint of the call the caret stands in, Find Declaration, and the label scan of
// assembly texts. Each reads the code model of the last finished parse of the editor's text
// and, after a build, the symbol table of that build.
#include <functional>
#include <string>
#include <vector>

#include "unElements.h"

class TPascalParser30;
class TProcessor;

// One completion entry: what replaces the typed word, and the formatted display text.
struct TCompletionEntry {
  std::string Insert;
  std::string Display;
  bool operator==(const TCompletionEntry&) const = default;
};

// The built-in routines that the completion list offers (BuiltIns.h), in their listed order.
void AddBuiltinCompletions(std::vector<TCompletionEntry>& list);

// The completion list for the caret line (from 1): the locals of the routine around the
// caret, the globals and used units, the routines of the text up to the end of that routine,
// the symbol table's routines and unit globals (last loaded first), then the built-ins.
// `table` may be null (no build yet); `fileName` is the editor's file (empty when unnamed).
std::vector<TCompletionEntry> BuildCompletionList(const TPascalParser30& parser, int caretLine,
                                                  TProcessor* table,
                                                  const std::string& fileName);

// The parameter hint for a line with the caret at `caretColumn` (from 1).
struct TParamHint {
  bool Found = false;
  int Index = 0;             // the parameter to emphasise, from 0
  std::string Name;          // the routine's name as found
  std::string Text;          // the hint's item text
};
TParamHint ScanParamHint(const std::string& line, int caretColumn, const TElementList& elements,
                         const TProcessor* table);

// Where Find Declaration goes for a word.
struct TDeclarationTarget {
  enum Action { None, GotoLine, OpenFile } What = None;
  std::string Path;     // OpenFile: the file to open
  int Line = 0;         // from 1; 0 with OpenFile: the caret stays
  int Column = 0;       // from 1
};
// `findInSearchPath` answers the full path of an existing file on the project's search path,
// or "" when there is none.
TDeclarationTarget FindDeclaration(const std::string& word, const TElementList& elements,
                                   const TProcessor* table,
                                   const std::function<std::string(const std::string&)>& findInSearchPath);

// The labels of an assembly text (".asm", ".qil"): one element per label token with its
// line (from 1); routine labels get kind 1 and the type text ": type", the labels inside a
// routine ("_L_" anywhere, or beginning "L_end_") kind 0.
void ScanAsmLabels(const std::string& text, TElementList& out);
