#include "unAVRUlb2Hex.h"

#include "Paths.h"
#include "UlbRecords.h"
#include "InstructionUtils.h"
#include "unTextOutput.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace {

// The largest word address a JMP or CALL reaches; no AVR has more program memory.
constexpr int kMaxWordAddress = 0x3FFFFF;
// No variable of an 8-bit AVR spans more than its 64 KB data space.
constexpr int kMaxVariableBytes = 65536;

bool LessText(const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) < 0; }

std::string Hex(unsigned v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = kHex[v & 15];
    v >>= 4;
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A word as the records hold it: exactly four hexadecimal digits, most significant first.
bool ParseWord(std::string_view text, unsigned& word) {
  if (text.size() != 4) return false;
  word = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    word = (word << 4) | static_cast<unsigned>(d);
  }
  return true;
}

// The source file name of a unit without its extension ("main.apas" -> "main").
std::string WithoutExtension(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

std::string ReplaceFirstArg(const std::string& text, const std::string& arg) {
  std::size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + arg + text.substr(at + 2);
}

// Raised inside a run for failures that end it as a general failure (message 430).
struct GeneralFailure {};

}  // namespace

TAVRulb2hex::TAVRulb2hex() {
  for (int n = kFirstAvrInstruction; n <= kLastAvrInstruction; ++n)
    Encoders[static_cast<std::size_t>(n)] = [this, n](TULBStructure& rec) { return EncodeRecord(n, rec); };
}

TAVRulb2hex::~TAVRulb2hex() = default;

std::string TAVRulb2hex::MessageTextFor(int Code, const std::string& Arg1, const std::string& Arg2) {
  switch (Code) {
    case hmUnknownInstruction:
      return ReplaceFirstArg("Error in ASM code: Unknown instruction \"%s\"", Arg1);
    case hmCouldNotSaveHex:
      return "Could not save hex: " + Arg1 + (Arg2.empty() ? "" : ": " + Arg2);
    case hmCouldNotReadDbg:
      return "Could not read debug file: " + Arg1;
    case hmCodeOverlap:
      return ReplaceFirstArg("Error in ASM code: Code overlaps earlier code at word address \"%s\"", Arg1);
    case hmBadOpcode:
      return ReplaceFirstArg("Error in ASM code: Invalid opcode \"%s\"", Arg1);
    case hmCouldNotSaveDbg:
      return "Could not save debug file: " + Arg1 + (Arg2.empty() ? "" : ": " + Arg2);
    case hmGeneralFailure:
      return "Error occured while generating HEX";
    case hmInternalError:
      return "Internal error: " + Arg1;
    default:
      return FormatTableMessage(TMessageTable::Asm, Code, Arg1, Arg2);
  }
}

void TAVRulb2hex::ReportError(int Code, TSourcePos Position, const std::string& FileName, const std::string& Arg1,
                              const std::string& Arg2, const std::string& Where) {
  ++ErrorCount;
  if (ErrorCount >= 100 || !OnMessage) return;
  try {
    SendBuildMessage(OnMessage, Code, Position, platform::ExtractFileName(FileName),
                     MessageTextFor(Code, Arg1, Arg2) + Where, mkError);
  } catch (...) {
    // Reporting never ends a build.
  }
}

std::string TAVRulb2hex::InstructionPlace(const TULBFile& dbg, std::size_t index) {
  if (index >= dbg.Count()) return {};
  std::string place;
  for (std::size_t j = index + 1; j-- > 0;) {
    if (dbg[j].Kind() != rkRoutineStart) continue;
    if (j + 1 < dbg.Count() && dbg[j + 1].Kind() == rkLabel) {
      std::string name(UlbLabel(dbg[j + 1]).Text());
      name = name.substr(0, name.find(':'));
      if (!name.empty()) place = " in routine " + name;
    }
    break;
  }
  const UlbInstruction instruction(dbg[index]);
  const int number = instruction.Number();
  // A number outside the table has no text (its message shows the number and operands).
  if ((instruction.Kind() == rkInstruction || instruction.Kind() == rkAsmInstruction) && IsAvrInstruction(number)) {
    // The operands as the record holds them: the failing one may be what names no register.
    std::string text(MnemonicOf(InstructionFamily(number)));
    if (!instruction.Op1().empty()) text += " " + std::string(instruction.Op1());
    if (!instruction.Op2().empty()) text += (instruction.Op1().empty() ? " " : ", ") + std::string(instruction.Op2());
    place += " at \"" + text + "\"";
  }
  return place;
}

