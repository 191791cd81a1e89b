#include "unListExporter.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iterator>
#include <optional>

#include "NumberText.h"
#include "ReadFile.h"
#include "Paths.h"
#include "TextLines.h"
#include "UlbRecords.h"
#include "InstructionUtils.h"
#include "unMessages.h"
#include "unTextOutput.h"

namespace {

// A source file that is not found reads as this many empty lines.
constexpr int kMissingSourceLines = 20001;

const char* const kStarLine = ";*********************************************************";
const char* const kBlankBoxLine = ";**                                                     **";
const char* const kTableDash = "//----------------------------------------------";

// "$" and at least four upper-case hexadecimal digits; -1 gives $FFFFFFFF.
std::string AddressText(int32_t address) {
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t v = static_cast<uint32_t>(address);
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  return "$" + digits;
}

// Lines of a text file split at CR LF, LF or CR.
bool LoadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (!platform::ReadRegularFile(path, text).Ok()) return false;
  // An empty file has no lines.
  lines = text.empty() ? std::vector<std::string>{} : platform::SplitLines(text);
  return true;
}

void SortNoCase(std::vector<std::string>& lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) < 0; });
}

// A block: its lines followed by one empty line.
void AppendBlock(std::vector<std::string>& out, const std::vector<std::string>& block) {
  out.insert(out.end(), block.begin(), block.end());
  out.emplace_back();
}

// The assembler text of an instruction record; addressing variants read as their family.
std::string InstructionText(const TULBStructure& rec) {
  const UlbInstruction instruction(rec);
  int n = instruction.Number();
  int family = InstructionFamily(n);
  return FormatAsmInstruction(family != 0 ? family : n, std::string(instruction.Op1()), std::string(instruction.Op2()));
}

// An operand as a stand-alone Atmel-syntax assembler reads it. The listing keeps the final
// assembler's own forms: "@name", "@@name" and "@@@name" for the bytes of an address, and a
// bare data-space address for an I/O register (which the ".avrs" defines by its data-space
// address, so an I/O instruction names it 32 lower).
// The compiler's own names hold "?", which the assembler does not take in a symbol.
std::string StudioSymbols(std::string text) {
  for (std::size_t at = text.find('?'); at != std::string::npos; at = text.find('?', at)) text.replace(at, 1, "_Q_");
  return text;
}

std::string StudioOperand(std::string_view text, bool ioOperand) {
  std::string t = StudioSymbols(platform::Trim(std::string(text)));
  // A register written in hexadecimal ("R$1F") in inline assembler.
  if (t.size() > 2 && (t[0] == 'R' || t[0] == 'r') && t[1] == '$') {
    int n = 0;
    if (auto v = platform::TextToInt(t.substr(1)); v && *v >= 0 && *v < 32) n = static_cast<int>(*v);
    else return t;
    return "R" + std::to_string(n);
  }
  static const char* const kByteFunctions[] = {"LOW(", "HIGH(", "BYTE3("};
  int at = 0;
  while (at < 3 && at < static_cast<int>(t.size()) && t[static_cast<std::size_t>(at)] == '@') ++at;
  if (at > 0 && t.size() > static_cast<std::size_t>(at)) return kByteFunctions[at - 1] + t.substr(static_cast<std::size_t>(at)) + ")";
  if (ioOperand && !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return "(" + t + ")-$20";
  return t;
}

// The constant of ADIW and SBIW from their opcode (the operand text may be a frame-size name
// that only the final assembler knows).
std::optional<int> WordImmediate(std::string_view word) {
  unsigned w = 0;
  if (word.size() != 4) return std::nullopt;
  for (char c : word) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                              : -1;
    if (d < 0) return std::nullopt;
    w = w * 16 + static_cast<unsigned>(d);
  }
  return static_cast<int>((w & 0x0F) | ((w >> 2) & 0x30));
}

