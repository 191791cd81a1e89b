#pragma once
// Messages of the build tools (compiler, linker, final assembler) and the two callbacks through
// which they reach the IDE: the numbered message tables, the message record and the progress
// and message events.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A fault of the tools themselves, not of the user's input: a broken invariant, an index out
// of range, memory exhausted. Such faults are never turned into a message of the numbered
// tables on the spot; they unwind to the entry of the stage (compile, link, HEX, listing),
// which reports them once as an internal error with the position it had reached and fails the
// stage. The entries treat every other std::exception the same way.
class KInternalError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The stages an internal fault can be reported from.
enum class TBuildStage { Parse, CodeGen, Link, Hex, Listing };

// A test seam: when set, every stage calls it at a point of its work that it passes on every
// run (a statement, a generated instruction, a placed routine, an assembled line, a listed
// line), and a test lets it throw to play an internal fault there. Unset in the programs.
using TFaultProbe = void (*)(TBuildStage stage);
extern TFaultProbe FaultProbe;
inline void ProbeForFault(TBuildStage stage) {
  if (FaultProbe) FaultProbe(stage);
}

// The text of an internal fault as the entries report it: what the exception says, or a
// fixed text for an exception that is no std::exception. Call it inside a catch block.
std::string InternalFaultText();

// Kinds of a message record.
enum TMessageKind : uint8_t {
  mkError = 0,
  mkHint = 1,
  mkWarning = 2,
  mkStatus = 3,  // a status line ("Success")
};

// A source position: the line in the high 32 bits, the column in the low 32 bits; 0 when
// unknown. Sources of any length keep their positions (a line beyond 65,535 included).
using TSourcePos = int64_t;

// One message for the message window.
struct TErrorStructure {
  int Code = 0;             // message number in its table
  TSourcePos Position = 0;  // line and column (MakePosition); 0 when unknown
  std::string FileName;  // source file name without folder; may be empty
  std::string Text;      // the formatted message
  uint8_t Kind = mkError;
};

// Packs and unpacks a source position (line high, column low, each 32 bits).
constexpr TSourcePos MakePosition(int64_t line, int64_t column) {
  return static_cast<TSourcePos>((static_cast<uint64_t>(static_cast<uint32_t>(line)) << 32) |
                                 static_cast<uint32_t>(column));
}
constexpr int PositionLine(TSourcePos position) { return static_cast<int>(static_cast<uint64_t>(position) >> 32); }
constexpr int PositionColumn(TSourcePos position) {
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(position)));
}

// The message event: the sender creates a new record for every message and hands it over;
// from then on it belongs to the receiver. With no receiver assigned no record is created.
using TBuildMessageEvent = std::function<void(std::unique_ptr<TErrorStructure> message)>;
// The progress event: text, position, a flag the receiver sets when the user cancelled, and
// the total (in this order); the receiver shows position * 100 / total percent.
using TBuildProgressEvent = std::function<void(const std::string& text, int position, bool& abort, int total)>;

// The four message tables. Compiler errors and hints are numbered from 1 (code n is text n),
// the linker and final-assembler tables from 0.
enum class TMessageTable { Errors, Hints, Linker, Asm };

inline constexpr int ErrorMessageCount = 59;     // codes 1..59
inline constexpr int HintMessageCount = 11;      // codes 1..11
inline constexpr int LinkerMessageCount = 5;     // indexes 0..4
inline constexpr int AsmErrorMessageCount = 11;  // indexes 0..10

