#pragma once
// Builds linked debug files (".dbg") by hand, with the record sequence and fields that the
// linker writes: vector records, placed routines (200, 212, 900, 210/211, 299), debug
// variables (10000), constants in program memory (2005 and their data words), the memory
// summary (10001), the stack information (10013) and the source-file table (9090).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "TempDir.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace dbg_builder {

class Dbg {
public:
  TULBFile file;

  TULBStructure& Add(int kind) { return *file.Add(kind); }
  TULBStructure& Add(UlbRecordPtr rec) { return *file.Add(std::move(rec)); }

  // An instruction record as placed by the linker (no opcode yet).
  TULBStructure& Instr(int number, const std::string& op0, const std::string& op1, int address, int line = 0,
                       int kind = rkInstruction) {
    TULBStructure& r = Add(MakeUlbInstruction(number, op0, op1, line));
    const UlbInstruction in(r);
    in.SetKind(kind);
    in.SetAddress(address);
    return r;
  }
  // A reset or interrupt vector: JMP on cores 4 and 5, RJMP otherwise.
  TULBStructure& Vector(int number, const std::string& target, int address) {
    TULBStructure& r = Instr(number, target, "", address);
    UlbInstruction(r).SetFileIndex(1);
    return r;
  }
  TULBStructure& Label(const std::string& name, int address, int line = 0) {
    TULBStructure& r = Add(MakeUlbLabel(name, line));
    UlbLabel(r).SetAddress(address);
    return r;
  }
  // Routine start and the routine's own label record that follows it.
  void RoutineStart(const std::string& display, const std::string& label, int address) {
    UlbRoutineStart(Add(MakeUlbRoutineStart(display))).SetAddress(address);
    UlbLabel(Label(label, address)).SetRoutineName(display);
  }
  void RoutineEnd(const std::string& display, int address) {
    UlbRoutineEnd(Add(MakeUlbRoutineEnd(display))).SetAddress(address);
  }
  void SourceLine(const std::string& file, int line, int address, int fileIndex = 0) {
    UlbSourceLine(Add(MakeUlbSourceLine(file, line, fileIndex))).SetAddress(address);
  }
  void Global(const std::string& asmName, int size, int address, const std::string& file,
              const std::string& display = "") {
    Add(MakeUlbDebugVariable({.typeCode = 0,
                              .size = size,
                              .address = address,
                              .displayName = display.empty() ? asmName : display,
                              .fileName = file,
                              .asmName = asmName}));
  }
  void Local(const std::string& asmName, int size, int frameOffset, const std::string& file,
             const std::string& routine) {
    Add(MakeUlbDebugVariable({.size = size,
                              .frameOffset = frameOffset,
                              .address = -1,
                              .displayName = asmName,
                              .fileName = file,
                              .asmName = asmName,
                              .owner = routine,
                              .localName = asmName}));
  }
  // A constant in program memory and its data words (four hex digits each, high byte first).
  void Constant(const std::string& asmName, int address, const std::vector<std::string>& words,
                const std::string& file = "prog.apas") {
    Add(MakeUlbRomConstant(asmName, file, asmName, address));
    int a = address;
    for (const auto& w : words) Add(MakeUlbDataWord(asmName, w, a++, 1));
  }
  void Tail(const std::vector<std::string>& sourceFiles, int codeSize = 0) {
    Add(MakeUlbMemorySummary(0, 0, codeSize, 0));
    Add(MakeUlbStackInfo(0, false));
    for (std::size_t i = 0; i < sourceFiles.size(); ++i)
      Add(MakeUlbSourceFile(sourceFiles[i], static_cast<int>(i)));
  }
  bool Save(const std::string& path) const { return file.SaveToFile(path) == 0; }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Lines of a CR LF text, without their endings; the last element is what follows the last
// line ending ("" for a text that ends with CR LF).
inline std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find("\r\n", start);
    if (at == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

// An Intel HEX record from its count, address, type and data digits, with the checksum
// worked out here.
inline std::string HexRecord(const std::string& body) {
  unsigned sum = 0;
  for (std::size_t k = 0; k + 1 < body.size(); k += 2) sum += std::stoul(body.substr(k, 2), nullptr, 16);
  char cs[3];
  std::snprintf(cs, sizeof cs, "%02X", (256 - sum % 256) % 256);
  return ":" + body + cs;
}

inline bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

}  // namespace dbg_builder

namespace dbg_builder {

// A small linked program for a JMP-vector device: reset and one interrupt vector, a main
// routine, a routine with a frame (one 3-byte local and a 2-byte argument), an interrupt
// routine, a 2-byte global, and a 5-byte constant in program memory. 24 words in all.
inline void BuildSampleProgram(Dbg& d) {
  d.Vector(32, "prog_main", 0);
  d.Vector(32, "prog_timer", 4);
  d.RoutineStart("main", "prog_main", 6);
  d.SourceLine("prog.apas", 5, 6);
  d.Instr(69, "R16", "@@counter", 6, 5);
  d.Instr(69, "R17", "@counter", 7, 5);
  d.SourceLine("prog.apas", 6, 8);
  d.Instr(82, "counter+1", "R16", 8, 6);
  d.Instr(33, "prog_sub", "", 10, 6);
  d.SourceLine("prog.apas", 7, 11);
  d.Instr(70, "R0", "counter", 11, 7);
  d.Label("L1", 13, 7);
  d.Instr(29, "L1", "", 13, 7);
  d.RoutineEnd("main", 14);
  d.RoutineStart("sub", "prog_sub", 14);
  d.SourceLine("prog.apas", 10, 14);
  d.Instr(8, "R28", "#Push_prog_sub", 14, 10);
  d.Instr(77, "R16", "Y+0", 15, 10);
  d.Instr(3, "R28", "#Pop_prog_sub", 16, 11);
  d.Instr(37, "", "", 17, 11);
  d.RoutineEnd("sub", 18);
  d.RoutineStart("timer", "prog_timer", 18);
  d.Instr(103, "R0", "", 18, 35, rkAsmInstruction);
  d.Instr(101, "R0", "SREG", 19, 35, rkAsmInstruction);
  d.Instr(38, "", "", 20, 15);
  d.RoutineEnd("timer", 21);
  d.Global("_counter", 2, 0x0120, "prog.apas", "counter");
  UlbDebugVariable(*d.file.Last()).SetAsmName("counter");
  d.Global("SREG", 1, 0x5F, "m32def.apas");
  d.Local("prog_sub_local_x", 3, 0, "prog.apas", "sub");
  d.Local("FARG_sub", 2, 3, "prog.apas", "sub");
  d.Constant("_tbl", 21, {"0201", "0403", "FF05"});
  d.Tail({"prog.apas"}, 24);
}

inline bool SaveSampleProgram(const std::string& path) {
  Dbg d;
  BuildSampleProgram(d);
  return d.Save(path);
}

// The words SampleProgram encodes to, by word address.
inline std::vector<unsigned> SampleProgramWords() {
  return {0x940C, 0x0006, 0xFFFF, 0xFFFF, 0x940C, 0x0012, 0xE001, 0xE210, 0x9300, 0x0121, 0xD003, 0x9000,
          0x0120, 0xCFFF, 0x9723, 0x8108, 0x9625, 0x9508, 0x920F, 0xB60F, 0x9518, 0x0201, 0x0403, 0xFF05};
}

}  // namespace dbg_builder
