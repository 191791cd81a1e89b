/*
 * Turns the assembler bodies of a Pascal unit into AVR program words. ReadUnitAsm collects the
 * routines, passing each line inside an asm block through NormaliseAsmLine, and BuildLibraryImage
 * lays them out behind call stubs and encodes them in two passes over one item list. The text
 * written during the second pass can go to AssembleWithBinutils, which returns words in the same
 * form for comparison. Failures come back as false with a message, and the output may then be
 * partly filled.
 */
#include "RtlImage.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Paths.h"
#include "TempDir.h"
#include "unAVREncoders.h"
#include "InstructionUtils.h"

namespace e2e {

namespace {

// The character after the word must not continue an identifier: "end;" matches "end", but
// "endloop" and "end_1" do not.
bool StartsWithWord(const std::string& lowerTrimmed, const std::string& word) {
  if (lowerTrimmed.compare(0, word.size(), word) != 0) return false;
  if (lowerTrimmed.size() == word.size()) return true;
  const char next = lowerTrimmed[word.size()];
  return !std::isalnum(static_cast<unsigned char>(next)) && next != '_';
}

std::string WithoutComment(const std::string& line) {
  const auto c = line.find("//");
  return c == std::string::npos ? line : line.substr(0, c);
}

// Lets the encoders resolve operands against the label map from pass 1. Item text is upper case
// and the map's keys are lower case, so names are lowered before the lookup.
class LabelTable : public IOperandLookup {
public:
  std::map<std::string, uint32_t>* labels = nullptr;
  int LabelAddress(const std::string& name) const override {
    auto it = labels->find(platform::LowerCase(name));
    return it == labels->end() ? -1 : int(it->second);
  }
  // Only labels have addresses here; the other lookups give the same -1 as an unknown label.
  int SymbolAddress(const std::string&) const override { return -1; }
  int SymbolAddressByte(const std::string&) const override { return -1; }
  int FrameAdjustValue(const std::string&) const override { return -1; }
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

// The pointer refers into Routines, so it holds only until that vector changes.
const UnitRoutine* UnitAsm::Find(const std::string& asmName) const {
  for (const UnitRoutine& r : Routines)
    if (r.AsmName == platform::LowerCase(asmName)) return &r;
  return nullptr;
}

// For example, "  ldi r16, 5 // x" becomes "LDI", a TAB and "R16,5". A blank line returns false
// and leaves `line` untouched.
bool NormaliseAsmLine(const std::string& sourceLine, UnitAsmLine& line) {
  const std::string text = platform::UpperCase(platform::Trim(WithoutComment(sourceLine)));
  if (text.empty()) return false;
  if (text.back() == ':') {
    line.IsLabel = true;
    line.Text = platform::Trim(text.substr(0, text.size() - 1));
    return true;
  }
  line.IsLabel = false;
  const auto gap = text.find_first_of(" \t");
  if (gap == std::string::npos) {
    line.Text = text;
    return true;
  }
  std::string operands;
  for (char c : text.substr(gap))
    if (c != ' ' && c != '\t') operands += c;
  line.Text = text.substr(0, gap) + "\t" + operands;
  return true;
}

bool ReadUnitAsm(const std::string& path, UnitAsm& unit, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  unit = UnitAsm();
  unit.UnitName = platform::LowerCase(std::filesystem::path(path).stem().string());
  // Points into unit.Routines, where push_back may move the elements, so it is set again after
  // each one.
  UnitRoutine* current = nullptr;
  bool inAsm = false;
  std::string raw;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string lower = platform::LowerCase(platform::Trim(WithoutComment(raw)));
    if (inAsm) {
      // Only an "end" closes the block; until then even a line reading "begin" is taken as
      // assembler.
      if (StartsWithWord(lower, "end")) {
        inAsm = false;
        continue;
      }
      UnitAsmLine line;
      line.SourceLine = lineNumber;
      if (NormaliseAsmLine(raw, line)) current->Lines.push_back(line);
      continue;
    }
    if (lower.empty()) continue;
    if (StartsWithWord(lower, "procedure") || StartsWithWord(lower, "function")) {
      // In unit "math", "procedure mul8(a: byte);" gives "mul8" and so the routine name
      // "math_mul8".
      std::string name = platform::Trim(lower.substr(lower.find(' ')));
      const auto end = name.find_first_of(" (;:");
      if (end != std::string::npos) name.resize(end);
      unit.Routines.push_back(UnitRoutine{unit.UnitName + "_" + name, {}, true});
      current = &unit.Routines.back();
      continue;
    }
    // Lines before the first routine heading belong to no routine. This also means inAsm is never
    // set while current is null.
    if (!current) continue;
    if (lower == "asm") {
      inAsm = true;
      continue;
    }
    // Anything else between headings, such as a declaration or a Pascal statement, marks the
    // routine as more than assembler.
    if (lower != "begin" && lower != "end;" && lower != "end.") current->OnlyAsm = false;
  }
  return true;
}

bool BuildLibraryImage(const UnitAsm& unit, LibraryImage& image, std::string& error) {
  image = LibraryImage();
  struct Item {
    bool label;
    std::string text;
    std::string where;
  };
  std::vector<Item> items;
  // RCALL and RJMP take one word each, so stub i starts at word 2 * i: stub 3 is at word 6, and
  // its call returns to the jump at word 7.
  for (std::size_t i = 0; i < unit.Routines.size(); ++i) {
    const std::string n = std::to_string(i);
    items.push_back({true, "STUB_" + n, ""});
    items.push_back({false, "RCALL\t" + platform::UpperCase(unit.Routines[i].AsmName), ""});
    items.push_back({true, "STUBEND_" + n, ""});
    items.push_back({false, "RJMP\tSTUBEND_" + n, ""});
  }
  for (const UnitRoutine& r : unit.Routines) {
    items.push_back({true, platform::UpperCase(r.AsmName), ""});
    for (const UnitAsmLine& l : r.Lines)
      items.push_back({l.IsLabel, l.Text, r.AsmName + " line " + std::to_string(l.SourceLine)});
    items.push_back({false, "RET", r.AsmName});
  }

  // Pass 1: addresses.
  uint32_t address = 0;
  // Opcode numbers by item index, kept for pass 2; labels leave theirs at 0.
  std::vector<int> numbers(items.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.label) {
      const std::string key = platform::LowerCase(it.text);
      // All routines share one label namespace, so a local label used in two of them is refused.
      if (!image.Labels.emplace(key, address).second) {
        error = "label defined twice: " + it.text;
        return false;
      }
      continue;
    }
    std::string mnemonic, op1, op2;
    SplitAsmLine2(it.text, mnemonic, op1, op2);
    numbers[i] = MnemonicToOpcode(mnemonic);
    if (numbers[i] == 0) {
      error = "unknown mnemonic in " + it.where + ": " + it.text;
      return false;
    }
    // The size depends on the opcode alone, so forward branches need no resolved operand yet.
    address += uint32_t(EncodedWordCount(numbers[i]));
  }
  for (std::size_t i = 0; i < unit.Routines.size(); ++i)
    image.Stubs[unit.Routines[i].AsmName] = image.Labels.at("stub_" + std::to_string(i));

