// The build's front end over the shipped Pascal compiler and its symbol table. It hands the
// compiler the AVR back end (optimizer and code generator).
#include "AvrBackEnd.h"
#include "BuildFrontEnd.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"

namespace {

class TPascalFrontEnd final : public IBuildFrontEnd {
public:
  bool HasSymbolTable() const override { return table_ != nullptr; }
  void NewSymbolTable() override { table_ = std::make_unique<TProcessor>(); }
  TProcessor* SymbolTable() override { return table_.get(); }
  std::vector<std::string>& SearchPath() override { return Table().SearchPath; }
  std::vector<std::string>& Units() override { return Table().Units; }
  std::vector<std::string>& KeptUnits() override { return Table().KeptUnits; }
  std::vector<std::string>& LinkFiles() override { return Table().LinkFiles; }
  std::vector<std::string>& PendingUnits() override { return Table().PendingUnits; }
  void SetDevice(const std::string& name) override { Table().DeviceName = name; }
  void SetClock(double mhz) override { Table().Clock = mhz; }
  void UnloadUnit(const std::string& sourcePath) override { Table().UnloadUnit(sourcePath); }
  std::optional<std::string> GlobalValue(const std::string& name) const override {
    if (!table_) return std::nullopt;
    const TVariable* v = table_->FindGlobal(name);
    if (!v) return std::nullopt;
    return v->Value;
  }
  void BuildElements() override { Table().BuildElements(); }
  bool CompilesFilesOnly() const override { return true; }

  int Compile(const TCompileJob& job) override {
    auto compiler = std::make_unique<TPascalCompiler>();
    compiler->BuildAll = job.BuildAll;
    compiler->ProjectInfo = job.Project;
    compiler->SearchPaths = job.SearchPaths;
    compiler->Processor = &Table();
    compiler->BackEnd = &backEnd_;
    compiler->OnProgress = job.OnProgress;
    compiler->OnError = job.OnError;
    compiler->OnHint = job.OnHint;
    compiler->SetDevice(job.DeviceName);
    compiler->ErrorCount = 0;
    compiler->SetFileName(job.SourcePath);
    compiler->Clock = job.Clock;
    compiler->PrepareOperands = job.PrepareOperands;
    compiler->OptimizePasses = job.Optimize;
    compiler->SetSource(job.SourceText, 1);
    return compiler->Compile(job.IsUnit);
  }

private:
  TProcessor& Table() {
    if (!table_) table_ = std::make_unique<TProcessor>();
    return *table_;
  }
  std::unique_ptr<TProcessor> table_;
  TAvrBackEnd backEnd_;
};

}  // namespace

std::unique_ptr<IBuildFrontEnd> CreatePascalFrontEnd() { return std::make_unique<TPascalFrontEnd>(); }
