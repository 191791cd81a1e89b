#pragma once
// Helpers for the tests of the compiler pipeline: small source trees in a temporary folder,
// a compile with collected messages, and a ulbdump-style view of compiled-unit files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AvrBackEnd.h"
#include "Paths.h"
#include "unMessages.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"
#include "UlbRecords.h"
#include "unULBFile.h"
#include "utils_test_support.h"

namespace front {

// The back end the compiles of these tests hand their units to (it keeps nothing between
// units, so one serves them all).
inline IBackEnd& TestBackEnd() {
  static TAvrBackEnd backEnd;
  return backEnd;
}

// One message as the message window would get it.
struct Msg {
  int code = 0;
  int line = 0;
  int column = 0;
  std::string file;
  std::string text;
  int kind = 0;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A project folder with unit sources, a symbol table over it and compiles that collect
// every message.
class Workspace {
public:
  explicit Workspace(const std::string& tag = "front") : dir_(tag) {
    processor = std::make_unique<TProcessor>();
    processor->SearchPath.push_back(platform::IncludeTrailingSeparator(Dir()));
  }

  std::string Dir() const { return dir_.path.string(); }
  std::string Path(const std::string& name) const { return (dir_.path / name).string(); }
  void Write(const std::string& name, const std::string& text) const { WriteFile(dir_.path / name, text); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.path / name); }
  void Remove(const std::string& name) const { std::filesystem::remove(dir_.path / name); }

  // Compiles a source of this folder (a unit or a program) with a new compiler.
  int Compile(const std::string& name, bool isUnit, double clock = 0, bool buildAll = false) {
    auto c = NewCompiler(clock, buildAll);
    c->SetFileName(Path(name));
    c->Clock = clock;
    c->SetSource(ReadFile(dir_.path / name), 1);
    const int result = c->Compile(isUnit);
    last = std::move(c);
    return result;
  }

  // Compiles a text given here, saved under `name` first.
  int CompileText(const std::string& name, const std::string& text, bool isUnit, double clock = 0) {
    Write(name, text);
    return Compile(name, isUnit, clock);
  }

  std::unique_ptr<TPascalCompiler> NewCompiler(double clock = 0, bool buildAll = false) {
    auto c = std::make_unique<TPascalCompiler>();
    c->BuildAll = buildAll;
    c->SearchPaths = processor->SearchPath;
    c->Processor = useProcessor ? processor.get() : nullptr;
    c->BackEnd = &TestBackEnd();
    c->Clock = clock;
    c->OnError = [this](std::unique_ptr<TErrorStructure> m) { Collect(*m, errors); };
    c->OnHint = [this](std::unique_ptr<TErrorStructure> m) { Collect(*m, hints); };
    c->OnProgress = [this](const std::string& text, int, bool& abort, int) {
      progress.push_back(text);
      if (cancelOn.size() && text.rfind(cancelOn, 0) == 0) abort = true;
    };
    c->SetDevice(device);
    return c;
  }

  // Codes of the collected errors and hints.
  std::vector<int> ErrorCodes() const {
    std::vector<int> v;
    for (const Msg& m : errors) v.push_back(m.code);
    return v;
  }
  std::vector<int> HintCodes() const {
    std::vector<int> v;
    for (const Msg& m : hints) v.push_back(m.code);
    return v;
  }
  std::string AllErrors() const {
    std::string s;
    for (const Msg& m : errors)
      s += "E" + std::to_string(m.code) + " " + std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text + "\n";
    return s;
  }
  void ClearMessages() {
    errors.clear();
    hints.clear();
    progress.clear();
  }

  std::unique_ptr<TProcessor> processor;
  bool useProcessor = true;
  std::string device = "atmega16";
  std::string cancelOn;
  std::vector<Msg> errors;
  std::vector<Msg> hints;
  std::vector<std::string> progress;
  std::unique_ptr<TPascalCompiler> last;

private:
  static void Collect(const TErrorStructure& e, std::vector<Msg>& into) {
    into.push_back(Msg{e.Code, PositionLine(e.Position), PositionColumn(e.Position), e.FileName, e.Text, e.Kind});
  }
  testsupport::TempDir dir_;
};

// A compiled-unit file read whole, with lookups by kind.
struct UlbView {
  TULBFile file;
  int loadResult = 1;

  explicit UlbView(const std::string& path) { loadResult = file.LoadFromFile(path); }

  std::size_t Count() const { return file.Count(); }
  const TULBStructure& operator[](std::size_t i) const { return file[i]; }
  std::vector<int> Kinds() const {
    std::vector<int> v;
    for (const auto& r : file.Records()) v.push_back(r->Kind());
    return v;
  }
  std::vector<const TULBStructure*> OfKind(int kind) const {
    std::vector<const TULBStructure*> v;
    for (const auto& r : file.Records())
      if (r->Kind() == kind) v.push_back(r.get());
    return v;
  }
  // The first symbol record (2001 or 2002) whose source name or, for a private symbol,
  // declared name is `name`; -1 when there is none.
  long IndexOfSymbol(const std::string& name) const {
    for (std::size_t i = 0; i < file.Count(); ++i) {
      const UlbSymbol r(file[i]);
      if ((r.Kind() == rkVariable || r.Kind() == rkConstant) && (r.DisplayName() == name || r.PrivateName() == name))
        return static_cast<long>(i);
    }
    return -1;
  }
  const TULBStructure* Symbol(const std::string& name) const {
    const long i = IndexOfSymbol(name);
    return i < 0 ? nullptr : &file[static_cast<std::size_t>(i)];
  }
  const TULBStructure* Routine(const std::string& name) const {
    for (const auto& r : file.Records())
      if (r->Kind() == rkRoutine && UlbRoutine(*r).Name() == name) return r.get();
    return nullptr;
  }
  // The whole file as ulbdump prints it, for failure messages.
  std::string Dump() const {
    std::string s;
    for (const auto& r : file.Records()) s += ULBRecordToText(*r) + "\n";
    return s;
  }
};

}  // namespace front
