#include "unDebugger.h"

#include <algorithm>

#include "Paths.h"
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
      ++Gen;
      return true;
    }
  return false;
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

uint8_t ComputeArithmeticFlags(uint8_t sreg, int n, unsigned a, unsigned b) {
  auto bit = [](unsigned v, int i) { return (v >> i) & 1u; };
  unsigned c = sreg & 1u;
  unsigned C = bit(sreg, SREG_C), Z = bit(sreg, SREG_Z), N = bit(sreg, SREG_N),
           V = bit(sreg, SREG_V), S = bit(sreg, SREG_S), H = bit(sreg, SREG_H);
  switch (n) {
    case 1: case 2: {  // ADD, ADC
      unsigned r = a + b + (n == 2 ? c : 0), r8 = r & 0xFF;
      C = r > 255; Z = r8 == 0; N = bit(r8, 7);
      V = bit((a & b & ~r8) | (~a & ~b & r8), 7);
      H = bit((a & b) | (a & ~r8) | (b & ~r8), 3);
      S = N ^ V;
      break;
    }
    case 3: {  // ADIW
      unsigned r = a + b;
      C = r > 0xFFFF; Z = (r & 0xFFFF) == 0; N = bit(r, 15);
      V = !bit(a, 15) && bit(r, 15);
      S = N ^ V;
      break;
    }
    case 4: case 5: case 40: case 42:  // SUB, SUBI, CP, CPI
    case 6: case 7: case 41: {         // SBC, SBCI, CPC
      bool withCarry = n == 6 || n == 7 || n == 41;
      unsigned cin = withCarry ? c : 0;
      unsigned r8 = (a - b - cin) & 0xFF;
      C = b + cin > a;
      Z = withCarry ? (r8 == 0 ? Z : 0) : (r8 == 0);
      N = bit(r8, 7);
      V = bit((a & ~b & ~r8) | (~a & b & r8), 7);
      H = bit((~a & b) | (~a & r8) | (b & r8), 3);
      S = N ^ V;
      break;
    }
    case 8: {  // SBIW
      unsigned r = (a - b) & 0xFFFF;
      C = b > a; Z = r == 0; N = bit(r, 15);
      V = bit(a, 15) && !bit(r, 15);
      S = N ^ V;
      break;
    }
    case 9: case 10: case 17: case 11: case 12: case 16: case 13: {
      unsigned r = (n == 9 || n == 10 || n == 17) ? (a & b)
                   : (n == 13)                    ? (a ^ b)
                                                  : (a | b);
      r &= 0xFF;
      Z = r == 0; N = bit(r, 7); V = 0; S = N;
      break;
    }
    case 14: {  // COM
      C = 1; Z = (a & 0xFF) == 255; N = !bit(a, 7); V = 0; S = N;
      break;
    }
    case 15: {  // NEG
      unsigned r8 = (0u - a) & 0xFF;
      C = (a & 0xFF) != 0; Z = r8 == 0; N = bit(r8, 7); V = r8 == 0x80;
      H = bit(a | r8, 3);
      S = N ^ V;
      break;
    }
    case 18: case 19: {  // INC, DEC
      unsigned r8 = (n == 18 ? a + 1 : a - 1) & 0xFF;
      Z = r8 == 0; N = bit(r8, 7); V = (a & 0xFF) == (n == 18 ? 127u : 128u); S = N ^ V;
      break;
    }
    case 20: {  // TST
      Z = (a & 0xFF) == 0; N = bit(a, 7); V = 0; S = N;
      break;
    }
    case 21:  // CLR
      Z = 1; N = 0; V = 0; S = 0;
      break;
    default:
      break;
  }
  return uint8_t((sreg & 0xC0) | H << 5 | S << 4 | V << 3 | N << 2 | Z << 1 | C);
}

void TAbstractDebuger::UpdateFlags(int A, int B, int Instruction) {
  uint8_t s = ComputeArithmeticFlags(Data[ADDR_SREG], Instruction, unsigned(A), unsigned(B));
  WriteData(ADDR_SREG, s);
}

void TAbstractDebuger::StoreSREG() {
  // The SREG byte is the master copy of the flags, so storing it again only keeps its mark.
  WriteData(ADDR_SREG, Data[ADDR_SREG]);
}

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

int TAbstractDebuger::LoadProgram(std::vector<TProgramRecord> instructions,
                                  std::vector<std::string> sourceFiles) {
  Records.clear();
  ExecLines.clear();
  SourceFileList = std::move(sourceFiles);
  LoadErrorText.clear();
  CurrentIndex = NextIndex = -1;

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
    const bool twoWord = r.TwoWord;
    program.push_back(std::move(r));
    next = a + 1;
    if (twoWord) program.push_back(MakeFiller(next++));
  }
  std::stable_sort(lines.begin(), lines.end(), [](const TExecutableLine& x, const TExecutableLine& y) {
    return LessNoCase(x.FileName, y.FileName);
  });
  Records = std::move(program);
  ExecLines = std::move(lines);
  ProgramLoaded();
  return 0;
}