// The instruction as the ".avrs" writes it.
std::string StudioInstructionText(const TULBStructure& rec) {
  const UlbInstruction instruction(rec);
  const int n = instruction.Number();
  const int family = InstructionFamily(n) != 0 ? InstructionFamily(n) : n;
  std::string first(instruction.Op1()), second(instruction.Op2());
  const bool ioFirst = family == aiOUT || family == aiSBI || family == aiCBI || family == aiSBIC || family == aiSBIS;
  first = StudioOperand(first, ioFirst);
  second = StudioOperand(second, family == aiIN);
  if ((family == aiADIW || family == aiSBIW) && !second.empty() && second[0] == '#')
    if (const auto k = WordImmediate(UlbCodeRecord(rec).Word())) second = std::to_string(*k);
  return FormatAsmInstruction(family, first, second);
}

// One line of a CR LF text, from its pieces.
void AppendLine(std::string& text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view p : pieces) text += p;
  text += "\r\n";
}

}  // namespace

TListExporter::TListExporter() : Ulb(std::make_unique<TULBFile>()) {}

TListExporter::~TListExporter() = default;

std::string TListExporter::Now() const {
  if (DateTimeText) return DateTimeText();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string TListExporter::SourceLineText(const std::vector<SourceText>& sources, const std::string& file,
                                          int line) const {
  std::string text = "^" + file + "," + std::to_string(line);
  auto it = std::find_if(sources.begin(), sources.end(),
                         [&file](const SourceText& s) { return platform::SameText(s.Name, file); });
  if (it == sources.end()) return text + "unresolved line";
  text += " :: \t\t\t";
  const int count = it->Found ? static_cast<int>(it->Lines.size()) : kMissingSourceLines;
  if (line < 1 || line > count) return text + "unresolved line";
  if (!it->Found) return text;
  return text + platform::Trim(it->Lines[static_cast<std::size_t>(line - 1)]);
}

int TListExporter::Export(const std::string& ListPath, int WithAsm) {
  UnwrittenFiles.clear();
  InternalError.clear();
  if (!platform::FileExists(DbgFileName)) return 1;
  Ulb = std::make_unique<TULBFile>();
  if (Ulb->LoadFromFile(DbgFileName) != 0) return 1;
  return Guarded(*Ulb, ListPath, WithAsm);
}

int TListExporter::Export(const TULBFile& dbg, const std::string& ListPath, int WithAsm) {
  UnwrittenFiles.clear();
  InternalError.clear();
  return Guarded(dbg, ListPath, WithAsm);
}

int TListExporter::Guarded(const TULBFile& dbg, const std::string& ListPath, int WithAsm) {
  reachedLine_ = 0;
  try {
    return Build(dbg, ListPath, WithAsm);
  } catch (...) {
    InternalError = InternalFaultText() + " (at source line " + std::to_string(reachedLine_) + ")";
    return 1;
  }
}

std::vector<TListExporter::SourceText> TListExporter::LoadSources(const TULBFile& dbg) const {
  // The table at the end of the ".dbg", read from its last record backwards.
  std::vector<SourceText> sources;
  for (std::size_t i = dbg.Count(); i-- > 0;) {
    const TULBStructure& rec = dbg[i];
    if (rec.Kind() != rkSourceFile) break;
    SourceText src;
    src.Name = UlbSourceFile(rec).FileName();
    std::string path = Project ? Project->FindInSearchPath(src.Name) : std::string();
    if (path.empty() && Project) {
      for (const auto& dir : Project->SearchPath) {
        if (platform::FileExists(dir + src.Name)) {
          path = dir + src.Name;
          break;
        }
      }
    }
    src.Found = !path.empty() && LoadLines(path, src.Lines);
    sources.push_back(std::move(src));
  }
  return sources;
}

TListExporter::ListedProgram TListExporter::ListRecords(const TULBFile& dbg, const std::vector<SourceText>& sources) {
  ListedProgram out;
  // Frame-relative locals: their frame offsets in the data-segment block.
  for (std::size_t i = 0; i < dbg.Count(); ++i) {
    const UlbDebugVariable variable(dbg[i]);
    if (variable.Kind() == rkDebugVariable && variable.Address() == -1)
      // A frame-relative local has no data address of its own: the line names it for the
      // reader as a comment (its name need not be an assembler symbol).
      out.dataSegment.push_back(";\t\t" + std::string(variable.AsmName()) + ":\t\t\t .byte " +
                                std::to_string(variable.Size()) + "\t;" + std::to_string(variable.FrameOffset()));
  }

  enum { Code, AfterVariable, AfterConstant } state = Code;
  int64_t nextWord = 0;  // where the AVR Studio source stands after ".org $0"
  // Labels wait for the next word: when an ".org" has to come before that word, the labels
  // belong after it, or the assembler gives them the address before the gap.
  std::string pendingLabels;
  auto flushLabels = [&out, &pendingLabels]() {
    out.studio += pendingLabels;
    pendingLabels.clear();
  };
  for (std::size_t i = 0; i < dbg.Count(); ++i) {
    const TULBStructure& rec = dbg[i];
    const UlbCodeRecord code(rec);
    if (rec.Kind() == rkInstruction || rec.Kind() == rkAsmInstruction) reachedLine_ = code.Line();
    ProbeForFault(TBuildStage::Listing);
    const std::string address = AddressText(code.Address());
    switch (rec.Kind()) {
      case rkRoutineStart: {
        const std::string name{UlbRoutineStart(rec).Name()};
        out.procedures.push_back(";*** procedure  \t" + name + "  ***;");
        out.procedures.push_back(address + "\t\t" + name);
        break;
      }
      case rkInstruction:
      case rkAsmInstruction: {
        const std::string text = InstructionText(rec);
        AppendLine(out.listing, {address, "\t$", code.Word(), "\t", code.Word2(), "\t", text});
        // The assembler would place words one after the other; a gap (between vectors, say)
        // needs an ".org" to keep every word at its address.
        if (code.Address() > nextWord) AppendLine(out.studio, {".org\t", address});
        flushLabels();
        nextWord = int64_t{code.Address()} + (code.Word2().empty() ? 1 : 2);
        if (state == Code)
          AppendLine(out.studio, {"\t", StudioInstructionText(rec)});
        else
          AppendLine(out.studio, {"\t.DW $", code.Word()});  // a whole word: ".DB" would keep one byte
        break;
      }
      case rkLabel: {
        const UlbLabel label(rec);
        out.labels.push_back(address + "\t\t" + std::string(label.Text()));
        AppendLine(out.listing, {address, "\t", label.Word(), "\t", label.Text()});
        AppendLine(pendingLabels, {StudioSymbols(std::string(label.Text()))});
        break;
      }
      case rkSourceLine: {
        const UlbSourceLine source(rec);
        if (InsertSourceLines)
          AppendLine(out.listing, {SourceLineText(sources, std::string(source.FileName()), source.Line())});
        break;
      }
      case rkConstData:
        flushLabels();
        if (state == AfterVariable) AppendLine(out.studio, {".CSEG"});
        state = AfterConstant;
        AppendLine(pendingLabels, {"\t", UlbRomConstant(rec).DisplayName(), ":"});
        break;
      case rkDebugVariable: {
        const UlbDebugVariable variable(rec);
        const std::string name(variable.AsmName());
        out.variables.push_back(address + "\t\t" + name);
        // A variable with an address (a device register, or a global the linker placed) is
        // defined at that address: reserving it in the data segment would give it another.
        if (variable.Address() != -1)
          out.dataSegment.push_back("\t\t.equ\t" + StudioSymbols(name) + " = " + AddressText(variable.Address()) + "\t; .byte " +
                                    std::to_string(variable.Size()));
        if (out.includeName.empty())
          out.includeName = platform::ChangeFileExt(std::string(variable.FileName()), ".inc");
        state = AfterVariable;
        break;
      }
      default:
        break;
    }
  }

  flushLabels();
  SortNoCase(out.procedures);
  SortNoCase(out.labels);
  SortNoCase(out.variables);
  SortNoCase(out.dataSegment);
  return out;
}

std::string TListExporter::ListingHeader(const std::string& now) const {
  return JoinCrLf({
      ";  ASM code generated by quorVirtualMachine for AVR - V. 4.0.0",
      ";  Date/Time: " + now,
      ";  Info: " + InfoAddress,
      "",
      "",
      "; ADDRESS\tOPCODE\tASM",
      "; ----------------------------------------------",
  });
}

std::vector<std::string> TListExporter::StudioHeader(const std::string& now, const ListedProgram& program) const {
  std::string dateBox = (now + "    ").substr(0, 22);
  dateBox.resize(22, ' ');
  std::string infoBox = ";**       Info: " + InfoAddress;
  if (infoBox.size() < 56) infoBox.resize(56, ' ');
  infoBox += "**";
  std::vector<std::string> avrs = {
      kStarLine,
      ";**  Generated by quorVirtualMachine for AVR - V4.0.0  **",
      kBlankBoxLine,
      kBlankBoxLine,
      ";**       Date/Time: " + dateBox + "             **",
      infoBox,
      kBlankBoxLine,
      ";**       ASM Code designed for AVR Studio 4.00         **",
      kStarLine,
      "",
      "",
      ".nolist",
      // The device's definitions file is named for reference only: the data segment below
      // defines every register and variable the code names, so the file assembles alone.
      ";.include \"" + program.includeName + "\"  ; not needed: the names used are defined below",
      ".list",
      "",
      "",
      kStarLine,
      ";**       Global Variables                              **",
      kStarLine,
      ".dseg",
  };
  AppendBlock(avrs, program.dataSegment);
  avrs.emplace_back();
  avrs.insert(avrs.end(), {kStarLine, ";**      Main program                                   **", kStarLine, ".cseg",
                           ".org\t$0"});
  return avrs;
}

std::vector<std::string> TListExporter::AddressTables(const ListedProgram& program) {
  // The listing before them ends as a block (its lines and an empty line), then an empty line.
  std::vector<std::string> lst = {"", ""};
  lst.insert(lst.end(), {"//** Procedures locations **", "//ADDRESS\t\tPROCEDURE", kTableDash});
  AppendBlock(lst, program.procedures);
  lst.emplace_back();
  lst.insert(lst.end(), {"//** Labels locations **", "//ADDRESS\t\tLABEL", kTableDash});
  AppendBlock(lst, program.labels);
  lst.emplace_back();
  lst.insert(lst.end(), {"//** Variables locations **", "//ADDRESS\t\tVARIABLE", kTableDash});
  AppendBlock(lst, program.variables);
  lst.emplace_back();
  return lst;
}

int TListExporter::Build(const TULBFile& dbg, const std::string& ListPath, int WithAsm) {
  const std::vector<SourceText> sources = LoadSources(dbg);
  const ListedProgram program = ListRecords(dbg, sources);
  const std::string now = Now();
  const std::string header = ListingHeader(now);
  const std::vector<std::string> avrs = StudioHeader(now, program);

  auto save = [this](const std::string& path, std::initializer_list<std::string_view> pieces) {
    std::string reason;
    if (!SaveWholeTextFile(path, pieces, &reason)) UnwrittenFiles.push_back({path, reason});
  };
  if (WithAsm != 0) {
    save(platform::ChangeFileExt(ListPath, ".asm"), {header, program.listing});
    save(platform::ChangeFileExt(ListPath, ".avrs"), {JoinCrLf(avrs), program.studio});
  }
  save(ListPath, {header, program.listing, JoinCrLf(AddressTables(program))});
  return UnwrittenFiles.empty() ? 0 : 1;
}