int TAVRulb2hex::Find(const std::vector<NamedAddress>& list, const std::string& name) {
  auto it = std::lower_bound(list.begin(), list.end(), name,
                             [](const NamedAddress& e, const std::string& n) { return LessText(e.Name, n); });
  if (it == list.end() || CompareTextNoCase(it->Name, name) != 0) return -1;
  return it->Address;
}

int TAVRulb2hex::FindSymbol(const std::string& name) const {
  int a = Find(symbols_, name);
  if (a >= 0) return a;
  const std::size_t plus = name.rfind('+');
  if (plus == std::string::npos || plus == 0 || plus + 1 >= name.size() || name.size() - plus > 6) return -1;
  int k = 0;
  for (std::size_t i = plus + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    k = k * 10 + (name[i] - '0');
  }
  if (k < 1 || name[plus + 1] == '0') return -1;  // "t+01" names no byte
  const std::string base = name.substr(0, plus);
  auto it = std::lower_bound(symbols_.begin(), symbols_.end(), base,
                             [](const NamedAddress& e, const std::string& n) { return LessText(e.Name, n); });
  if (it == symbols_.end() || CompareTextNoCase(it->Name, base) != 0 || k >= it->Size) return -1;
  return static_cast<int>(std::min<int64_t>(int64_t{it->Address} + k, INT32_MAX));
}

int TAVRulb2hex::LabelAddress(const std::string& Name) const { return Find(labels_, Name); }

// Inline assembler (and the start-up code) names a global as it is declared ("PORTB",
// "SPL"), while its debug record carries the assembler-level name ("_portb"): a name that
// is not found as written is looked up again with the "_" of a public global.
int TAVRulb2hex::FindDeclaredSymbol(const std::string& name) const {
  const int a = FindSymbol(name);
  if (a >= 0 || name.empty() || name[0] == '_') return a;
  return FindSymbol("_" + name);
}

int TAVRulb2hex::SymbolAddress(const std::string& Name) const {
  std::string name = Name;
  if (name.find("+0") != std::string::npos && name.size() >= 2) name.resize(name.size() - 2);
  return FindDeclaredSymbol(name);
}

int TAVRulb2hex::SymbolAddressByte(const std::string& Text) const {
  // "@name" low byte, "@@name" high byte, "@@@name" byte 2 (program-memory word addresses
  // of chips with 256 KB of flash).
  std::string name = Text;
  if (!name.empty() && name[0] == '@') name.erase(0, 1);
  int shift = 0;
  while (shift < 16 && !name.empty() && name[0] == '@') {
    name.erase(0, 1);
    shift += 8;
  }
  int a = FindDeclaredSymbol(name);
  if (a < 0) a = FindSymbol(name + "_1");
  if (a < 0) a = FindSymbol(name + "_0");
  if (a < 0 && name.find("+0") != std::string::npos && name.size() >= 2) a = FindSymbol(name.substr(0, name.size() - 2));
  // The address of a routine (for ICALL through a pointer) is its label's word address.
  if (a < 0) a = LabelAddress(name);
  if (a < 0) return -1;
  return (a >> shift) & 255;
}

int TAVRulb2hex::FrameAdjustValue(const std::string& Text) const {
  bool pop;
  std::string name;
  if (Text.rfind("#Pop", 0) == 0) {
    pop = true;
    name = Text.size() > 5 ? Text.substr(5) : std::string();
  } else if (Text.rfind("#Push", 0) == 0) {
    pop = false;
    name = Text.size() > 6 ? Text.substr(6) : std::string();
  } else {
    return -1;
  }
  for (const auto& [key, fn] : routines_) {
    if (key.empty() || key.compare(0, key.size() - 1, name) != 0 || key.size() - 1 != name.size()) continue;
    return pop ? fn->LocalsSize + fn->ArgsSize : fn->LocalsSize;
  }
  return -1;
}

std::string TAVRulb2hex::SwapWordBytes(const std::string& Word) {
  if (Word.size() < 4) return Word;
  return Word.substr(2, 2) + Word.substr(0, 2);
}

