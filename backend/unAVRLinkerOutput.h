#pragma once
// The linker's output: the debug records of the used globals and of the parameters and
// locals of every placed routine (with the type records of arrays and records), the caller
// table file, the reset and interrupt vectors, the memory summary with the stack
// information and the source files, and the ".dbg" file itself. It sees the linked records,
// the routines in call order and by name, the globals by name, the link's results and the
// output paths; it decides nothing about placement.
#include <functional>
#include <string>
#include <vector>

#include "unAVRLinker.h"
#include "unAVRLinkerInternal.h"

class TAVRLinkerOutput {
public:
  // What the writer reads; the numbers are read when written (they are final by then).
  struct Context {
    TULBFile& Output;
    const std::vector<TLinkerIntermediateObj*>& CallOrder;
    const std::vector<std::string>& UsedGlobals;
    const std::vector<std::string>& SourceFiles;
    // By vector word address the label of its routine; empty: no routine.
    const std::vector<std::string>& VectorTargets;
    std::function<TLinkerIntermediateObj*(const std::string&)> FindRoutine;
    std::function<TLinkerIntermediateObj*(const std::string&)> FindGlobal;
    linker_detail::TLinkerErrorSink Report;
    const std::string MainUnit;  // the project's main unit file
    const int CoreVersion;       // 4 or 5: two-word JMP vectors
    const int FlashEnd, RamEnd, RamTop;
    const int& GlobalsEnd;
    const int& CodeSize;
    const bool& SphUsed;
  };
  explicit TAVRLinkerOutput(Context context) : context_(std::move(context)), output_(&context_.Output) {}

  void WriteDebugVariables();
  void WriteCallerTable(const std::string& path);
  void WriteVectorTable();
  void AddMemorySummary();
  void SaveOutput(const std::string& path);

private:
  void AddDebugVariable(const TLinkerIntermediateObj& v, const TLinkerIntermediateObj* routine);

  Context context_;
  TULBFile* output_;
};
