// The build's front end over the shipped Pascal compiler and its symbol table. It hands the
// compiler the AVR back end (optimizer and code generator).
#include <algorithm>

#include "AvrBackEnd.h"
#include "BuildFrontEnd.h"
#include "Paths.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"

namespace {

// Keeps one symbol table and one back end across the compiles of a build, while each Compile makes
// a new compiler that works on them. The table is made on first need: setters go through Table(),
// which creates it, whereas the const queries answer with an empty result when there is none.
class TPascalFrontEnd final : public IBuildFrontEnd {
public:
  bool HasSymbolTable() const override { return table_ != nullptr; }
  // The old table is destroyed, so a pointer taken earlier from SymbolTable() must not be used
  // after this.
  void NewSymbolTable() override { table_ = std::make_unique<TProcessor>(); }
  TProcessor* SymbolTable() override { return table_.get(); }
  const std::vector<std::string>& SearchPath() const override { return table_ ? table_->SearchPath : kNone; }
  void SetSearchPath(const std::vector<std::string>& folders) override { Table().SearchPath = folders; }
  const std::vector<std::string>& LoadedUnits() const override { return table_ ? table_->Units : kNone; }
  void StartBuild(const std::string& mainUnit, const std::string& mainSourcePath) override {
    TProcessor& t = Table();
    t.BeginBuild();
    RemoveFirst(t.KeptUnits, mainUnit);
    RemoveFirst(t.KeptUnits, platform::ChangeFileExt(platform::ExtractFileName(mainUnit), ""));
    if (!mainSourcePath.empty()) t.UnloadUnit(mainSourcePath);
    // The lists of the build before are emptied here, so KeepDeviceUnits has to be called after
    // StartBuild for its units to stay.
    t.PendingUnits.clear();
    t.KeptUnits.clear();
  }
  void KeepDeviceUnits(const std::vector<std::string>& units) override { Table().KeptUnits = units; }
  // The whole list is replaced, so the library becomes its single entry.
  void SetMainLibrary(const std::string& path) override { Table().LinkFiles = {path}; }
  void SetDevice(const std::string& name) override { Table().DeviceName = name; }
  void SetClock(double mhz) override { Table().Clock = mhz; }
  void UnloadUnit(const std::string& sourcePath) override { Table().UnloadUnit(sourcePath); }
  // An empty result means either that there is no table yet or that the table has no global of
  // this name.
  std::optional<std::string> GlobalValue(const std::string& name) const override {
    if (!table_) return std::nullopt;
    const TVariable* v = table_->FindGlobal(name);
    if (!v) return std::nullopt;
    return v->Value;
  }
  void BuildElements() override { Table().BuildElements(); }
  bool CompilesFilesOnly() const override { return true; }

  int Compile(const TCompileJob& job) override {
    TCompilerSettings settings;
    settings.OnProgress = job.OnProgress;
    settings.OnError = job.OnError;
    settings.OnHint = job.OnHint;
    settings.ProjectInfo = job.Project;
    // The settings take plain pointers to the table and the back end. Both belong to this object
    // and outlive the compiler, which is destroyed when Compile returns.
    settings.Processor = &Table();
    settings.BackEnd = &backEnd_;
    settings.SearchPaths = job.SearchPaths;
    settings.BuildAll = job.BuildAll;
    settings.Clock = job.Clock;
    settings.DeviceName = job.DeviceName;
    settings.DeviceLayout = job.DeviceLayout;
    settings.Optimizer.PrepareOperands = job.PrepareOperands;
    settings.Optimizer.OptimizePasses = job.Optimize;
    auto compiler = std::make_unique<TPascalCompiler>(settings);
    compiler->SetFileName(job.SourcePath);
    compiler->SetSource(job.SourceText, 1);
    return compiler->Compile(job.IsUnit);
  }

private:
  // The queries return references, so they need a lasting empty list to refer to while no table
  // exists.
  static inline const std::vector<std::string> kNone;
  // Removes the first entry equal to `name` without regard to case.
  static void RemoveFirst(std::vector<std::string>& list, const std::string& name) {
    // Stops at the first match, so a second entry of the same name would stay in the list.
    const auto it = std::find_if(list.begin(), list.end(), [&](const std::string& s) { return platform::SameText(s, name); });
    if (it != list.end()) list.erase(it);
  }
  TProcessor& Table() {
    if (!table_) table_ = std::make_unique<TProcessor>();
    return *table_;
  }
  std::unique_ptr<TProcessor> table_;
  TAvrBackEnd backEnd_;
};

}  // namespace

std::unique_ptr<IBuildFrontEnd> CreatePascalFrontEnd() { return std::make_unique<TPascalFrontEnd>(); }
