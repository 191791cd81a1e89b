#pragma once
// The tests' view into a compiler: what a compile that has ended declared (symbols, types,
// QIR operands), looked up as the compiler's own rules look them up, and the import of a
// compiled-unit file on its own (fed hostile files without a compile around it). The rules
// are the compiler's private part; a test that cannot show a behaviour through a compile's
// output alone reads them here, and only here.
#include <string>
#include <vector>

#include "UnitUses.h"
#include "unPascalCompilerAVR.h"

struct TPascalCompilerTestAccess {
  // A variable or constant by its name, as a statement of the main block would find it.
  static TVariable* FindVariable(TPascalCompiler& c, const std::string& name) { return c.FindVariable(name); }
  // A type by its name, the unit's or the symbol table's.
  static TStructuredType* FindType(const TPascalCompiler& c, const std::string& name) { return c.FindType(name); }
  // The QIR operand descriptor of an assembler-level name (a routine's, a symbol's).
  static TIntermObj* FindObject(const TPascalCompiler& c, const std::string& name) { return c.FindObject(name); }

  // Imports the compiled-unit file at `path` into the compiler's symbol table; 0 on success.
  static int ImportUnit(TPascalCompiler& c, const std::string& path) { return c.uses_->ImportUnit(path); }
  // Imports the records of a file held in memory, as if read from `path`.
  static int ImportRecords(TPascalCompiler& c, const TULBFile& file, const std::string& path) {
    std::vector<std::string> importing;
    return c.uses_->ImportRecords(file, path, importing);
  }
};
