#pragma once
// The uses processing of one compile: makes the symbols of every unit that the compiled
// source uses available, by importing a fresh compiled-unit file (".ulb") or by having a
// stale unit compiled again first, and the import that turns the records of a ".ulb" back
// into routines, variables and types of the symbol table.
//
// It works for a compile (TPascalCompiler) without seeing it: the compile lends it its
// settings and hands it the few things it needs of the compile around (THost). The grammar
// of the uses clause stays the compiler's; this object gets the names it read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TCompilerSettings;
class TULBFile;
class TULBStructure;
struct TUnitHeader;

// What the compiles of one build hand down the chain of nested compiles of used units.
struct TUsesHistory {
  // Units being compiled by the enclosing compilers, outermost first (lower case); a used
  // unit among them would be compiled inside its own compile.
  std::vector<std::string> CompileChain;
  // Damaged compiled-unit files reported by this compile or an enclosing one: each is
  // reported once.
  std::vector<std::string> DamagedUnitsReported;
  // Used units recompiled by this compile or an enclosing one: a build-all compiles each
  // once, not once for every unit that uses it.
  std::vector<std::string> RecompiledUnits;
};

// Whether the compiled file of a used unit that has a source must be compiled again. The
// facts that need a file read are asked in this order, each only while the answers before
// it leave the decision open.
struct TRecompileQuestion {
  bool BuildAll = false;           // the build compiles every unit with a source
  bool RecompiledAlready = false;  // this build compiled the unit already
  int32_t SourceStamp = -1;        // the source's date stamp; -1 when unknown
  double Clock = 0;                // the project clock in MHz
  // Reads the head of the compiled file; false when it cannot be read or is incomplete.
  std::function<bool(TUnitHeader& head)> ReadHead;
  // Whether a unit that the compiled file uses now exports something else.
  std::function<bool(const TUnitHeader& head)> UsesChanged;
  // Whether the unit is in the symbol table already (then its file is not read whole).
  std::function<bool()> Loaded;
  // Whether the whole compiled file reads back complete.
  std::function<bool()> WholeFileReads;
};
bool MustRecompile(const TRecompileQuestion& q);

class TUnitUses {
public:
  // What the compile around hands over.
  struct THost {
    // Counts an error and reports it at the compile's current position.
    std::function<void(int code, const std::string& a1, const std::string& a2)> Error;
    // Reports a hint at the compile's current position.
    std::function<void(int code, const std::string& a1)> Hint;
    // Counts an error that an enclosing compile has reported already.
    std::function<void()> CountError;
    // The errors the compile counted so far.
    std::function<int()> ErrorCount;
    // Compiles the source of a used unit with a nested compile that starts from `history`
    // and leaves its own history back in it; true when the unit compiled without errors.
    std::function<bool(const std::string& source, TUsesHistory& history)> CompileUnit;
  };

  // The settings are the compile's, lent: the caller may still change them.
  TUnitUses(const TCompilerSettings& settings, THost host);

  // Makes every unit of `used` (the uses clause of the unit `unitName`, lower case)
  // available; 0 on success, 1 after an error (reported) or a cancel.
  int Process(std::vector<std::string> used, const std::string& unitName);

  // Imports the compiled-unit file at `path` into the symbol table; 0 on success.
  int ImportUnit(const std::string& path);
  // Imports the records of a compiled-unit file read already (`path` names it).
  int ImportRecords(const TULBFile& file, const std::string& path, std::vector<std::string>& importing);

  // The export fingerprint of the compiled file of a used unit found on the search path; ""
  // when there is none.
  std::string UsedUnitFingerprint(const std::string& unitName) const;
  // Finds a file: the name as given when it exists, then the search paths (a hit there wins).
  bool LocateFile(std::string& path, const std::string& extension) const;

  // Units validated, loaded or recompiled by this compile.
  const std::vector<std::string>& ProcessedUnits() const { return processed_; }
  TUsesHistory& History() { return history_; }

private:
  // Imports one ".ulb"; `importing` holds the units whose import is under way.
  int ImportUnitFile(const std::string& path, std::vector<std::string>& importing);
  int ImportUsedUnit(const TULBStructure& r, bool hasSource, std::string& lastUses,
                     std::vector<std::string>& importing);
  // Whether a unit that the head's file uses now exports something else than when that file
  // was compiled (its stored fingerprint differs).
  bool UsesChanged(const TUnitHeader& head) const;

  const TCompilerSettings& settings_;
  THost host_;
  TUsesHistory history_;
  std::vector<std::string> processed_;
};
