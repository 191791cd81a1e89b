#pragma once
// The linker: joins the compiled-unit libraries (".ulb") of a project into the linked debug
// file (".dbg") and the caller table. It loads the device's library and the main unit's with
// every library they reach through uses and call-edge records, builds the call tree from
// "main" and the interrupt routines, places the reached routines in program memory (interrupt
// routines with their register context save), widens relative calls and jumps that cannot
// reach their targets, gives data memory to globals, frames and the compiler's work
// variables, writes the reset and interrupt vectors and the constants kept in program memory,
// and ends the ".dbg" with the memory summary, the stack information and the source files.
//
// Libraries are untrusted files: every record index and field is checked, every problem is a
// numbered linker message ("Linker error: %s %s"), never a crash. Word addresses and record
// indices are 32-bit throughout (128K-word devices and large programs).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "IdeClasses.h"
#include "unIntermObj.h"
#include "unMessages.h"
#include "unULBFile.h"

// One routine, variable, constant or record type read from a library.
class TLinkerIntermediateObj : public TIntermObj {
public:
  // A routine: first its org address, then the word address of its routine-start record.
  int StartAddress = -1;
  // A routine: the word address after its last word.
  int EndAddress = -1;
  bool Absolute = false;     // a routine whose org address is above 0
  bool ByReference = false;  // a parameter passed by reference
  int FrameOffset = 0;       // a parameter or local: its byte offset in the frame
  int64_t CallDepth = 0;     // a routine: the longest call path from main or its interrupt
  int RoutineIndex = -1;     // a routine: its index in its unit
  int PointeeSize = -1;      // a pointer: the size of the pointed-to type, -1 when unknown
  std::string Owner;         // a parameter or local: its routine's display name
  std::string LibraryPath;   // a routine: the library it was read from
  std::vector<std::string> Callees;  // a routine: callee display names, in call-edge order
  std::vector<TLinkerIntermediateObj*> ParamList;  // a routine: parameters in order
  std::vector<TLinkerIntermediateObj*> LocalList;  // a routine: locals and local constants
  std::vector<TLinkerIntermediateObj*> Fields;     // a record type: its fields
  // A variable: the compiled unit and index of its record (for the debugger's type records).
  const TULBFile* SourceLib = nullptr;
  std::size_t SourceIndex = 0;
};

// One label or one relative branch site during relaxation.
class TGotoCaller {
public:
  std::size_t RecordIndex = 0;  // Output index of the branch
  int32_t Address = 0;          // word address
  std::string Name;             // lower case
};

class TAVRLinker {
public:
  TAVRLinker();
  ~TAVRLinker();
  TAVRLinker(const TAVRLinker&) = delete;
  TAVRLinker& operator=(const TAVRLinker&) = delete;

  // Set by the caller before Link. The project supplies the program folder, the device, the
  // output paths, the main unit's name and the search path; it is not owned.
  const TProjectInfo* Project = nullptr;
  int CoreVersion = 0;       // 4 or 5: two-word JMP vectors; anything else RJMP vectors
  int IntVectorsSize = 0;    // first word address after the vector table
  int FlashEnd = 0;          // compared with word addresses
  bool NoCall = false;       // the device has neither CALL nor JMP
  int RamEnd = 0;
  int RamTop = 0;            // last byte for globals (RAMEND - SRAM_SIZE div 4), 0: no RAM step
  int SramStart = 0;         // first byte of the compiler's work variables
  int FirstGlobal = 0;       // first byte of the globals (SRAM_START + 32)
  int LocalFrame = 0;        // highest start of the frames the device unit allows (LOCAL_FRAME); 0: no limit
  TBuildMessageEvent OnMessage;
  TBuildProgressEvent OnProgress;
  // Off: a link without errors keeps its ".dbg" in memory (TakeOutput) for the next stages,
  // which write it once at the end; the build driver does so.
  bool SaveDbg = true;

