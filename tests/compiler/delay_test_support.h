#pragma once
// A cycle-counting interpreter of the instructions a delay loop may use, with the cycle
// counts of the AVR instruction set manual for the classic core: LDI, MOV, DEC and NOP one
// cycle, BRNE two when it branches and one when it falls through.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DelayLoops.h"

namespace delaytest {

struct Decoded {
  enum Op { Nop, Ldi, Mov, Dec, Brne } op;
  int rd = 0;
  int rr = 0;
  int k = 0;
  std::size_t target = 0;
};

inline int RegisterNumber(const std::string& text) {
  EXPECT_TRUE(text.size() >= 2 && (text[0] == 'R' || text[0] == 'r')) << text;
  return std::stoi(text.substr(1));
}

inline std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Decodes the lines (labels resolved) and runs them from the first; answers the cycles.
// Registers that an instruction names are recorded in `touched`.
inline int64_t RunCycles(const std::vector<TDelayLine>& lines, std::set<int>* touched = nullptr) {
  std::map<std::string, std::size_t> labels;
  std::vector<const TDelayLine*> code;
  for (const TDelayLine& l : lines) {
    if (l.IsLabel) {
      EXPECT_FALSE(labels.count(l.Text)) << "label defined twice: " << l.Text;
      labels[l.Text] = code.size();
    } else {
      code.push_back(&l);
    }
  }
  std::vector<Decoded> prog;
  for (const TDelayLine* l : code) {
    const std::string& t = l->Text;
    const auto sep = t.find_first_of(" \t");
    const std::string mnemonic = t.substr(0, sep);
    const std::string rest = sep == std::string::npos ? std::string() : Trim(t.substr(sep));
    const auto comma = rest.find(',');
    const std::string a = Trim(rest.substr(0, comma));
    const std::string b = comma == std::string::npos ? std::string() : Trim(rest.substr(comma + 1));
    Decoded d{Decoded::Nop};
    if (mnemonic == "NOP") {
      d.op = Decoded::Nop;
    } else if (mnemonic == "LDI") {
      d = Decoded{Decoded::Ldi, RegisterNumber(a)};
      d.k = std::stoi(b);
      EXPECT_GE(d.rd, 16) << "LDI needs R16..R31: " << t;
      EXPECT_TRUE(d.k >= 0 && d.k <= 255) << t;
    } else if (mnemonic == "MOV") {
      d = Decoded{Decoded::Mov, RegisterNumber(a), RegisterNumber(b)};
    } else if (mnemonic == "DEC") {
      d = Decoded{Decoded::Dec, RegisterNumber(a)};
    } else if (mnemonic == "BRNE") {
      d.op = Decoded::Brne;
      EXPECT_TRUE(labels.count(a)) << "branch to an unknown label: " << t;
      d.target = labels[a];
    } else {
      ADD_FAILURE() << "unexpected instruction in a delay loop: " << t;
    }
    if (touched && (d.op == Decoded::Ldi || d.op == Decoded::Mov || d.op == Decoded::Dec)) touched->insert(d.rd);
    prog.push_back(d);
  }
  uint8_t r[32] = {};
  bool zero = false;
  int64_t cycles = 0;
  std::size_t pc = 0;
  while (pc < prog.size()) {
    const Decoded& d = prog[pc];
    switch (d.op) {
      case Decoded::Nop: cycles += 1; ++pc; break;
      case Decoded::Ldi: r[d.rd] = static_cast<uint8_t>(d.k); cycles += 1; ++pc; break;
      case Decoded::Mov: r[d.rd] = r[d.rr]; cycles += 1; ++pc; break;
      case Decoded::Dec: --r[d.rd]; zero = r[d.rd] == 0; cycles += 1; ++pc; break;
      case Decoded::Brne:
        if (!zero) {
          cycles += 2;
          pc = d.target;
        } else {
          cycles += 1;
          ++pc;
        }
        break;
    }
  }
  return cycles;
}

}  // namespace delaytest