  // Pass 2: encoding, and the same program as assembler text.
  LabelTable lookup;
  lookup.labels = &image.Labels;
  std::ostringstream text;
  address = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.label) {
      text << it.text << ":\n";
      continue;
    }
    text << "\t" << it.text << "\n";
    std::string mnemonic;
    EncoderInput input;
    SplitAsmLine2(it.text, mnemonic, input.Op0, input.Op1);
    // The instruction's own word address, from which relative jumps and calls get their distance.
    input.Address = int32_t(address);
    EncoderOutput out;
    if (int rc = EncodeInstruction(numbers[i], input, lookup, out)) {
      error = "encoder refused (" + std::to_string(rc) + ") " + it.where + ": " + it.text;
      return false;
    }
    image.Words.push_back(uint16_t(std::stoul(out.Word, nullptr, 16)));
    // Two-word instructions fill Word2. The words pushed must match EncodedWordCount, or later
    // labels would no longer match their places in Words.
    if (!out.Word2.empty()) image.Words.push_back(uint16_t(std::stoul(out.Word2, nullptr, 16)));
    address += uint32_t(EncodedWordCount(numbers[i]));
  }
  image.AssemblerText = text.str();
  return true;
}

bool HaveAvrBinutils() {
  // The && chain gives 0 only when all three tools start and succeed.
  return std::system("avr-as --version >/dev/null 2>&1 && avr-ld --version >/dev/null 2>&1 && "
                     "avr-objcopy --version >/dev/null 2>&1") == 0;
}

bool AssembleWithBinutils(const std::string& text, const std::string& core, std::vector<uint16_t>& words,
                          std::string& error) {
  TempDir dir;
  if (dir.Path().empty()) {
    error = "no temporary folder";
    return false;
  }
  const std::string s = dir / "lib.s", o = dir / "lib.o", elf = dir / "lib.elf", bin = dir / "lib.bin",
                    log = dir / "log.txt";
  // The temporary stream closes at the end of this statement, so the source is on disk before
  // avr-as reads it.
  std::ofstream(s, std::ios::binary) << text;
  // The first redirection creates the log and the later ones append, so it holds the messages up
  // to the step that failed.
  const std::string cmd = "avr-as -mmcu=" + core + " " + Quoted(s) + " -o " + Quoted(o) + " >" + Quoted(log) +
                          " 2>&1 && avr-ld -m " + core + " -Ttext 0 " + Quoted(o) + " -o " + Quoted(elf) +
                          " >>" + Quoted(log) + " 2>&1 && avr-objcopy -O binary " + Quoted(elf) + " " +
                          Quoted(bin) + " >>" + Quoted(log) + " 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::ifstream l(log);
    error = std::string(std::istreambuf_iterator<char>(l), std::istreambuf_iterator<char>());
    return false;
  }
  std::ifstream b(bin, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  words.clear();
  // Flash words are stored low byte first: bytes 0C 94 become 0x940C. An odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(uint16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  return true;
}

}  // namespace e2e
