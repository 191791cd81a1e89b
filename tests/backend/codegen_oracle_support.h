#pragma once
// Independent oracles for the generated code: the instruction records are written out as
// avr-as source (so binutils proves every operand text is valid AVR assembly), and small
// programs, assembled and linked by binutils, are run in simavr (libsimavr, through the test
// support's driver), where they print the machine state through a console register.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "TempDir.h"
#include "codegen_test_support.h"
#ifdef KESTREL_HAVE_SIMAVR
#include "AvrCore.h"
#endif

namespace cgoracle {

inline bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

// Whether the suite is linked with libsimavr, which runs the programs of SimProgram.
#ifdef KESTREL_HAVE_SIMAVR
inline constexpr bool kHaveSimavr = true;
#else
inline constexpr bool kHaveSimavr = false;
#endif

// Runs a shell command and answers its exit status; its output and errors go to `out`.
inline int Run(const std::string& cmd, std::string& out) { return testsupport::RunCommand(cmd + " 2>&1", out); }

// Translates instruction records into avr-as source lines.
class AsmWriter {
 public:
  // Data-memory symbols (LDS/STS, "@name"), I/O symbols (IN/OUT, data-space address) and
  // program-memory symbols (labels in .text, "@name" as a word address).
  std::map<std::string, int> data;
  std::map<std::string, int> io;
  std::set<std::string> program;
  std::map<std::string, int> frameSizes;  // "#Push_x" / "#Pop_x" / "#IsrFrameLow_x" / "#IsrFrameHigh_x"
  std::set<std::string> labelsDefined;
  std::set<std::string> labelsUsed;
  std::vector<std::string> text;

  void Add(const TULBStructure& rec) {
    if (rec.Kind() == rkLabel) {
      const std::string name{UlbLabel(rec).Name()};
      labelsDefined.insert(name);
      text.push_back(name + ":");
      return;
    }
    if (rec.Kind() != rkInstruction && rec.Kind() != rkAsmInstruction) return;
    const UlbInstruction in(rec);
    const int n = in.Number();
    std::string m(MnemonicOf(n));
    for (char& c : m) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> ops;
    const std::string_view operands[] = {in.Op1(), in.Op2()};
    for (int i = 0; i < 2; ++i) {
      if (operands[i].empty()) continue;
      ops.push_back(Operand(n, i, std::string(operands[i])));
    }
    std::string line = "  " + m;
    for (size_t i = 0; i < ops.size(); ++i) line += (i ? ", " : " ") + ops[i];
    text.push_back(line);
  }

  void AddAll(const TULBFile& f) {
    for (const auto& rec : f.Records()) Add(*rec);
  }

  // The whole source: symbols, the text, stubs for labels used but never defined.
  std::string Source(const std::string& prefix = "", const std::string& suffix = "") const {
    std::ostringstream s;
    for (const auto& [k, v] : data) s << "  .equ " << k << ", " << v << "\n";
    for (const auto& [k, v] : io) s << "  .equ " << k << ", " << (v - 0x20) << "\n";
    s << prefix;
    s << "  .text\n";
    for (const auto& l : text) s << l << "\n";
    s << suffix;
    for (const auto& l : labelsUsed) {
      if (!labelsDefined.count(l)) s << l << ":\n  ret\n";
    }
    return s.str();
  }

 private:
  static bool IsRegisterText(const std::string& t, int& n) {
    if (t.size() < 2 || (t[0] != 'R' && t[0] != 'r')) return false;
    size_t plus = t.find('+');
    try {
      size_t used = 0;
      int base = std::stoi(t.substr(1, plus == std::string::npos ? std::string::npos : plus - 1), &used);
      if (used != (plus == std::string::npos ? t.size() - 1 : plus - 1)) return false;
      int off = plus == std::string::npos ? 0 : std::stoi(t.substr(plus + 1));
      n = base + off;
      return n >= 0 && n <= 31;
    } catch (...) {
      return false;
    }
  }