std::string TAVRulb2hex::HexLineChecksum(const std::string& Line) {
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < Line.size(); i += 2) {
    int hi = HexDigit(Line[i]);
    int lo = HexDigit(Line[i + 1]);
    if (hi < 0 || lo < 0) continue;
    sum += static_cast<unsigned>(hi * 16 + lo);
  }
  return Hex((256 - (sum & 255)) & 255, 2);
}

int TAVRulb2hex::EncodeRecord(int number, TULBStructure& record) {
  const UlbInstruction instruction(record);
  EncoderInput in{std::string(instruction.Op1()), std::string(instruction.Op2()), instruction.Address()};
  EncoderOutput out;
  int rc = EncodeInstruction(number, in, *this, out);
  if (rc != EncodeOk) return rc;
  instruction.SetWord(out.Word);
  instruction.SetWord2(out.Word2);
  if (out.ResolvedOp1) instruction.SetOp2(*out.ResolvedOp1);
  return EncodeOk;
}

bool TAVRulb2hex::Progress(const char* text, std::size_t index, std::size_t count) {
  if (!OnProgress) return false;
  // The progress window hears of every 256th part of the records at most, and of the last.
  const std::size_t step = std::max<std::size_t>(1, count / 256);
  if (index % step != 0 && index + 1 != count) return false;
  bool abort = false;
  OnProgress(text, static_cast<int>(index), abort, static_cast<int>(count) - 1);
  return abort;
}

void TAVRulb2hex::BuildTables(TULBFile& dbg, int& result) {
  labels_.clear();
  symbols_.clear();
  routines_.clear();
  wrapWords_ = 0;
  // Routine keys are looked up by locals while the table is still unsorted.
  std::unordered_map<std::string, std::size_t> routineIndex;
  std::unordered_set<std::string> symbolNames;

  const std::size_t count = dbg.Count();
  for (std::size_t i = 0; i < count; ++i) {
    if (Progress("Initializing HEX", i, count)) {
      result = 1;
      break;
    }
    const TULBStructure& rec = dbg[i];
    switch (rec.Kind()) {
      case rkRoutineStart: {
        // The routine's own label record follows its start record.
        if (i + 1 >= count) break;
        const UlbLabel label(dbg[i + 1]);
        const std::string text(label.Text());
        routineIndex.emplace(platform::LowerCase(text), routines_.size());
        routines_.emplace_back(text, std::make_unique<TFunctionList>());
        labels_.push_back({text, label.Address()});
        break;
      }
      case rkLabel: {
        const UlbLabel label(rec);
        std::string name(label.Text());
        std::size_t colon = name.find(':');
        if (colon != std::string::npos) name.erase(colon, 1);
        labels_.push_back({name, label.Address()});
        break;
      }
      case rkMemorySummary:
        // A 12-bit distance reaches every word of a 4K-word flash.
        wrapWords_ = UlbMemorySummary(rec).FlashEnd() == kWrappingFlashWords ? kWrappingFlashWords : 0;
        break;
      case rkConstData: {
        const UlbRomConstant constant(rec);
        const std::string name(constant.AsmName());
        if (constant.Address() != -1 && symbolNames.insert(platform::LowerCase(name)).second)
          symbols_.push_back({name, constant.Address(), 1});
        break;
      }
      case rkDebugVariable: {
        const UlbDebugVariable variable(rec);
        if (variable.Address() == -1) {
          std::string key =
              platform::LowerCase(WithoutExtension(std::string(variable.FileName())) + "_" + std::string(variable.Owner()) + ":");
          auto it = routineIndex.find(key);
          if (it != routineIndex.end()) {
            auto local = std::make_unique<TLocal>();
            local->Name = variable.AsmName();
            local->Size = variable.Size();
            routines_[it->second].second->Locals.Add(std::move(local));
          }
        } else {
          // A multi-byte variable answers for counter, counter+1, ... (see FindSymbol).
          const int size = std::clamp(variable.Size(), 1, kMaxVariableBytes);
          const std::string name(variable.AsmName());
          symbols_.push_back({name, variable.Address(), size});
          symbolNames.insert(platform::LowerCase(name));
        }
        break;
      }
      default:
        break;
    }
  }

  // Sorted for binary search; equal names keep the order they were added in, so a lookup
  // finds the first one the ".dbg" lists.
  auto byName = [](const NamedAddress& a, const NamedAddress& b) { return LessText(a.Name, b.Name); };
  std::stable_sort(labels_.begin(), labels_.end(), byName);
  std::stable_sort(symbols_.begin(), symbols_.end(), byName);
  std::stable_sort(routines_.begin(), routines_.end(),
                   [](const auto& a, const auto& b) { return LessText(a.first, b.first); });

  for (auto& [key, fn] : routines_) {
    fn->LocalsSize = 0;
    fn->ArgsSize = 0;
    for (std::size_t k = 0; k < fn->Locals.Count(); ++k) {
      const TLocal& l = fn->Locals[k];
      if (l.Name.rfind("FARG_", 0) == 0)
        fn->ArgsSize += l.Size;
      else
        fn->LocalsSize += l.Size;
    }
  }
}