  // Empties the lists of the previous links (the build driver calls it before every Link).
  void Clear();
  // Links the libraries (the build driver passes the main unit's library alone); the result
  // is ErrorCount(), 0 for success. The ".dbg" is written only by a link without errors.
  void Link(const std::vector<std::string>& libraries);
  int ErrorCount() const { return reporter_.ErrorCount; }
  // Counts a message and sends the first 99 of a link: entry `index` of the linker table
  // formatted with arg1 and arg2, kind error, at `position` of the file (0: none). `ignored`
  // is not used.
  void ReportLinkError(int index, int ignored, const std::string& fileName, const std::string& arg1,
                       const std::string& arg2 = {}, TSourcePos position = 0);

  // State after a link, for the build driver, tools and tests.
  const TULBFile& Output() const { return *output_; }
  // Hands the linked container over (the linker keeps an empty one).
  std::unique_ptr<TULBFile> TakeOutput();
  int CodeSize() const { return codeSize_; }
  int GlobalsEnd() const { return globalsEnd_; }
  bool SphUsed() const { return sphUsed_; }
  const std::vector<TLinkerIntermediateObj*>& CallOrder() const { return callOrder_; }
  const std::vector<std::string>& UsedGlobals() const { return usedGlobals_.names; }
  const std::vector<std::string>& UsedConstants() const { return usedConstants_.names; }
  const std::vector<std::string>& SourceFiles() const { return sourceFiles_; }
  // The libraries of the last link in load order (the caller's entries first).
  std::vector<std::string> Libraries() const;
  // A routine by display name, a global by name, a constant by assembler-level name
  // (globals first, then the parameters and locals of the call order); null when none.
  TLinkerIntermediateObj* FindRoutine(const std::string& name) const;
  TLinkerIntermediateObj* FindGlobal(const std::string& name) const;
  TLinkerIntermediateObj* FindConstant(const std::string& asmName) const;
  // Output files of the project: "<folder><name>.dbg" and "<folder><name>_callertable.txt".
  std::string DbgPath() const;
  std::string CallerTablePath() const;

private:
  // Link without the guard that reports an internal fault.
  void LinkSteps(const std::vector<std::string>& libraries);
  std::string reached_;  // the routine being placed, for an internal fault's message

  // A list of names with objects; lookups ignore case and find the first entry of a name.
  struct NamedList {
    std::vector<std::pair<std::string, TLinkerIntermediateObj*>> items;
    std::unordered_map<std::string, std::size_t> first;  // lower-case name -> first index
    void Add(const std::string& name, TLinkerIntermediateObj* obj);
    TLinkerIntermediateObj* Find(const std::string& name) const;
    void Clear();
  };
  // A list of names, each once (compared without regard to case), in order of first use.
  struct NameSet {
    std::vector<std::string> names;
    std::set<std::string> lower;
    bool Add(const std::string& name);
    bool Contains(const std::string& name) const;
    void Clear();
  };
  struct LibraryEntry {
    std::string Path;
    std::string Key;      // PathKey(Path)
    int Offset = 0;       // the library's first index in SourceFiles
    bool Loaded = false;  // read by LoadLibrary in this link
  };
  // Per library: record indices of its symbols by owning routine and of its call edges by
  // caller, so that reading routines does not rescan the file.
  struct LibraryIndexes {
    std::map<int, std::vector<std::size_t>> symbolsByRoutine;
    std::map<std::string, std::vector<std::size_t>> edgesByCaller;
  };
  // Per library, built when first asked: the first routine-start record of each routine and
  // the first constant and variable record of each assembler-level name (lower case), so
  // that placing a routine or a constant does not scan the library.
  struct RecordLookup {
    std::unordered_map<std::string, std::size_t> routineStarts;
    std::unordered_map<std::string, std::size_t> constants;
    std::unordered_map<std::string, std::size_t> variables;
  };
  const RecordLookup& LookupOf(const TULBFile& lib);
  // PathKey and the project's compiled-unit lookup, each asked once per name in a link.
  const std::string& KeyOf(const std::string& path);
  const std::string& CompiledUnitOf(const std::string& libraryName);

  // What one library read sees: the library's own source files and record types.
  struct LoadContext {
    const TULBFile* lib = nullptr;
    std::vector<std::string> sourceFiles;
    std::map<int, TLinkerIntermediateObj*> recordTypes;
  };