  std::string Operand(int n, int index, const std::string& t) {
    int r = 0;
    if (IsRegisterText(t, r)) return "r" + std::to_string(r);
    static const std::set<std::string> pointers = {"X", "X+", "-X", "Y", "Y+", "-Y", "Z", "Z+", "-Z"};
    if (pointers.count(t) || t.rfind("Y+", 0) == 0 || t.rfind("Z+", 0) == 0) return t;
    if (t.rfind("#Push_", 0) == 0 || t.rfind("#Pop_", 0) == 0 || t.rfind("#IsrFrame", 0) == 0) {
      auto it = frameSizes.find(t);
      return std::to_string(it == frameSizes.end() ? 0 : it->second);
    }
    if (t.rfind("@@", 0) == 0) return Address(t.substr(2), true);
    if (t[0] == '@') return Address(t.substr(1), false);
    if (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-') return t;
    const bool branch = n == aiRJMP || n == aiRCALL || n == aiJMP || n == aiCALL || (n >= aiBREQ && n <= aiBRID) ||
                        ((n == aiBRBS || n == aiBRBC) && index == 1);
    if (branch) {
      labelsUsed.insert(t);
      return t;
    }
    const std::string base = t.substr(0, t.find('+'));
    if (n == aiIN || n == aiOUT || n == aiSBI || n == aiCBI || n == aiSBIC || n == aiSBIS) {
      if (!io.count(base)) io[base] = 0x38;
    } else if (!data.count(base)) {
      data[base] = 0x300 + 16 * int(data.size());
    }
    return t;
  }

  std::string Address(const std::string& name, bool high) {
    const std::string base = name.substr(0, name.find('+'));
    if (program.count(base)) return std::string(high ? "pm_hi8(" : "pm_lo8(") + name + ")";
    if (!data.count(base)) data[base] = 0x300 + 16 * int(data.size());
    return std::string(high ? "hi8(" : "lo8(") + name + ")";
  }
};

// Assembles a source with avr-as for a chip that has every instruction the generator uses.
inline ::testing::AssertionResult Assembles(const std::string& source, [[maybe_unused]] const std::string& tag) {
  const ::TempDir tmp;
  const std::filesystem::path dir = tmp.Path();
  const auto src = dir / "t.S";
  std::ofstream(src) << source;
  std::string out;
  const int rc = Run("avr-as -mmcu=atmega128 -o " + (dir / "t.o").string() + " " + src.string(), out);
  if (rc != 0) return ::testing::AssertionFailure() << "avr-as failed:\n" << out << "\n--- source ---\n" << source;
  return ::testing::AssertionSuccess();
}

// A program run in simavr. Each case is setup code, the generated code and a dump of the
// registers and of a RAM window, printed as hex through the console register; the program
// ends, after the last case, by sleeping with interrupts off.
class SimProgram {
 public:
  static constexpr int kConsole = 0x3A;      // a data address whose writes the driver captures
  static constexpr int kRamWindow = 0x300;   // where the writer puts data symbols (16 bytes each)
  static constexpr int kRamBytes = 128;
  static constexpr int kFrame = 0x0340;      // Y at the start of every case: the frame is dumped too
  // Over twenty times what the longest program here takes: a case that loops for ever fails
  // on it.
  static constexpr uint64_t kMaxCycles = 20'000'000;

  AsmWriter w;
  int cases = 0;

  // Setup lines (avr-as syntax), the generated records of `code`, lines after them, then
  // the dump.
  void AddCase(const std::vector<std::string>& setup, const TULBFile& code,
               const std::vector<std::string>& after = {}) {
    const std::string n = std::to_string(cases++);
    w.text.push_back("case_" + n + ":");
    w.text.push_back("  ldi r28, lo8(" + std::to_string(kFrame) + ")");
    w.text.push_back("  ldi r29, hi8(" + std::to_string(kFrame) + ")");
    for (const auto& l : setup) w.text.push_back("  " + l);
    for (const TULBStructure* rec : cgtest::BodyRecords(code)) w.Add(*rec);
    for (const auto& l : after) {
      if (l.back() == ':') w.labelsDefined.insert(l.substr(0, l.size() - 1));
      w.text.push_back(l.back() == ':' ? l : "  " + l);
    }
    w.text.push_back("  call dump");
  }