// The numbers of the table entries as the code names them (the numbers are what users see).
enum TErrorCode : int {
  ecInvalidIdentifier = 1,
  ecUnknownType = 2,
  ecUndeclaredIdentifier = 3,
  ecExpected = 4,
  ecArgumentOutOfRange = 5,
  ecAdditiveSyntax = 6,
  ecFileNotFound = 7,
  ecInvalidCommand = 8,
  ecNotEnoughParameters = 9,
  ecTooManyParameters = 10,
  ecTooManyCharacters = 11,
  ecParametersNotIdentical = 12,
  ecInvalidAsmInstruction = 13,
  ecAlreadyDeclared = 14,
  ecMultiplicativeSyntax = 15,
  ecDefinitionFileCorrupted = 16,
  ecOrgOnlyForInterrupts = 17,
  ecNotEnoughRom = 18,
  ecNotEnoughRam = 19,
  ecExternalNotFound = 20,
  ecInternalError = 21,
  ecRecursiveUses = 22,
  ecOutOfLoop = 23,
  ecParameterMismatch = 24,
  ecAssignToConstant = 25,
  ecConstantArrayNotGlobal = 26,
  ecIncompatibleTypes = 27,
  ecTooManyCharactersIn = 28,
  ecSoftUartBaudRate = 29,
  ecMainLabelInModule = 30,
  ecBreakOutOfLoop = 31,
  ecPreprocessor = 32,
  ecTooComplicated = 33,
  ecDuplicatedLabel = 34,
  ecComplexTypeHere = 35,
  ecEmptyRecord = 36,
  ecUnknownTypeQuoted = 37,
  ecFileNotFoundQuoted = 38,
  ecConstantByReference = 39,
  ecPointerByReference = 40,
  ecImproperOperator = 41,
  ecExitFromMain = 42,
  ecArrayByValue = 43,
  ecUnitCompileFailed = 44,
  ecRecursiveType = 45,
  ecAddingStrings = 46,
  ecPointerToArray = 47,
  ecResultUndefined = 48,
  ecRecursiveCall = 49,
  ecCannotWrite = 50,
  ecDamagedUnit = 51,
  ecDivisionByZero = 52,
  ecNoRamOnDevice = 53,
  ecNestedTooDeeply = 54,
  ecLocalOfOtherRoutine = 55,
  ecForwardHeadingDiffers = 56,
  ecForwardWithoutBody = 57,
  ecRegisterVariable = 58,
  ecRegisterVariableTaken = 59,
};
enum THintCode : int {
  hcVariableNotUsed = 1,
  hcNotInitialized = 2,
  hcResultUndefined = 3,
  hcConstantNotUsed = 4,
  hcOverridesDeclaration = 5,
  hcBaudRateError = 6,
  hcResultMayExceed = 7,
  hcInfiniteLoop = 8,
  hcImplicitTypecast = 9,
  hcUnitRecompiled = 10,
  hcEliminated = 11,
};
enum TLinkerMessageIndex : int {
  lmLinkerError = 0,
  lmNotInitialized = 1,
  lmResultUndefined = 2,
  lmConstantNotUsed = 3,
  lmOverridesDeclaration = 4,
};
// Entries of the final assembler's table the writer names itself (the encoders report theirs
// as numbers of their own).
enum TAsmMessageIndex : int {
  amAddressOutOfRange = 4,
  amDuplicateLabel = 5,
};
static_assert(ecRegisterVariableTaken == ErrorMessageCount && hcEliminated == HintMessageCount &&
              lmOverridesDeclaration + 1 == LinkerMessageCount);

// The raw text of a table entry ("%s" not filled in); empty for a code outside the table.
std::string_view MessageText(TMessageTable table, int code);
std::string_view ErrorMessageText(int code);
std::string_view HintMessageText(int code);
std::string_view LinkerMessageText(int index);
std::string_view AsmErrorMessageText(int index);

// A table entry with its first "%s" filled by a1 and its second by a2 (arguments beyond the
// text's "%s" are ignored). A code outside the table gives "Unknown message <n>" so that a
// wrong number still shows up as a message rather than as an empty row.
std::string FormatTableMessage(TMessageTable table, int code, const std::string& a1 = {}, const std::string& a2 = {});

// The text as a message may show it: control bytes (except TAB), DEL and bytes that are not
// part of a valid UTF-8 character become "#nn" (their decimal code), as a character constant
// is written in a source; everything else stays as it is.
std::string PrintableText(std::string_view text);

// Creates and sends one message when `onMessage` is assigned; nothing is created otherwise.
// The text goes through PrintableText: a message never carries raw bytes of a damaged source.
// A failure inside the receiver is swallowed: reporting must never end a build.
void SendBuildMessage(const TBuildMessageEvent& onMessage, int code, TSourcePos position, const std::string& fileName,
                      const std::string& text, uint8_t kind);

// Counting and sending of numbered messages, as the compiler, the linker and the final
// assembler report them: every error is counted, the first 99 are sent, from the 100th on they
// are only counted. Hints and warnings are neither limited nor counted.
class TMessageReporter {
public:
  static constexpr int MaxReportedErrors = 99;

  TBuildMessageEvent OnError;  // errors
  TBuildMessageEvent OnHint;   // hints and warnings (the linker and assembler use OnError only)
  std::string FileName;        // the current source file's name without folder, or ""
  int ErrorCount = 0;

  // Counts the error and, while under the limit, sends the table entry (kind error) when
  // OnError is assigned. Answers whether the error was within the limit: only then does the
  // caller recover (the compiler skips to the next ";").
  bool Error(TMessageTable table, int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
  // Sends compiler hint-table entry `code` as a hint (kind 1); code 1 ("declared, but was not
  // used") is never reported.
  void Hint(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
  // Sends compiler hint-table entry `code` as a warning (kind 2).
  void Warning(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
};