  // Loading (0, or 1 for an unreadable file).
  int LoadLibrary(std::string path);  // by value: loading appends to the list it may come from
  const TULBFile* ReadLibrary(const std::string& path);
  int LibraryIndexOf(const std::string& path);
  void LoadUsedLibrary(const std::string& fileName);
  TLinkerIntermediateObj* NewObject();
  TLinkerIntermediateObj* ReadVariable(LoadContext& ctx, std::size_t index);
  TLinkerIntermediateObj* ReadConstant(LoadContext& ctx, std::size_t index);
  void ReadTypeChain(LoadContext& ctx, std::size_t index, int code, TLinkerIntermediateObj& obj);
  TLinkerIntermediateObj* ReadRecordType(LoadContext& ctx, int typeNumber);
  TLinkerIntermediateObj* ReadRoutine(LoadContext& ctx, std::size_t index, const LibraryIndexes& idx);
  void ReadCallEdges(LoadContext& ctx, TLinkerIntermediateObj& routine, const LibraryIndexes& idx);
  std::string SourceFileName(const LoadContext& ctx, int index) const;

  // Call tree and placement.
  void BuildCallTree();
  bool WalkCallTree(std::set<TLinkerIntermediateObj*>& pending);
  void ReportRecursion(TLinkerIntermediateObj* reached);
  bool VisitCallees(TLinkerIntermediateObj* routine, std::ptrdiff_t& position,
                    std::set<TLinkerIntermediateObj*>& pending);
  bool IsInterruptRoutine(const TLinkerIntermediateObj& r) const;
  void PlaceRoutines();
  bool CheckVectorAddress(const TLinkerIntermediateObj& r);
  void LinkRoutine(TLinkerIntermediateObj& routine);
  std::string RoutineLibraryPath(const TLinkerIntermediateObj& routine);

  // Interrupt context save.
  std::vector<int> CollectSavedRegisters(const TLinkerIntermediateObj& routine, bool& rampz);
  void InsertContextSave(const std::vector<int>& registers, bool rampz);
  static bool ChangesRampz(const TULBStructure& r);
  bool HasRampz() const;
  std::string StatusRegisterOperand();
  void ReaddressInterruptRoutine(TLinkerIntermediateObj& routine, std::size_t startRecord);

  // Routines keep the addresses where their records now stand (after relaxation, which
  // unAVRLinkerRelax.h does).
  void RefreshRoutineRanges();

  // Data memory: globals, frame offsets and work variables here; the interrupt frames and
  // main's frame in unAVRLinkerFrames.h.
  void AllocateRam();
  // Output: the debug records, caller table, vectors and summary in unAVRLinkerOutput.h;
  // the constants kept in program memory here.
  void MakeAddressTables();
  void PlaceRomConstants();
  bool LoadConstantData(const TLinkerIntermediateObj& c, std::vector<uint8_t>& bytes);

  bool Progress(const std::string& text, int position, int total);
  std::string ProjectName() const;

  TMessageReporter reporter_;
  std::vector<LibraryEntry> libraries_;
  std::map<std::string, std::shared_ptr<const TULBFile>> cache_;  // by path key, for one link
  std::map<const TULBFile*, LibraryIndexes> indexes_;
  std::unordered_map<const TULBFile*, RecordLookup> lookups_;
  std::unordered_map<std::string, std::string> pathKeys_;
  std::unordered_map<std::string, std::string> compiledUnits_;
  std::vector<std::string> sourceFiles_;
  NamedList globals_;
  NamedList routines_;
  std::vector<TLinkerIntermediateObj*> callOrder_;
  NameSet usedGlobals_;
  NameSet usedConstants_;
  std::unique_ptr<TULBFile> output_;
  std::vector<std::string> vectorTargets_;  // by vector word address; empty: no routine
  std::vector<std::unique_ptr<TLinkerIntermediateObj>> objects_;
  int vectorLimit_ = 0;
  int nextAddress_ = 0;
  int codeSize_ = 0;
  int globalsEnd_ = 0;
  bool sphUsed_ = false;
  bool abortRequested_ = false;
  bool interruptRoutinesPresent_ = false;
  std::size_t routineFirstRecord_ = 0;
  std::size_t routineEndRecord_ = 0;
};
