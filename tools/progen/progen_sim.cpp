// progen-sim: runs one program image in simavr until its final jump to itself and prints
// the bytes of its globals, for the differential tester (progen.py) to compare.
//
//   progen-sim --mcu atmega16 --clock HZ --max CYCLES --bin FLASH.bin
//              [--dbg PROGRAM.dbg] [--var NAME:ADDRESS:SIZE]... [--watch ADDRESS]
//
// The globals come from the ".dbg" of a kestrel build (every global of the program's own
// RAM) and from --var (an avr-gcc build, whose addresses the caller reads with avr-nm).
// Prints "end CYCLES" (or "limit" / "crash"), "stack LOWEST" (the lowest the stack pointer
// went: a program whose stack grew into its globals needs more RAM than the chip has), and
// then "var NAME SIZE HEXBYTES" per global.
// --watch prints "watch PC OLD NEW CYCLES" for every change of the byte at ADDRESS, and the PC
// (a word address) of the instruction after the one that changed it: what wrote a global.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "AvrCore.h"
#include "NumberText.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

struct Global {
  std::string name;
  uint32_t address = 0;
  int size = 0;
};

int Usage() {
  std::cerr << "usage: progen-sim --mcu NAME --clock HZ --max CYCLES --bin FILE [--dbg FILE] "
               "[--var NAME:ADDRESS:SIZE]... [--watch ADDRESS]\n";
  return 2;
}

bool Number(const std::string& text, int64_t& out) {
  auto v = platform::TextToInt(text);
  if (!v) return false;
  out = *v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mcu = "atmega16", bin, dbg;
  int64_t watch = -1;
  int64_t clock = 8000000, maxCycles = 10000000;
  std::vector<Global> globals;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--mcu") {
      mcu = v;
    } else if (a == "--clock") {
      if (!Number(v, clock) || clock <= 0) return Usage();
    } else if (a == "--max") {
      if (!Number(v, maxCycles) || maxCycles <= 0) return Usage();
    } else if (a == "--bin") {
      bin = v;
    } else if (a == "--watch") {
      if (!Number(v, watch) || watch < 0) return Usage();
    } else if (a == "--dbg") {
      dbg = v;
    } else if (a == "--var") {
      const auto c1 = v.find(':'), c2 = v.rfind(':');
      int64_t address = 0, size = 0;
      if (c1 == std::string::npos || c1 == c2 || !Number(v.substr(c1 + 1, c2 - c1 - 1), address) ||
          !Number(v.substr(c2 + 1), size) || address < 0 || size <= 0 || size > 4096)
        return Usage();
      globals.push_back({v.substr(0, c1), uint32_t(address), int(size)});
    } else {
      return Usage();
    }
  }
  if (bin.empty()) return Usage();

  std::ifstream in(bin, std::ios::binary);
  if (!in) {
    std::cerr << "progen-sim: cannot read " << bin << "\n";
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> words((bytes.size() + 1) / 2, 0xFFFF);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    words[i / 2] = uint16_t(i % 2 ? (words[i / 2] & 0x00FF) | uint8_t(bytes[i]) << 8
                                  : (words[i / 2] & 0xFF00) | uint8_t(bytes[i]));

  if (!dbg.empty()) {
    TULBFile file;
    if (file.LoadFromFile(dbg) != 0) {
      std::cerr << "progen-sim: cannot read " << dbg << "\n";
      return 1;
    }
    for (std::size_t i = 0; i < file.Count(); ++i) {
      const UlbDebugVariable r(file[i]);
      if (r.Kind() != rkDebugVariable) continue;
      // Globals of the program's RAM; the device's registers lie below it.
      if (!r.Owner().empty() || r.Address() < 0x60 || r.Size() <= 0) continue;
      globals.push_back({std::string(r.DisplayName()), uint32_t(r.Address()), int(r.Size())});
    }
  }

  auto core = testsupport::AvrCore::Make(mcu);
  if (!core) {
    std::cerr << "progen-sim: simavr has no core " << mcu << "\n";
    return 1;
  }
  core->SetFrequency(uint32_t(clock));
  if (!core->LoadFlash(words)) {
    std::cerr << "progen-sim: the image does not fit the flash\n";
    return 1;
  }
  core->SetPc(0);
  const uint64_t start = core->Cycles();
  int last = watch >= 0 ? core->Data(uint32_t(watch)) : 0;
  uint16_t lowest = core->Sp();
  const auto watcher = [&] {
    if (core->Sp() < lowest) lowest = core->Sp();
    if (watch < 0) return;
    const int now = core->Data(uint32_t(watch));
    if (now == last) return;
    std::cout << "watch " << core->Pc() << " " << last << " " << now << " " << core->Cycles() - start << "\n";
    last = now;
  };
  const auto stop = core->RunUntilSelfJump(uint64_t(maxCycles), watcher);
  if (stop == testsupport::AvrCore::Stop::Reached)
    std::cout << "end " << core->Cycles() - start << "\n";
  else
    std::cout << (stop == testsupport::AvrCore::Stop::Limit ? "limit" : "crash") << "\n";
  std::cout << "stack " << lowest << "\n";
  static const char* hex = "0123456789abcdef";
  for (const Global& g : globals) {
    std::string text;
    for (int k = 0; k < g.size; ++k) {
      const uint8_t b = core->Data(g.address + uint32_t(k));
      text += hex[b >> 4];
      text += hex[b & 15];
    }
    std::cout << "var " << g.name << " " << g.size << " " << text << "\n";
  }
  return 0;
}
