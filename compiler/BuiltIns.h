#pragma once
// The built-in routines of the dialect, one table for everything that knows them: the
// compiler recognises a name and compiles its calls with the entry's handler; the IDE lists
// the routines in the editor's completion list, and the code explorer's help tree (the
// shipped "built_in.txt", checked against the table by a test) shows the same ones in the
// same order; device units may not declare the names (tools/devgen reads them from the
// table). The help index ("help/keywords.txt") has an entry for every name. The table sits
// beside the handlers (unPascalCompilerAVR_Builtin.cpp); this header is what the other
// readers see.
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TPascalCompiler;
class TVariable;

// How a built-in's arguments are written.
enum class BuiltinArgs {
  None,         // no arguments
  Constant,     // "(" constant ")"
  Value,        // "(" expression ")"
  Target,       // "(" variable, and more after a "," ")"
  EmptyParens,  // nothing or "()"
  Label,        // a label's name
};

// The shapes whose "(" the compiler reads before it hands the call to the handler.
constexpr bool OpensWithParen(BuiltinArgs args) {
  return args == BuiltinArgs::Constant || args == BuiltinArgs::Value || args == BuiltinArgs::Target;
}

// One call while it is compiled.
struct BuiltinCall {
  const std::string& Name;  // lower case
  int Variant;              // the entry's: tells apart the names that share a handler
  TVariable* Context;       // where the value goes, null when none
  int Errors;               // the error count before the call
};

// Compiles the call after its name (and its "(", by its shape); answers its value or null.
using BuiltinHandler = TVariable* (*)(TPascalCompiler& c, const BuiltinCall& call);

// How the IDE lists a built-in; `{}` for one it does not list.
struct BuiltinListing {
  int Place = -1;                    // in the IDE's lists, from 0; -1: not listed
  const char* Shown = nullptr;       // the name as listed
  // The completion list's entry: "function", "procedure" or "asm", and the text after the
  // name; no kind: only in the help tree.
  const char* Kind = nullptr;
  const char* Signature = nullptr;
};

struct BuiltinEntry {
  const char* Name;  // lower case
  BuiltinArgs Args;
  // A unit that calls it depends on the clock (and records the clock it was compiled for).
  bool UsesClock;
  BuiltinHandler Handler;
  int Variant;
  BuiltinListing Listing;
};

// Every built-in routine, in the compiler's order.
std::span<const BuiltinEntry> BuiltinTable();

// The entry of a built-in's name (lower case); null when it is none.
const BuiltinEntry* FindBuiltin(std::string_view lowerName);

// The listed entries in their listed order.
std::vector<const BuiltinEntry*> ListedBuiltins();
