#pragma once
// Helpers for the tests of expressions, statements, built-in routines, delays and calls: a
// compile of a program (or unit) text that keeps the QIR as the parser emitted it, before the
// optimizer runs, in the QIR machine's own text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "front_test_support.h"
#include "unIntermObj.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"
#include "unQIR.h"

namespace stmt {

// A compiler that keeps the parser's QIR: its text lines and the instructions themselves.
class CapturingCompiler : public TPascalCompiler {
public:
  int FinishUnit() override {
    Qir = Intermediate().QIRText();
    Instructions.clear();
    for (int i = 0; i < Intermediate().Count(); ++i) Instructions.push_back(*Intermediate().Items(i));
    return WriteUnit ? TPascalCompiler::FinishUnit() : 0;
  }
  bool WriteUnit = true;  // run the end-of-unit pass (which saves the ".ulb")
  std::string Qir;
  std::vector<TinstQIR> Instructions;  // copies; operands still point into the compiler
};

// The device unit of the tests: a stack pointer in two registers and the constants the
// start-up code reads.
inline const char* kDeviceUnit = R"(unit tdev;
const
  RAMEND = 1119;
  LOCAL_FRAME = 992;
  INT_VECTORS_SIZE = 42;
var
  SPL : byte; absolute $5D; volatile;
  SPH : byte; absolute $5E; volatile;
  PORTB : byte; absolute $38; volatile;
implementation
end.
)";

// A folder with a symbol table, in which program and unit texts are compiled.
class Project {
public:
  explicit Project(const std::string& tag = "stmts") : ws(tag) {}

  // Compiles `text` as a program (or unit) named `name`; answers the compile's result.
  int Compile(const std::string& text, bool isUnit = false, const std::string& name = "prog.apas") {
    ws.Write(name, text);
    auto c = std::make_unique<CapturingCompiler>();
    c->SearchPaths = ws.processor->SearchPath;
    c->Processor = ws.processor.get();
    c->BackEnd = &front::TestBackEnd();
    c->Clock = clock;
    c->WriteUnit = writeUnitFiles;
    c->OnError = [this](std::unique_ptr<TErrorStructure> m) { errors.push_back(*m); };
    c->OnHint = [this](std::unique_ptr<TErrorStructure> m) { hints.push_back(*m); };
    c->SetDevice(ws.processor->DeviceName);
    c->SetFileName(ws.Path(name));
    c->SetSource(text, 1);
    const int result = c->Compile(isUnit);
    compiler = std::move(c);
    return result;
  }

  // A program whose body is `body`, with declarations `decls` before it.
  int CompileBody(const std::string& decls, const std::string& body) {
    return Compile("program p;\n" + decls + "\nbegin\n" + body + "\nend.\n");
  }

  // The QIR of the main routine's body: the lines between "routine" and the exit label.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::istringstream in(compiler->Qir);
    std::string line;
    while (std::getline(in, line)) out.push_back(line.rfind("  ", 0) == 0 ? line.substr(2) : line);
    return out;
  }
  std::string Text() const { return compiler ? compiler->Qir : std::string(); }

  std::vector<int> ErrorCodes() const {
    std::vector<int> v;
    for (const auto& e : errors) v.push_back(e.Code);
    return v;
  }
  std::string AllErrors() const {
    std::string s;
    for (const auto& e : errors)
      s += "E" + std::to_string(e.Code) + " " + std::to_string(PositionLine(e.Position)) + ":" +
           std::to_string(PositionColumn(e.Position)) + " " + e.Text + "\n";
    return s;
  }
  std::string AllHints() const {
    std::string s;
    for (const auto& e : hints) s += "H" + std::to_string(e.Code) + " " + e.Text + "\n";
    return s;
  }

  // Makes the test device unit known: compiles it and names the symbol table's device.
  void UseDevice(const std::string& deviceName = "tdev", const char* unitText = kDeviceUnit) {
    ws.processor->DeviceName = deviceName;
    ws.Write(deviceName + ".apas", unitText);
    ASSERT_EQ(ws.Compile(deviceName + ".apas", true), 0) << ws.AllErrors();
  }

  front::Workspace ws;
  double clock = 0;
  bool writeUnitFiles = true;
  std::vector<TErrorStructure> errors;
  std::vector<TErrorStructure> hints;
  std::unique_ptr<CapturingCompiler> compiler;
};

// The line on which the body of a program made by Project::CompileBody starts.
inline int BodyLine(const std::string& decls) {
  return 4 + static_cast<int>(std::count(decls.begin(), decls.end(), '\n'));
}

// The first error has this code, text (unless null), line (unless -1) and column (unless 0).
inline void ExpectFirstError(const Project& p, int code, const char* text, int line, int column,
                             const std::string& what) {
  ASSERT_FALSE(p.errors.empty()) << what;
  const TErrorStructure& e = p.errors.front();
  EXPECT_EQ(e.Code, code) << what << "\n" << p.AllErrors();
  if (text) {
    EXPECT_EQ(e.Text, text) << what;
  }
  if (line >= 0) {
    EXPECT_EQ(PositionLine(e.Position), line) << what;
  }
  if (column > 0) {
    EXPECT_EQ(PositionColumn(e.Position), column) << what;
  }
}

// The index of the first line equal to `line` at or after `from`; -1 when there is none.
inline int IndexOf(const std::vector<std::string>& all, const std::string& line, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(all.size()); ++i)
    if (all[static_cast<std::size_t>(i)] == line) return i;
  return -1;
}

// True when the lines appear in this order (not necessarily next to each other).
inline bool InOrder(const std::vector<std::string>& all, const std::vector<std::string>& lines) {
  int at = 0;
  for (const std::string& l : lines) {
    at = IndexOf(all, l, at);
    if (at < 0) return false;
    ++at;
  }
  return true;
}

// The lines of `all` from the first that starts with `from` up to (not including) the
// first after it that starts with `to`; empty when `from` is missing.
inline std::vector<std::string> Slice(const std::vector<std::string>& all, const std::string& from,
                                      const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : all) {
    if (!in && l.rfind(from, 0) == 0) in = true;
    else if (in && !to.empty() && l.rfind(to, 0) == 0) break;
    if (in) out.push_back(l);
  }
  return out;
}

}  // namespace stmt