bool TAVRulb2hex::WriteHexFile(const TULBFile& dbg, const std::string& HexPath) {
  // The image is laid out by word address; gaps are erased flash (FFFF).
  std::vector<uint16_t> image;
  std::size_t next = 0;  // first word address not yet written
  for (std::size_t i = 0; i < dbg.Count(); ++i) {
    const UlbCodeRecord rec(dbg[i]);
    const int kind = rec.Kind();
    if (!(kind <= 220 || kind == rkConstData)) continue;
    if (!(rec.Encoded() == "1" || !rec.Word().empty())) continue;
    const TSourcePos position = MakePosition(rec.Line(), 0);
    unsigned w1 = 0, w2 = 0;
    const bool two = !rec.Word2().empty();
    if (!ParseWord(rec.Word(), w1)) {
      ReportError(hmBadOpcode, position, "", std::string(rec.Word()), "", InstructionPlace(dbg, i));
      return false;
    }
    if (two && !ParseWord(rec.Word2(), w2)) {
      ReportError(hmBadOpcode, position, "", std::string(rec.Word2()), "", InstructionPlace(dbg, i));
      return false;
    }
    const int address = rec.Address();
    const int64_t last = int64_t{address} + (two ? 1 : 0);
    if (address < 0 || last > kMaxWordAddress) {
      ReportError(amAddressOutOfRange, position, "", "$" + Hex(static_cast<unsigned>(address), 8), "",
                  InstructionPlace(dbg, i));
      return false;
    }
    if (static_cast<std::size_t>(address) < next) {
      ReportError(hmCodeOverlap, position, "", "$" + Hex(static_cast<unsigned>(address), 4), "",
                  InstructionPlace(dbg, i));
      return false;
    }
    image.resize(static_cast<std::size_t>(address), 0xFFFF);
    image.push_back(static_cast<uint16_t>(w1));
    if (two) image.push_back(static_cast<uint16_t>(w2));
    next = image.size();
  }

  std::string text = ":020000020000FC\r\n";
  const std::size_t bytes = image.size() * 2;
  for (std::size_t at = 0; at < bytes; at += 16) {
    if (at > 0 && at % 0x10000 == 0) {
      // Byte addresses above 64 KB: an extended linear address record sets the upper half.
      std::string ext = "02000004" + Hex(static_cast<unsigned>(at >> 16), 4);
      text += ":" + ext + HexLineChecksum(ext) + "\r\n";
    }
    std::string line = "10" + Hex(static_cast<unsigned>(at & 0xFFFF), 4) + "00";
    for (std::size_t w = at / 2; w < at / 2 + 8; ++w) {
      const unsigned word = w < image.size() ? image[w] : 0xFFFF;
      line += Hex(word & 0xFF, 2) + Hex(word >> 8, 2);
    }
    text += ":" + line + HexLineChecksum(line) + "\r\n";
  }
  text += ":00000001FF\r\n";

  std::string reason;
  if (!SaveWholeTextFile(HexPath, text, &reason)) {
    ReportError(hmCouldNotSaveHex, 0, "", HexPath, reason);
    return false;
  }
  return true;
}

