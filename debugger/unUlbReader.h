#pragma once
// Rebuilds the type trees of the debugger's variables from the records of a ".dbg": the
// variable record, the header records of pointers, arrays and record types behind it, the
// record types (5000 with their 6000 member markers) and enumeration values (7000).
// Every index is checked: a chain that runs past the end of the container ends there.
#include <map>
#include <memory>
#include <string>
#include <vector>

class TIntermObj;
class TULBFile;

class TUlbReader {
public:
  explicit TUlbReader(const std::vector<std::string>& sourceFiles);
  ~TUlbReader();
  TUlbReader(const TUlbReader&) = delete;
  TUlbReader& operator=(const TUlbReader&) = delete;

  // Each returns an object that the reader owns, or nullptr when Index is outside the
  // container (or a chain nests deeper than any real type).
  TIntermObj* ReadVariable(int Index, const TULBFile& Records);
  TIntermObj* ReadStructType(int Index, const TULBFile& Records);
  TIntermObj* ReadRoutineType(int Index, const TULBFile& Records);
  // The source file of a file index: a negative index reads as 0, one beyond the table
  // gives "".
  std::string SourceFileName(int Index) const;
  // Searches for record types and routine members start here: the loader consumes records
  // front to back, and those before this index are done with.
  void SetSearchStart(int index) { SearchStart = index; }

  int OwnedCount() const { return static_cast<int>(Owned.size()); }

private:
  TIntermObj* NewObject();
  bool Exhausted(int depth) const { return depth > kMaxDepth || Budget <= 0; }
  void StartRead() { Budget = kMaxObjectsPerRead; }
  TIntermObj* ReadVariableAt(int Index, const TULBFile& Records, int depth);
  TIntermObj* ReadStructTypeAt(int Index, const TULBFile& Records, int depth);
  TIntermObj* ReadRoutineTypeAt(int Index, const TULBFile& Records, int depth);

  std::map<int, TIntermObj*> TypeCache;  // record type number -> its object
  const std::vector<std::string>& SourceFiles;
  std::vector<std::unique_ptr<TIntermObj>> Owned;
  int SearchStart = 0;
  // Hostile files can nest types deeply or let routine types refer to each other: a read
  // ends at this depth, creates at most this many objects, and never re-enters a routine
  // type that it is building.
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxObjectsPerRead = 100000;
  int Budget = kMaxObjectsPerRead;
  std::vector<int> RoutinesInProgress;
};
