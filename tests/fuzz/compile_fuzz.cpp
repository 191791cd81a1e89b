// libFuzzer target for the compiler front end alone: the input is the main source of the
// build targets' fixed project (build_fuzz_support.h), compiled in-process by the same front
// end and symbol table a build uses, with the device's units loaded once for the run; no
// link and no outputs, so the compiler sees many more inputs than pipeline_fuzz gives it.
// Every input ends with an answer that agrees with its messages: a compile that succeeds
// reported no error, one that fails reported at least one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DeviceLayout.h"
#include "ProjectFile.h"
#include "build_fuzz_support.h"

using namespace buildfuzz;

namespace {

TProjectInfo& Project() {
  static TProjectInfo project = [] {
    TProjectInfo p;
    std::string error;
    if (!ReadProjectFile((Work() / "p" / "main.app").string(), Driver().ExeDir, p, error)) std::abort();
    return p;
  }();
  return project;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpBuildFuzz("compile_fuzz");
  (void)Project();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  IBuildFrontEnd& front = Driver().FrontEnd();
  const std::string path = (Work() / "p" / "main.apas").string();
  // As a build starts: the main unit and what it used are dropped, the device's units stay.
  front.StartBuild("main.apas", path);
  TCompileJob job;
  job.SourcePath = path;
  job.SourceText.assign(reinterpret_cast<const char*>(data), size);
  job.IsUnit = false;
  job.Clock = Project().Clock;
  job.DeviceName = Project().DeviceName;
  job.SearchPaths = front.SearchPath();
  job.Project = &Project();
  job.DeviceLayout = TDeviceLayout::Read([&front](const char* name) { return front.GlobalValue(name); });
  int errors = 0;
  auto count = [&errors](std::unique_ptr<TErrorStructure> m) {
    if (m && m->Kind == mkError) ++errors;
  };
  job.OnError = count;
  job.OnHint = count;
  const int result = front.Compile(job);
  if ((result == 0) != (errors == 0)) __builtin_trap();
  return 0;
}
