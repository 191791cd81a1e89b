/*
 * Turns message numbers into finished text and delivers it to the receivers of the build tools. A
 * number is looked up in one of four fixed tables, the argument texts are filled in, and
 * unprintable bytes are escaped before the text travels in a record of its own to the callback.
 * The reporter methods at the end drive this path and keep the running error count. A number
 * without an entry is carried as an empty view until the formatter replaces it with a visible
 * text.
 */
#include "unMessages.h"

#include <array>
#include <new>

#include "MessageFormat.h"

namespace {

// Compiler errors: code n is entry n - 1.
constexpr std::array<std::string_view, ErrorMessageCount> kErrorMessages = {
    "'%s' is not a valid identifier",
    "Unknown type '%s'",
    "Identifier '%s' was not declared",
    "Syntax error: Expected '%s' but '%s' found",
    "Argument is out of range %s",
    "Syntax error in additive expression",
    "File '%s' not found",
    "Invalid command '%s'",
    "Not enough parameters",
    "Too many parameters",
    "Too many characters",
    "Actual and formal parameters must be identical",
    "Invalid ASM instruction: \"%s\"",
    "Identifier \"%s\" has been already declared in %s",
    "Syntax error in multiplicative expression",
    "Definition file for %s is corrupted",
    "ORG directive is currently supported for interrupts only",
    "Not enough ROM",
    "Not enough RAM",
    "External procedure \"%s\" used in \"%s\" was not found",
    "Internal error: %s",
    "Unit cannot recursively use itself",
    "%s cannot be used out of loop",
    "Supplied and formal parameters do not match (%s to %s)",
    "Constant cannot be assigned to",
    "Constant array must be declared as global",
    "Incompatible types (%s to %s)",
    "Too many characters (%s)",
    "Soft_Uart cannot be initialized with selected baud rate/device clock",
    "Main label cannot be used in modules",
    "Break/Continue cannot be used out of a loop",
    "Preprocessor Error: %s",
    "Expression is too complicated",
    "Duplicated label %s",
    "Complex type cannot be declared here",
    "Record is empty",
    "Unknown type \"%s\"",
    "File not found \"%s\"",
    "Constant parameter cannot be passed by reference",
    "Pointer parameter cannot be passed by reference",
    "Improper use of operator %s",
    "Exit cannot be called from main block",
    "Array parameter must be passed by reference",
    "Error occured while compiling %s",
    "Recursive types are not allowed",
    "Adding strings is not allowed, use \"concat\" procedure instead",
    "Cannot declare pointer to array, use pointer to structure which has array field",
    "Return value of the function '%s' is not defined",
    "Recursive function call is not allowed",
    "File \"%s\" cannot be written: %s",
    "Damaged unit file \"%s\": %s",
    "Division by zero",
    "Variable '%s' needs RAM, but device %s has none",
    "Declaration is nested too deeply",
    "Identifier '%s' belongs to routine %s and cannot be used in another routine",
    "Heading of '%s' differs from its forward declaration at %s",
    "Routine '%s' is declared forward, but its body is missing",
    "Register variable '%s' must be one of R4 to R11, with all its bytes up to R11",
    "Register variable '%s' would be overwritten by routine %s, whose unit does not know it",
};

// Compiler hints and warnings: code n is entry n - 1. The kind of a message comes from the
// operation that reports it, not from the "Hint:"/"Warning:" in the text.
constexpr std::array<std::string_view, HintMessageCount> kHintMessages = {
    "Hint: Variable '%s' has been declared, but was not used",
    "Warning: Variable '%s' is not initialized",
    "Warning: Return value of the function '%s' is not defined",
    "Hint: Constant '%s' has been declared, but was  not used",  // two blanks, as users know it
    "Warning: Identifier \"%s\" overrides declaration in unit \"%s\"",
    "Warning: Generated baud rate is %s bps (error = %s percent)",
    "Warning: Result size may exceed destination array size",
    "Warning: Infinite loop",
    "Warning: Implicit typecast performed from %s to %s",
    "Hint: Unit '%s' has been recompiled",
    "Hint: Variable '%s' has been eliminated by optimizer",
};

// Indexed from 0, without the shift of the two tables above. Entries 1 to 4 match compiler hints 2
// to 5, so a hint code picks the wrong text here: hint 4 is the unused constant, index 4 the
// overridden declaration.
constexpr std::array<std::string_view, LinkerMessageCount> kLinkerMessages = {
    "Linker error: %s %s",
    "Warning: Variable '%s' is not initialized",
    "Warning: Return value of the function '%s' is not defined",
    "Hint: Constant '%s' has been declared, but was not used",
    "Warning: Identifier \"%s\" overrides declaration in unit \"%s\"",
};

// Equal texts stay separate entries because the position is the number that gets reported: 4, 9
// and 10 read alike, as do 5 to 8. Removing one would shift the numbers behind it and leave an
// empty entry at the end, which the array type accepts silently.
constexpr std::array<std::string_view, AsmErrorMessageCount> kAsmErrorMessages = {
    "Error in ASM code: Argument must be register \"%s\"",
    "Error in ASM code: Register is out of range \"%s\"",
    "Error in ASM code: Constant argument is out of range \"%s\"",
    "Error in ASM code: Label not found \"%s\"",
    "Error in ASM code: Address is out of range \"%s\"",
    "Error in ASM code: Duplicate label found \"%s\"",
    "Error in ASM code: Duplicate label found \"%s\"",
    "Error in ASM code: Duplicate label found \"%s\"",
    "Error in ASM code: Duplicate label found \"%s\"",
    "Error in ASM code: Address is out of range \"%s\"",
    "Error in ASM code: Address is out of range \"%s\"",
};

// Answers an empty view for an index outside the table, which is how callers recognise an unknown
// number. The views point into string literals, so they stay valid for the whole run.
template <std::size_t N>
std::string_view Entry(const std::array<std::string_view, N>& table, long index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)] : std::string_view();
}

}  // namespace

