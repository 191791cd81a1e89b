#pragma once
// Rebuilds the type trees of the debugger's variables from the records of a ".dbg".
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

  // Each returns an object that Owned owns, or nullptr when Index is outside the container.
  TIntermObj* ReadVariable(int Index, TULBFile& Records);
  TIntermObj* ReadStructType(int Index, TULBFile& Records);
  TIntermObj* ReadRoutineType(int Index, TULBFile& Records);
  // The source file of a file index: a negative index reads as 0, one beyond the table
  // gives "".
  std::string SourceFileName(int Index) const;

  int OwnedCount() const { return static_cast<int>(Owned.size()); }

private:
  TIntermObj* NewObject();
  TIntermObj* ReadVariableAt(int Index, TULBFile& Records, int depth);
  TIntermObj* ReadStructTypeAt(int Index, TULBFile& Records, int depth);
  TIntermObj* ReadRoutineTypeAt(int Index, TULBFile& Records, int depth);

  std::map<int, TIntermObj*> TypeCache;
  const std::vector<std::string>& SourceFiles;
  std::vector<std::unique_ptr<TIntermObj>> Owned;
};
