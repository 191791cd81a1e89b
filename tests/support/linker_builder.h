#pragma once
// Builds compiled-unit libraries (".ulb") by hand, in the record order and with the fields
// the compiler and the code generator write: the source date, call edges, header records,
// uses, routines (last declared first), symbols with their type chains and constant data,
// then the code part (source files, and per routine its start, label, references, code and
// end record) and the clock record again. Also lays out a program folder and a project for
// the linker.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IdeClasses.h"
#include "TempDir.h"
#include "UlbRecords.h"
#include "unAVRLinker.h"
#include "AvrInstructionTable.h"
#include "unULBFile.h"

namespace linker_builder {

inline std::string LowerText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline std::string BaseOf(const std::string& source) {
  const auto dot = source.rfind('.');
  return dot == std::string::npos ? source : source.substr(0, dot);
}

// How a routine ends when the builder closes it.
enum class Ending { Auto, None };

class Routine {
public:
  std::string Name;     // display name
  std::string AsmName;  // assembler-level name (its label)
  int Org = -1;
  int Index = 0;
  int Position = 0;  // declaration position as unit files hold it
  Ending End = Ending::Auto;
  std::vector<std::pair<std::string, std::string>> Callees;  // display name, source file
  std::vector<TULBStructure> Refs;  // 999 and 997 records
  std::vector<TULBStructure> Code;  // records after the routine's label

  Routine& I(int number, const std::string& a = "", const std::string& b = "", int kind = rkInstruction) {
    auto r = MakeUlbInstruction(number, a, b);
    UlbInstruction(*r).SetKind(kind);
    Code.push_back(std::move(*r));
    return *this;
  }
  Routine& Asm(int number, const std::string& a = "", const std::string& b = "") {
    return I(number, a, b, rkAsmInstruction);
  }
  Routine& Label(const std::string& name) {
    Code.push_back(std::move(*MakeUlbLabel(name)));
    return *this;
  }
  Routine& Line(int line) {
    Code.push_back(std::move(*MakeUlbSourceLine("", line, 0)));
    return *this;
  }
  Routine& Nops(int count) {
    for (int i = 0; i < count; ++i) I(aiNOP);
    return *this;
  }
  // An RCALL of a routine's label, with the call edge the compiler records for it.
  Routine& Call(const Routine& callee, const std::string& calleeSource) {
    I(aiRCALL, callee.AsmName);
    Callees.emplace_back(callee.Name, calleeSource);
    return *this;
  }
  // A call edge only (the callee is reached, the code does not show the call).
  Routine& Edge(const std::string& callee, const std::string& calleeSource) {
    Callees.emplace_back(callee, calleeSource);
    return *this;
  }
  Routine& UsesGlobal(const std::string& name) {
    Refs.push_back(std::move(*MakeUlbGlobalReference(name, "", name)));
    return *this;
  }
  Routine& UsesConstant(const std::string& display, const std::string& asmName) {
    Refs.push_back(std::move(*MakeUlbConstantReference(display, "", asmName)));
    return *this;
  }
};

class Unit {
public:
  explicit Unit(std::string source) : source_(std::move(source)), base_(LowerText(BaseOf(source_))) {}

  const std::string& Source() const { return source_; }

  // A routine; the program's main routine is "main" with the label "<unit>_main".
  Routine& AddRoutine(const std::string& name, int org = -1) {
    auto r = std::make_unique<Routine>();
    r->Name = name;
    r->AsmName = base_ + "_" + LowerText(name);
    r->Org = org;
    r->Index = static_cast<int>(routines_.size());
    routines_.push_back(std::move(r));
    return *routines_.back();
  }
  Unit& Uses(const std::string& unit) {
    uses_.push_back(unit);
    return *this;
  }