TFaultProbe FaultProbe = nullptr;

// Rethrows the exception being handled so that the handlers below can sort it by type. With no
// exception being handled, the bare throw ends the program through std::terminate.
std::string InternalFaultText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // This handler has to come before the one for std::exception, its base class, which would
    // otherwise take the exception and report the library's own wording.
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what()[0] ? e.what() : "unnamed fault";
  } catch (...) {
    return "unknown fault";
  }
}

// Codes start at 1, so code 59 reads entry 58, while code 0 becomes index -1 and gives an empty
// view.
std::string_view ErrorMessageText(int code) { return Entry(kErrorMessages, long(code) - 1); }
std::string_view HintMessageText(int code) { return Entry(kHintMessages, long(code) - 1); }
std::string_view LinkerMessageText(int index) { return Entry(kLinkerMessages, index); }
std::string_view AsmErrorMessageText(int index) { return Entry(kAsmErrorMessages, index); }

std::string_view MessageText(TMessageTable table, int code) {
  switch (table) {
    case TMessageTable::Errors: return ErrorMessageText(code);
    case TMessageTable::Hints: return HintMessageText(code);
    case TMessageTable::Linker: return LinkerMessageText(code);
    case TMessageTable::Asm: return AsmErrorMessageText(code);
  }
  return {};
}

std::string FormatTableMessage(TMessageTable table, int code, const std::string& a1, const std::string& a2) {
  const std::string_view text = MessageText(table, code);
  // An empty view stands for a missing entry, so a table must not contain an empty text of its
  // own. Compiler error 60 gives "Unknown message 60".
  if (text.empty()) return "Unknown message " + std::to_string(code);
  return platform::FormatMessage(std::string(text), a1, a2);
}

namespace {

// The length of the valid UTF-8 character at the start of `s` (shortest form, no surrogates,
// at most U+10FFFF), or 0.
std::size_t Utf8CharLength(std::string_view s) {
  // Compares bytes as unsigned, since a plain char may be negative from 0x80 on. The first byte is
  // read without a length check, so the text must not be empty.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Checks the length before it reads, so a character cut off by the end of the text counts as
  // invalid.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
  // one byte holds.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 32 && c < 127) || c == '\t') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A valid character is copied whole. Otherwise only its first byte is escaped and the scan
    // resumes at the next one, so the bytes E2 82 41 become #226#130A and the letter after the
    // broken sequence survives.
    if (c >= 0x80) {
      if (const std::size_t n = Utf8CharLength(text.substr(i))) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    out += '#';
    out += std::to_string(c);
    ++i;
  }
  return out;
}

void SendBuildMessage(const TBuildMessageEvent& onMessage, int code, TSourcePos position, const std::string& fileName,
                      const std::string& text, uint8_t kind) {
  if (!onMessage) return;
  // The try block covers the creation of the record as well as the receiver, so running out of
  // memory here loses the message but not the build.
  try {
    auto m = std::make_unique<TErrorStructure>();
    m->Code = code;
    m->Position = position;
    m->FileName = fileName;
    m->Text = PrintableText(text);
    m->Kind = kind;
    onMessage(std::move(m));
  } catch (...) {
    // A receiver that fails must not end the build that reports through it.
  }
}

// The count rises before the limit is tested: error 99 is still sent and answered with true, error
// 100 gives false. The answer depends on the count alone, so it can be true with no receiver
// assigned.
bool TMessageReporter::Error(TMessageTable table, int code, TSourcePos position, const std::string& a1,
                             const std::string& a2) {
  ++ErrorCount;
  if (ErrorCount > MaxReportedErrors) return false;
  if (OnError) SendBuildMessage(OnError, code, position, FileName, FormatTableMessage(table, code, a1, a2), mkError);
  return true;
}

// The suppressed code is filtered in this method only, so the same number passed to Warning would
// be sent.
void TMessageReporter::Hint(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  if (code == hcVariableNotUsed || !OnHint) return;
  SendBuildMessage(OnHint, code, position, FileName, FormatTableMessage(TMessageTable::Hints, code, a1, a2), mkHint);
}

void TMessageReporter::Warning(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  if (!OnHint) return;
  SendBuildMessage(OnHint, code, position, FileName, FormatTableMessage(TMessageTable::Hints, code, a1, a2),
                   mkWarning);
}