  // Runs every case; answers one state per case (32 registers, then the RAM window).
  ::testing::AssertionResult Run(std::vector<std::vector<uint8_t>>& states) {
    const std::string prefix =
        "  .text\nmain:\n"
        "  ldi r16, 0xFF\n  out 0x3D, r16\n  ldi r16, 0x10\n  out 0x3E, r16\n"
        "  rjmp case_0\n";
    std::ostringstream suffix;
    suffix << "  cli\n  sleep\n";
    // dump: saves every register and SREG-free state, then prints them and the RAM window,
    // each dump ending in a carriage return.
    suffix << "dump:\n";
    for (int r = 0; r < 32; ++r) suffix << "  sts " << (0x200 + r) << ", r" << r << "\n";
    suffix << "  ldi r26, lo8(0x200)\n  ldi r27, hi8(0x200)\n  ldi r25, 32\n  rcall dumpbytes\n"
           << "  ldi r26, lo8(" << kRamWindow << ")\n  ldi r27, hi8(" << kRamWindow << ")\n  ldi r25, "
           << kRamBytes << "\n  rcall dumpbytes\n"
           << "  ldi r23, 13\n  sts " << kConsole << ", r23\n";
    // Restore the registers, so the next case starts from the same state.
    for (int r = 0; r < 32; ++r) suffix << "  lds r" << r << ", " << (0x200 + r) << "\n";
    suffix << "  ret\n"
           << "dumpbytes:\n  ld r24, X+\n  mov r23, r24\n  swap r23\n  andi r23, 15\n  rcall nib\n"
           << "  mov r23, r24\n  andi r23, 15\n  rcall nib\n  dec r25\n  brne dumpbytes\n  ret\n"
           << "nib:\n  cpi r23, 10\n  brlo nib1\n  subi r23, -55\n  rjmp nib2\nnib1:\n  subi r23, -48\nnib2:\n"
           << "  sts " << kConsole << ", r23\n  ret\n";
    // Each case falls into the next one; the last ends in the suffix.
    const std::string src = w.Source(prefix, suffix.str());
    const ::TempDir tmp;
    const std::filesystem::path dir = tmp.Path();
    std::ofstream(dir / "t.S") << src;
    std::string out;
    if (cgoracle::Run("avr-as -mmcu=atmega128 -o " + (dir / "t.o").string() + " " + (dir / "t.S").string(), out) != 0) {
      return ::testing::AssertionFailure() << "avr-as failed:\n" << out << "\n" << src;
    }
    // avr-ld's own HEX output leaves the relocations of CALL unapplied; objcopy writes the
    // linked program.
    const std::filesystem::path elf = dir / "t.elf", hex = dir / "t.hex";
    if (cgoracle::Run("avr-ld -m avr51 -o " + elf.string() + " " + (dir / "t.o").string(), out) != 0) {
      return ::testing::AssertionFailure() << "avr-ld failed:\n" << out;
    }
    if (cgoracle::Run("avr-objcopy -O ihex " + elf.string() + " " + hex.string(), out) != 0) {
      return ::testing::AssertionFailure() << "avr-objcopy failed:\n" << out;
    }
    std::string console;
    if (auto ran = RunToEnd(hex.string(), console); !ran) return ran << "\n" << src;
    // One line per dump: the bytes as hex digits.
    states.clear();
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line, '\r');) {
      std::vector<uint8_t> bytes;
      bool hexOnly = line.size() % 2 == 0;
      for (char c : line) hexOnly = hexOnly && std::isxdigit(static_cast<unsigned char>(c));
      if (hexOnly) {
        for (size_t i = 0; i + 1 < line.size(); i += 2) bytes.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
      }
      if (bytes.size() != size_t(32 + kRamBytes)) {
        return ::testing::AssertionFailure() << "dump " << states.size() << " is not " << 32 + kRamBytes
                                             << " bytes of hex:\n" << line << "\n" << src;
      }
      states.push_back(std::move(bytes));
    }
    if (states.size() != size_t(cases)) {
      return ::testing::AssertionFailure() << "expected " << cases << " dumps, got " << states.size() << ":\n"
                                           << console << "\n" << src;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  // Runs the program of the HEX file on an ATmega128 until it sleeps with interrupts off and
  // answers what it wrote to the console register.
  static ::testing::AssertionResult RunToEnd([[maybe_unused]] const std::string& hex,
                                             [[maybe_unused]] std::string& console) {
#ifdef KESTREL_HAVE_SIMAVR
    const auto core = testsupport::AvrCore::Make("atmega128");
    if (!core) return ::testing::AssertionFailure() << "simavr has no atmega128";
    core->SetFrequency(8000000);
    if (!core->CaptureConsole(kConsole) || !core->LoadHex(hex)) {
      return ::testing::AssertionFailure() << "simavr cannot load the program";
    }
    using Stop = testsupport::AvrCore::Stop;
    const Stop stop = core->RunToEnd(kMaxCycles);
    console = core->Console();
    if (stop != Stop::Ended) {
      return ::testing::AssertionFailure()
             << (stop == Stop::Limit ? "no end within the cycle limit" : "simavr stopped the core") << " at word "
             << core->Pc() << ", console:\n" << console;
    }
    return ::testing::AssertionSuccess();
#else
    return ::testing::AssertionFailure() << "built without libsimavr";
#endif
  }
};

inline uint32_t Reg(const std::vector<uint8_t>& s, int r, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | s[size_t(r + k)];
  return v;
}
inline uint32_t Ram(const std::vector<uint8_t>& s, int address, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | s[size_t(32 + address - SimProgram::kRamWindow + k)];
  return v;
}

}  // namespace cgoracle