  // Symbols. Scope codes: 0 local, 1 parameter, 2 global (plus 10 when private or a frame
  // symbol). A variable's address -1 means none.
  TULBStructure& Variable(const std::string& name, int typeCode, int scope, const Routine* owner = nullptr,
                          int address = -1, const std::string& asmName = "") {
    const std::string asmText =
        asmName.empty() ? (owner ? owner->AsmName + (scope % 10 == 1 ? "_param_" : "_local_") : "_") + LowerText(name)
                        : asmName;
    symbols_.push_back(std::move(*MakeUlbVariable({.typeCode = typeCode,
                                                   .owner = owner ? owner->Index : -1,
                                                   .scope = scope,
                                                   .address = address,
                                                   .displayName = name,
                                                   .fileName = source_,
                                                   .asmName = asmText})));
    return symbols_.back();
  }
  TULBStructure& Global(const std::string& name, int typeCode, int address = -1) {
    return Variable(name, typeCode, 2, nullptr, address, name);
  }
  TULBStructure& Param(const Routine& owner, const std::string& name, int typeCode, int position,
                       bool byReference = false) {
    TULBStructure& r = Variable(name, typeCode, 11, &owner);
    const UlbSymbol param(r);
    param.SetParamPosition(std::to_string(position));
    if (byReference) param.SetByReference(true);
    return r;
  }
  TULBStructure& Local(const Routine& owner, const std::string& name, int typeCode) {
    return Variable(name, typeCode, 10, &owner);
  }
  // A type-chain record behind the last symbol.
  // (A step's size and count or record number; a base's type code and position.)
  TULBStructure& Chain(int kind, int i1, int i2 = 0) {
    if (kind == rkTypeStep) {
      symbols_.push_back(std::move(*MakeUlbRecordStep(i1, i2)));
    } else {
      auto r = MakeUlbTypeBase(i1, i2);
      UlbTypeBase(*r).SetKind(kind);
      symbols_.push_back(std::move(*r));
    }
    return symbols_.back();
  }
  // A global constant array of bytes with its data records, four bytes each.
  void ByteArrayConstant(const std::string& name, const std::vector<int>& bytes) {
    symbols_.push_back(std::move(*MakeUlbConstant({.typeCode = rtArray,
                                                   .owner = 0,
                                                   .scope = usGlobal,
                                                   .address = static_cast<int>(bytes.size()),
                                                   .displayName = name,
                                                   .fileName = source_,
                                                   .asmName = "_" + LowerText(name)})));
    Chain(rkTypeStep, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    Chain(rkTypeBase, rtByte);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      const std::size_t n = std::min<std::size_t>(4, bytes.size() - i);
      auto d = MakeUlbConstBytes({});
      const UlbConstData data(*d);
      // The bytes as given (a test may hand values beyond a byte), n of them.
      for (std::size_t k = 0; k < n; ++k) data.SetByte(k, bytes[i + k]);
      data.SetByteCount(static_cast<int>(n));
      symbols_.push_back(std::move(*d));
    }
  }
  // A simple global constant (one value record that states no byte count).
  void SimpleConstant(const std::string& name, int typeCode, int size, uint32_t value) {
    auto c = MakeUlbConstant({.typeCode = typeCode,
                              .owner = 0,
                              .scope = usGlobal,
                              .address = size,
                              .displayName = name,
                              .fileName = source_,
                              .asmName = "_" + LowerText(name)});
    // This one leaves the position and pass fields empty, as a hand-made file may.
    const UlbSymbol sym(*c);
    sym.SetParamPosition("");
    sym.SetPassMark("");
    symbols_.push_back(std::move(*c));
    std::array<int32_t, 4> fields{};
    for (int k = 0; k < 4; ++k) fields[static_cast<std::size_t>(k)] = static_cast<int>((value >> (8 * k)) & 0xFF);
    symbols_.push_back(std::move(*MakeUlbConstValue("", "", fields)));
  }

  // The records in the compiler's order.
  std::unique_ptr<TULBFile> Build() const {
    auto f = std::make_unique<TULBFile>();
    auto add = [&](const TULBStructure& r) {
      auto c = std::make_unique<TULBStructure>();
      c->Assign(r);
      f->Add(std::move(c));
    };
    f->Add(rkSourceDate);
    for (const auto& r : routines_) {
      if (r->Callees.empty())
        f->Add(MakeUlbCallEdge({.org = r->Org, .caller = r->Name, .callerFile = source_}));
      for (const auto& [callee, file] : r->Callees)
        f->Add(MakeUlbCallEdge({.caller = r->Name, .callerFile = source_, .callee = callee, .calleeFile = file}));
    }
    f->Add(MakeUlbSourceName(source_));
    f->Add(MakeUlbDevice("TESTDEV"));
    f->Add(MakeUlbClock(false, "zzz"));
    for (const auto& u : uses_) f->Add(MakeUlbUses(u));
    for (auto it = routines_.rbegin(); it != routines_.rend(); ++it)
      f->Add(MakeUlbRoutine({.resultType = rtNoType,
                             .position = (*it)->Position,
                             .index = (*it)->Index,
                             .org = (*it)->Org,
                             .name = (*it)->Name,
                             .fileName = source_,
                             .asmName = (*it)->AsmName}));
    for (const auto& s : symbols_) add(s);
    f->Add(MakeUlbSourceFile(source_));
    for (const auto& r : routines_) {
      f->Add(MakeUlbRoutineStart(r->Name));
      UlbLabel(*f->Add(MakeUlbLabel(r->AsmName))).SetRoutineName(r->Name);
      for (const auto& ref : r->Refs) add(ref);
      for (const auto& c : r->Code) add(c);
      if (r->End == Ending::Auto) {
        if (r->Name == "main") {
          f->Add(MakeUlbLabel("L_main_end"));
          f->Add(MakeUlbInstruction(aiRJMP, "L_main_end"));
        } else {
          f->Add(MakeUlbInstruction(r->Org > 0 ? aiRETI : aiRET));
        }
      }
      f->Add(MakeUlbRoutineEnd(r->Name));
    }
    f->Add(MakeUlbClock(false, "zzz"));
    return f;
  }

