#pragma once
// What the watch window and the editor's hover hint show of a variable: where it lives, its
// value text in each representation, its address text, the change mark, the expansion of
// arrays and records into child watches, the structured hint, and writing a typed value.
// Reads and writes go through the debugger's ReadData and WriteData only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unDebugger.h"

class TIntermObj;

// Representation codes of TWatchClass::Representation.
enum TWatchRepresentation : uint8_t {
  wrDec = 0, wrHex = 1, wrBin = 2, wrFloat = 3, wrChar = 4, wrPointer = 5
};

// ---- Number texts (never through the process locale) ----

// The four bytes of a 32-bit pattern read as an IEEE-754 single.
float BytesToSingle(uint32_t bits);
// A single as "%.7e" shows it: 1.500000E+000; NAN, INF and -INF.
std::string SingleText(float value);
// A simulated time in microseconds: "1000.00 us", above 1000 us "1.00 ms".
std::string MicrosecondsText(double us);
// A whole number grouped by "," in thousands: 16,000.
std::string GroupedCount(int64_t n);
// Upper-case hexadecimal with at least `digits` digits.
std::string HexText(uint64_t v, int digits);
// Bytes of the Windows-1252 code page as UTF-8 (for showing char values and the ASCII
// column); undefined codes show as U+FFFD.
std::string Cp1252ToUtf8(const std::string& bytes);

// ---- Where a variable lives ----

// A local (Address -1) is reachable only inside its routine's code range.
bool WatchInScope(const TWatchClass& w, const TAbstractDebuger& sim);
// The variable's own address: Address, or R29:R28 + Offset for a local in scope; nullopt
// for a local outside its scope.
std::optional<int> WatchVariableAddress(const TWatchClass& w, const TAbstractDebuger& sim);
// Where the value is: the variable's address, or for a by-reference variable the data
// address stored there.
std::optional<int> WatchValueAddress(const TWatchClass& w, const TAbstractDebuger& sim);
// How many bytes an edit writes at the value address: a pointer variable its own two bytes,
// else 1, 2 or 4 by the value's size.
int WatchEditBytes(const TWatchClass& w);

// ---- Texts ----

// The Value column: "{...}" for a structured variable, "Inaccessible" for a local outside its
// scope, else the value in the watch's representation. Char values are returned as the raw
// bytes of memory (see Cp1252ToUtf8).
std::string FormatWatchValue(const TWatchClass& w, const TAbstractDebuger& sim);
// The Address column: "Inaccessible", or "0x" and at least four hexadecimal digits.
std::string WatchAddressText(const TWatchClass& w, const TAbstractDebuger& sim);
// True when any of the variable's own bytes was written with a new value (change mark 1).
bool WatchValueChanged(const TWatchClass& w, const TAbstractDebuger& sim);
// The address text as a sort key: the number, or 2147483647 when it is not one.
int64_t WatchAddressSortKey(const std::string& addressText);

// ---- The watch tree ----

// A node of the watch tree. A top-level node refers to one of the debugger's variables; a
// child node owns the watch that expansion made for it.
struct TWatchNode {
  TWatchClass* Watch = nullptr;
  std::unique_ptr<TWatchClass> Owned;
  std::vector<std::unique_ptr<TWatchNode>> Children;
};

// A new top-level node on a variable, expanded.
std::unique_ptr<TWatchNode> MakeWatchNode(TWatchClass* w);
// Creates the node's children from its type (array elements, record members), depth first.
void ExpandWatch(TWatchNode& node);
// Sets the representation and signedness of a node and all its descendants.
void ApplyRepresentation(TWatchNode& node, uint8_t representation, bool isSigned);
// An array whose element chain holds no record and no other structured type.
bool IsScalarArray(const TIntermObj* type);
// "{ a, b, { c } }" of a node; a char array is shown as one quoted text.
std::string StructuredValueText(const TWatchNode& node, const TAbstractDebuger& sim);
// Breaks a long hint into lines of about `width` characters, preferring to break after a
// "," or "}".
std::string WrapHintText(std::string s, int width);

// ---- Writing a typed value ----

// The outcome of a text typed into the Value column.
struct TWatchEditResult {
  bool Written = false;
  std::string Error;  // message for an error box; empty: no box
};
// Parses a typed value: "0b..." binary, "0x..." or "$..." hexadecimal, else decimal; under
// the Float representation of a four-byte value, a decimal fraction is stored as a single.
// Writes the value's bytes when the number fits them (signed or unsigned), nothing when the
// text is the shown text, when the local is out of scope or on any error.
TWatchEditResult ApplyWatchText(const TWatchClass& w, TAbstractDebuger& sim, const std::string& text);
// The text without its blanks ("0000 1234" -> "00001234").
std::string StripBlanks(const std::string& s);
// True when v fits `bytes` bytes read as signed or as unsigned.
bool FitsBytes(int64_t v, int bytes);

// The hover hint's variable: a local in scope or a global named Word, else the global
// "<unit>_main_global_<Word>" of the active file's unit. Null when none matches.
TWatchClass* FindHoverWatch(TAbstractDebuger& sim, const std::string& word, const std::string& activeFile);
// "Word = value", or "" when no variable matches.
std::string HoverHintText(TAbstractDebuger& sim, const std::string& word, const std::string& activeFile);