int TAVRulb2hex::Run(TULBFile& dbg, const std::string& DbgPath, const std::string& HexPath, bool& saved,
                     std::vector<EncodingUndo>* undo) {
  int result = 0;
  reachedPosition_ = 0;
  BuildTables(dbg, result);

  for (std::size_t i = 0; i + 1 < labels_.size(); ++i) {
    if (platform::LowerCase(labels_[i].Name) == platform::LowerCase(labels_[i + 1].Name)) {
      ReportError(amDuplicateLabel, 0, "", platform::LowerCase(labels_[i].Name), "");
      return 1;
    }
  }

  if (result == 0) {
    const std::size_t count = dbg.Count();
    if (undo) undo->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (Progress("Generating HEX", i, count)) {
        result = 1;
        break;
      }
      TULBStructure& rec = dbg[i];
      const UlbInstruction instruction(rec);
      if (instruction.Kind() != rkInstruction && instruction.Kind() != rkAsmInstruction) continue;
      if (!instruction.Word().empty()) continue;
      const int number = instruction.Number();
      const TSourcePos position = MakePosition(instruction.Line(), 0);
      reachedPosition_ = position;
      ProbeForFault(TBuildStage::Hex);
      if (!IsAvrInstruction(number)) {
        ReportError(hmUnknownInstruction, position, "",
                    std::to_string(i) + "@" + std::to_string(number) + " " + std::string(instruction.Op1()) + " " +
                        std::string(instruction.Op2()),
                    "", InstructionPlace(dbg, i));
        return 1;
      }
      // The encoder reads the operands and replaces the rest: the encoded mark and the second
      // word are taken out (left empty), the second operand (which it may resolve) is kept.
      if (undo) {
        undo->push_back({i, std::string(instruction.Op2()), std::string(instruction.Encoded()),
                         std::string(instruction.Word2())});
        instruction.SetEncoded({});
        instruction.SetWord2({});
      }
      const int rc = Encoders[static_cast<std::size_t>(number)](rec);
      if (rc == EncodeUnreadableRegister) throw GeneralFailure{};
      if (rc != EncodeOk) {
        ReportError(rc - 1, position, "", std::to_string(number), "", InstructionPlace(dbg, i));
        return 1;
      }
      instruction.SetEncoded("1");
    }
  }

  if (result == 0 && !WriteHexFile(dbg, HexPath)) result = 1;

  // The encoded ".dbg" is saved after a written HEX file, after a failed write and after a
  // cancel; not after the encoding failures above.
  saved = true;
  if (dbg.SaveToFile(DbgPath) != 0) {
    ReportError(hmCouldNotSaveDbg, 0, "", DbgPath, dbg.LastError());
    result = 1;
  }
  return result;
}

int TAVRulb2hex::GenerateHex(const std::string& DbgPath, const std::string& HexPath) {
  try {
    TULBFile dbg;
    if (!platform::FileExists(DbgPath) || dbg.LoadFromFile(DbgPath) != 0) {
      // Nothing is written: the ".dbg" stays as it is and no ".hex" appears.
      ReportError(hmCouldNotReadDbg, 0, "", DbgPath, "");
      return 1;
    }
    bool saved = false;
    return Run(dbg, DbgPath, HexPath, saved, nullptr);
  } catch (const GeneralFailure&) {
    ReportError(hmGeneralFailure, 0, "", "", "");
    return 1;
  } catch (...) {
    ReportError(hmInternalError, reachedPosition_, "", InternalFaultText(), "");
    return 1;
  }
}

int TAVRulb2hex::GenerateHex(TULBFile& dbg, const std::string& DbgPath, const std::string& HexPath) {
  bool saved = false;
  std::vector<EncodingUndo> undo;
  int result = 1;
  try {
    result = Run(dbg, DbgPath, HexPath, saved, &undo);
  } catch (const GeneralFailure&) {
    ReportError(hmGeneralFailure, 0, "", "", "");
    result = 1;
  } catch (...) {
    ReportError(hmInternalError, reachedPosition_, "", InternalFaultText(), "");
    result = 1;
  }
  if (!saved) {
    // A failed encoding: the ".dbg" is the linker's, as a link that saved it would have left it.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      const UlbInstruction rec(dbg[it->Index]);
      rec.SetOp2(it->Op2);
      rec.SetEncoded(it->Encoded);
      rec.SetWord({});  // only records without an opcode are encoded
      rec.SetWord2(it->Word2);
    }
    if (dbg.SaveToFile(DbgPath) != 0) ReportError(hmCouldNotSaveDbg, 0, "", DbgPath, dbg.LastError());
  }
  return result;
}