  // Writes "<folder>/<unit>.ulb" and answers its path.
  std::string Save(const std::string& folder) const {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + BaseOf(source_) + ".ulb";
    EXPECT_EQ(Build()->SaveToFile(path), 0) << path;
    return path;
  }

private:
  std::string source_;
  std::string base_;
  std::vector<std::string> uses_;
  std::vector<std::unique_ptr<Routine>> routines_;
  std::vector<TULBStructure> symbols_;
};

// A program folder with Defs/TESTDEV.ulb (a device unit with SREG and no routines), a project folder
// and a project "prog" whose main unit is "prog.apas", and a linker set up for a device with
// RJMP vectors below word 20, 4096 words of flash and 1 KB of SRAM from 0x60.
// A fresh temporary tree, removed with everything in it: <root>/app/ (a program folder with
// Defs/ and Uses/) and <root>/proj/ (a project folder).
class Folders {
public:
  explicit Folders([[maybe_unused]] const std::string& prefix) : root(tmp_.Path()) {
    app = root + "/app/";
    dir = root + "/proj/";
    std::filesystem::create_directories(app + "Defs");
    std::filesystem::create_directories(app + "Uses");
    std::filesystem::create_directories(dir);
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

private:
  ::TempDir tmp_;

public:
  std::string root, app, dir;
};

class Workspace {
public:
  Workspace() : folders_("klinker"), app(folders_.app), dir(folders_.dir) {
    // The device unit declares the status register, as every device unit does.
    Unit device("TESTDEV.apas");
    device.Global("SREG", rtByte, 0x5F);
    device.Save(app + "Defs");
    project.AppDir = app;
    project.SetProjectFile(dir + "prog.app");
    project.ProjectName = "prog";
    project.MainUnit = "prog.apas";
    project.DeviceName = "TESTDEV";
    project.ResetSearchPath();
    linker.Project = &project;
    linker.CoreVersion = 3;
    linker.IntVectorsSize = 20;
    linker.FlashEnd = 4096;
    linker.RamEnd = 0x45F;
    linker.RamTop = 0x45F - 1024 / 4;
    linker.SramStart = 0x60;
    linker.FirstGlobal = 0x60 + 32;
    linker.OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
      messages.push_back(m->Text);
      files.push_back(m->FileName);
      positions.push_back(m->Position);
    };
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Saves the units into the project folder and links the first one as the main unit.
  int Link(const std::vector<const Unit*>& units) {
    std::vector<std::string> paths;
    for (const Unit* u : units) paths.push_back(u->Save(dir));
    linker.Clear();
    linker.Link({paths.front()});
    return linker.ErrorCount();
  }

  std::string Messages() const {
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    return all;
  }

  // Output records of a kind, in order.
  std::vector<const TULBStructure*> Records(int kind) const {
    std::vector<const TULBStructure*> found;
    for (const auto& r : linker.Output().Records())
      if (r->Kind() == kind) found.push_back(r.get());
    return found;
  }
  // The first label record of a name (without ":"), or null.
  const TULBStructure* LabelRecord(const std::string& name) const {
    for (const auto& r : linker.Output().Records())
      if (r->Kind() == rkLabel && LowerText(std::string(UlbLabel(*r).Text())) == LowerText(name) + ":") return r.get();
    return nullptr;
  }
  int LabelAddress(const std::string& name) const {
    const TULBStructure* r = LabelRecord(name);
    return r ? UlbLabel(*r).Address() : -1;
  }

private:
  Folders folders_;

public:
  std::string app;
  std::string dir;
  TProjectInfo project;
  TAVRLinker linker;
  std::vector<std::string> messages;
  std::vector<std::string> files;
  std::vector<TSourcePos> positions;
};

}  // namespace linker_builder
