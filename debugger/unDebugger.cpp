/*
 * Keeps the loaded program, the data memory with its change marks, the watches and the breakpoints
 * that a debugger such as the simulator works on. LoadProgram turns ordered instruction records
 * into a table whose index is the word address, then calls ProgramLoaded so that a derived class
 * can follow. Lookups of records and file names answer an index out of range with null or an empty
 * text. Flag updates pass through WriteData, which marks the bytes that change.
 */
#include "unDebugger.h"

#include <algorithm>
#include <bit>

#include "Paths.h"
#include "SimFlags.h"
#include "unUlbReader.h"

TStatusRegister TStatusRegister::FromByte(uint8_t b) {
  TStatusRegister s;
  s.C = b & 1; s.Z = b & 2; s.N = b & 4; s.V = b & 8;
  s.S = b & 16; s.H = b & 32; s.T = b & 64; s.I = b & 128;
  return s;
}

uint8_t TStatusRegister::ToByte() const {
  return uint8_t(I << 7 | T << 6 | H << 5 | S << 4 | V << 3 | N << 2 | Z << 1 | int(C));
}

int TVarStringList::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].first == key) return static_cast<int>(i);
  return -1;
}

// Keys are not checked for duplicates, and IndexOf finds the first. The returned pointer stays
// valid while the list grows, because only the owning pointers move.
TWatchClass* TVarStringList::Add(const std::string& key, std::unique_ptr<TWatchClass> obj) {
  Items.emplace_back(key, std::move(obj));
  return Items.back().second.get();
}

void TBreakpointList::Add(const std::string& file, int line) {
  Items.emplace_back(file, line);
  ++Gen;
}

bool TBreakpointList::Remove(const std::string& file, int line) {
  for (auto it = Items.begin(); it != Items.end(); ++it)
    if (it->second == line && platform::SameText(it->first, file)) {
      Items.erase(it);
      // The count moves only when an entry really went; a line added twice needs two removals.
      ++Gen;
      return true;
    }
  return false;
}

std::vector<int> TBreakpointList::LinesOf(const std::string& file) const {
  std::vector<int> lines;
  for (const auto& item : Items)
    if (platform::SameText(item.first, file)) lines.push_back(item.second);
  return lines;
}

void TBreakpointList::Clear() {
  Items.clear();
  ++Gen;
}

TAbstractDebuger::TAbstractDebuger(TMcuInfo* mcuInfo)
    : McuInfo(mcuInfo),
      VariableList(std::make_unique<TVarStringList>()),
      ReaderObj(std::make_unique<TUlbReader>(SourceFileList)) {}

TAbstractDebuger::~TAbstractDebuger() = default;

void TAbstractDebuger::UpdateFlags(int A, int B, int Instruction) {
  uint8_t s = ComputeArithmeticFlags(Data[ADDR_SREG], Instruction, unsigned(A), unsigned(B));
  WriteData(ADDR_SREG, s);
}

void TAbstractDebuger::StoreSREG() {
  // The SREG byte is the master copy of the flags, so storing it again only keeps its mark.
  WriteData(ADDR_SREG, Data[ADDR_SREG]);
}

// The address wraps to 16 bits and the value to 8, so address -1 means 0xFFFF. Writing an equal
// byte sets no mark, and a mark already set stays.
void TAbstractDebuger::WriteData(int Address, int Value) {
  uint16_t a = static_cast<uint16_t>(Address);
  uint8_t v = static_cast<uint8_t>(Value);
  if (Data[a] != v) {
    Changed[a] = 1;
    Data[a] = v;
  }
}

const TProgramRecord* TAbstractDebuger::RecordAt(int index) const {
  if (index < 0 || index >= static_cast<int>(Records.size())) return nullptr;
  return &Records[index];
}

int TAbstractDebuger::CurrentLine() const {
  const TProgramRecord* r = CurrentRecord();
  return r ? r->Line : 0;
}

const std::string& TAbstractDebuger::SourceFileName(int index) const {
  // Static, because the caller gets a reference that must outlive the call.
  static const std::string empty;
  if (index < 0 || index >= static_cast<int>(SourceFileList.size())) return empty;
  return SourceFileList[index];
}

const std::string& TAbstractDebuger::FileName(const TProgramRecord* r) const {
  static const std::string empty;
  return r ? SourceFileName(r->FileIndex) : empty;
}

namespace {

// The largest program memory of the supported chips: 128 K words (256 KB).
constexpr int kMaxProgramWords = 0x20000;

TProgramRecord MakeFiller(int address) {
  TProgramRecord f;
  f.Kind = 0;
  f.Number = 0;
  f.Line = 0;
  f.FileIndex = 1;
  f.Address = address;
  f.Op1 = "nop";
  f.Word1 = 0;
  f.OpcodeValid = true;
  return f;
}

// Folds only ASCII letters; on a common prefix the shorter name comes first.
bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

void TAbstractDebuger::SetFlashWords(int words) {
  // 22 bits is the widest AVR program counter; a file that says anything else is not trusted.
  FlashWordCount = std::has_single_bit(static_cast<unsigned>(words)) && words >= 2 && words <= (1 << 22) ? words : 0;
}

// Returns 0, or 1 for an address outside program memory and 2 for a wrong order. The old program
// is dropped first, so a failed load leaves none, and ProgramLoaded runs on each path.
int TAbstractDebuger::LoadProgram(std::vector<TProgramRecord> instructions,
                                  std::vector<std::string> sourceFiles) {
  Records.clear();
  ExecLines.clear();
  SourceFileList = std::move(sourceFiles);
  // A caller's own message must be set after this call, as LoadDebugInfo does for a damaged file.
  LoadErrorText.clear();
  CurrentIndex = -1;

  std::vector<TProgramRecord> program;
  std::vector<TExecutableLine> lines;
  int next = 0;  // the first word address not yet accounted for
  for (TProgramRecord& r : instructions) {
    const int a = r.Address;
    if (a < 0 || a >= kMaxProgramWords || (r.TwoWord && a + 1 >= kMaxProgramWords)) {
      LoadErrorText = "Instruction address " + std::to_string(a) + " is outside program memory";
      SourceFileList.clear();
      ProgramLoaded();
      return 1;
    }
    // Also catches a record placed on the second word of a two-word instruction: after one at
    // address 4, next is 6, so 5 is refused.
    if (a < next) {
      LoadErrorText = "Instruction records out of order or duplicated at word address " +
                      std::to_string(a);
      SourceFileList.clear();
      ProgramLoaded();
      return 2;
    }
    // Gaps (address 0 included) get fillers so that the index stays the word address.
    while (next < a) program.push_back(MakeFiller(next++));
    lines.push_back({SourceFileName(r.FileIndex), r.Line});
    // Read before the record is moved away.
    const bool twoWord = r.TwoWord;
    program.push_back(std::move(r));
    next = a + 1;
    // The second word takes a slot too: a two-word record at 0 and a record at 2 give record,
    // filler, record.
    if (twoWord) program.push_back(MakeFiller(next++));
  }
  // The stable sort keeps address order within each file.
  std::stable_sort(lines.begin(), lines.end(), [](const TExecutableLine& x, const TExecutableLine& y) {
    return LessNoCase(x.FileName, y.FileName);
  });
  Records = std::move(program);
  ExecLines = std::move(lines);
  ProgramLoaded();
  return 0;
}
