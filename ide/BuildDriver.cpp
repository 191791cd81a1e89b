#include "BuildDriver.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "ReadFile.h"
#include "BuildInputs.h"
#include "BuildStamp.h"
#include "MemorySummary.h"
#include "NumberText.h"
#include "Paths.h"
#include "UnitCache.h"
#include "UnitHeader.h"
#include "unAVRUlb2Hex.h"
#include "unListExporter.h"
#include "unULBFile.h"

namespace {

constexpr double kMaxClockMHz = 20.0;
// The slowest clock an AVR is run at: the 128 kHz oscillator divided by the largest clock
// prescaler, 256. Below it a clock is a slip of the keyboard (1e-30), and every delay would
// shrink to nothing while the build said "Success".
constexpr double kMinClockMHz = 0.0005;

// Removes the first entry equal to `name` without regard to case.
void RemoveFirst(std::vector<std::string>& list, const std::string& name) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const std::string& s) { return platform::SameText(s, name); });
  if (it != list.end()) list.erase(it);
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return platform::SameText(s, name); });
}

// The first folder under which `name` exists (names compared without regard to case inside
// each folder) gives `found` its path there.
bool FindInFolders(const std::vector<std::string>& folders, const std::string& name, std::string& found) {
  if (name.empty()) return false;
  for (const std::string& dir : folders) {
    if (dir.empty()) continue;
    std::string path = platform::FindFileInFolder(dir, name);
    if (!path.empty()) {
      found = std::move(path);
      return true;
    }
  }
  return false;
}

// The folders a file was looked for in, for a message: "a/; b/".
std::string FolderList(const std::vector<std::string>& folders) {
  std::string list;
  for (const std::string& dir : folders)
    if (!dir.empty()) list += (list.empty() ? "" : "; ") + dir;
  return list;
}

std::string ReadText(const std::string& path) {
  std::string text;
  const platform::ReadResult read = platform::ReadRegularFile(path, text);
  if (read.Failure == platform::ReadFailure::Missing) throw std::runtime_error("Cannot open file \"" + path + "\"");
  if (!read.Ok()) throw std::runtime_error(read.Message(path));
  return text;
}

// A device constant's value text as an integer ("$FF" and "0xFF" read as hexadecimal).
int DeviceConstantValue(const std::string& text) {
  const auto v = platform::TextToInt(text);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) throw std::runtime_error("'" + text + "' is not a valid integer value");
  return static_cast<int>(*v);
}

}  // namespace

TBuildDriver::TBuildDriver(std::unique_ptr<IBuildFrontEnd> frontEnd) : frontEnd_(std::move(frontEnd)) {
  Linker.OnMessage = [this](std::unique_ptr<TErrorStructure> m) { OnBuildMessage(std::move(m)); };
  Linker.OnProgress = [this](const std::string& t, int p, bool& a, int n) { OnBuildProgress(t, p, a, n); };
}

TBuildDriver::~TBuildDriver() = default;

void TBuildDriver::Send(int code, uint8_t kind, const std::string& text, const std::string& fileName) {
  SendBuildMessage([this](std::unique_ptr<TErrorStructure> m) { OnBuildMessage(std::move(m)); }, code, 0, fileName,
                   text, kind);
}

void TBuildDriver::OnBuildProgress(const std::string& text, int position, bool& abort, int total) {
  const double t = total == 0 ? 100.0 : static_cast<double>(total);
  const int percent = static_cast<int>(static_cast<double>(position) * 100.0 / t);
  abort = Cancelled.Cancelled();
  if (abort) {
    if (OnCloseProgress) OnCloseProgress();
  } else if (OnShowProgress) {
    OnShowProgress(text, percent);
  }
  if (percent % 2 == 0 && Pump) Pump->ProcessMessages();
}

void TBuildDriver::OnBuildMessage(std::unique_ptr<TErrorStructure> message) {
  if (!message) return;
  if (OnCloseProgress) OnCloseProgress();
  for (std::size_t i = 0; (i = message->Text.find('\t', i)) != std::string::npos; i += 4)
    message->Text.replace(i, 1, "    ");
  // What an unchanged build would show again: the messages of the two units every build
  // compiles, about themselves (not those of the units they had to compile, nor the hints
  // that a unit was compiled again), and everything from the link on.
  if (step_ == Step::Rest ||
      (step_ != Step::None && platform::SameText(message->FileName, stepFile_) &&
       !(message->Kind == mkHint && message->Code == hcUnitRecompiled)))
    stampMessages_.push_back(*message);
  if (OnMessage) OnMessage(std::move(message));
  if (Pump) Pump->ProcessMessages();
}

std::string BuildClockRefusal(double mhz) {
  if (mhz == 0) return "Device clock cannot be zero.";
  // A negative clock (or one that is no number at all) would make every delay loop vanish.
  if (!(mhz > 0)) return "Device clock must be a positive number of MHz.";
  if (mhz > kMaxClockMHz) return "Device clock cannot be over 20MHz.";
  if (mhz < kMinClockMHz) return "Device clock cannot be under 500Hz.";
  return {};
}

bool TBuildDriver::FindOnProjectPath(const TProjectInfo& project, std::string& name) {
  return FindInFolders(project.SearchPath, name, name);
}

bool TBuildDriver::ResolveUnitFile(std::string& name) const {
  if (name.empty()) return false;
  if (platform::FileExists(name)) return true;
  return FindInFolders(frontEnd_->SearchPath(), platform::ChangeFileExt(name, ".apas"), name);
}

TCompileJob TBuildDriver::NewJob(TProjectInfo& project) {
  TCompileJob job;
  job.BuildAll = buildAll_;
  job.Project = &project;
  job.Clock = project.Clock;
  job.PrepareOperands = PrepareOperands;
  job.Optimize = Optimize;
  job.DeviceName = project.DeviceName;
  job.SearchPaths = frontEnd_->SearchPath();
  auto message = [this](std::unique_ptr<TErrorStructure> m) { OnBuildMessage(std::move(m)); };
  job.OnError = message;
  job.OnHint = message;
  job.OnProgress = [this](const std::string& t, int p, bool& a, int n) { OnBuildProgress(t, p, a, n); };
  return job;
}

int TBuildDriver::BuildProject(TProjectInfo& project, bool buildAll) {
  if (const std::string refusal = BuildClockRefusal(project.Clock); !refusal.empty()) {
    if (OnErrorBox) OnErrorBox(refusal);
    return 1;
  }
  buildAll_ = buildAll;
  step_ = Step::None;
  Compiled = false;
  Programmed = false;
  if (OnClearMessages) OnClearMessages();
  Cancelled.Reset();
  Building = true;

  int result = 1;
  std::string failure, kind = "Build failed: ";
  // Every compiled-unit file is read at most once in a build and shared by its stages.
  const TULBFileCache::Scope unitFiles;
  try {
    result = RunBuild(project);
  } catch (const KInternalError& e) {
    failure = e.what();
    kind = "Internal error: ";
    result = 1;
  } catch (const std::runtime_error& e) {
    // A file that cannot be read, a device constant that is no number: the driver's own.
    failure = e.what();
    result = 1;
  } catch (...) {
    failure = InternalFaultText();
    kind = "Internal error: ";
    result = 1;
  }
  Building = false;
  Compiled = result == 0;
  Programmed = false;
  if (OnCloseProgress) OnCloseProgress();
  if (!failure.empty()) {
    // The failure also stays in the messages, so it is never silent.
    Send(0, mkError, kind + failure, "");
    if (OnErrorBox) OnErrorBox(failure);
  }
  return result;
}

// The symbol table of the project's device: created at the first build, and anew (with the
// project's search path reset) when the device changed since the last build.
void TBuildDriver::PrepareSymbolTable(TProjectInfo& project) {
  if (!frontEnd_->HasSymbolTable()) {
    frontEnd_->NewSymbolTable();
  } else if (platform::SameText(LastDevice, project.DeviceName) && LastProjectFile != project.ProjectFile) {
    // Another project on the same device: what the last one loaded (its units, their
    // globals) must not be taken for declarations of this one.
    frontEnd_->NewSymbolTable();
  } else if (!platform::SameText(LastDevice, project.DeviceName)) {
    bool abort = false;
    OnBuildProgress("Initializing: " + project.DeviceName, 71, abort, 100);
    frontEnd_->NewSymbolTable();
    const std::vector<std::string> own = project.SearchPath;
    project.SearchPath.clear();
    project.AddSearchPath(ExeDir + "Defs/");
    project.AddSearchPath(project.ProjectDir);
    project.AddSearchPath(ExeDir + "Uses/");
    for (const std::string& p : OptionSearchPaths)
      if (!platform::Trim(p).empty()) project.AddSearchPath(p);
    // The project's own folders stay: a device change must not lose where its units are.
    for (const std::string& p : own)
      if (!platform::Trim(p).empty()) project.AddSearchPath(p);
  }
  std::vector<std::string> path = project.SearchPath;
  frontEnd_->SetDevice(project.DeviceName);
  LastDevice = project.DeviceName;
  LastProjectFile = project.ProjectFile;
  // The library folders stand in front when missing: Defs first, then Uses.
  for (const std::string& dir : {ExeDir + "Uses/", ExeDir + "Defs/"})
    if (!Contains(path, dir)) path.insert(path.begin(), dir);
  frontEnd_->SetSearchPath(path);
  frontEnd_->SetClock(project.Clock);
}

std::string TBuildDriver::StampSettings(const TProjectInfo& project) const {
  std::string s;
  auto add = [&s](const std::string& name, const std::string& value) { s += name + "=" + value + "\n"; };
  add("device", project.DeviceName);
  add("clock", platform::FloatToText(project.Clock));
  add("project", project.ProjectFile);
  add("main", project.MainUnit);
  add("outputs", project.HexFile + "|" + project.DbgFile + "|" + project.LstFile + "|" + project.AsmFile);
  add("program", project.AppDir + "|" + ExeDir);
  for (const std::string& p : project.SearchPath) add("path", p);
  for (const std::string& p : OptionSearchPaths) add("option path", p);
  add("switches", std::string(InsertSourceLines ? "1" : "0") + (PrepareOperands ? "1" : "0") + (Optimize ? "1" : "0"));
  return s;
}

int TBuildDriver::RunBuild(TProjectInfo& project) {
  if (SaveAllEditors && !SaveAllEditors()) return 1;

  // Nothing changed since the last successful build: its messages again, and done. The
  // settings are taken before the build adjusts the project's search path.
  const std::string settings = StampSettings(project);
  const std::string stampPath = BuildStampPath(project.ProjectFile);
  std::vector<TErrorStructure> again;
  if (!buildAll_ && SkipUnchangedBuilds && frontEnd_->CompilesFilesOnly() &&
      BuildStampHolds(stampPath, settings, again)) {
    for (const TErrorStructure& m : again) OnBuildMessage(std::make_unique<TErrorStructure>(m));
    return 0;
  }
  RemoveBuildStamp(stampPath);

  stampMessages_.clear();
  const platform::BuildInputRecorder inputs;
  const int result = RunSteps(project);
  step_ = Step::None;
  if (result == 0 && !Cancelled.Cancelled()) {
    TBuildStamp stamp;
    stamp.Settings = settings;
    for (const std::string& folder : frontEnd_->SearchPath()) {
      if (folder.empty()) continue;
      stamp.Folders.push_back(folder);
      const std::string units = platform::CompiledUnitFolder(folder);
      if (units != folder && platform::DirectoryExists(units)) stamp.Folders.push_back(units);
    }
    stamp.Files = inputs.Files();
    for (const std::string& f : {project.HexFile, project.DbgFile, project.LstFile,
                                 platform::ChangeFileExt(project.LstFile, ".asm"),
                                 platform::ChangeFileExt(project.LstFile, ".avrs"), Linker.CallerTablePath(),
                                 std::string("/proc/self/exe")})
      stamp.Files.push_back(f);
    stamp.Messages = std::move(stampMessages_);
    SaveBuildStamp(stampPath, stamp);
  }
  stampMessages_.clear();
  return result;
}

int TBuildDriver::RunSteps(TProjectInfo& project) {
  PrepareSymbolTable(project);

  // The main unit is compiled anew: drop it and the units it uses from the table.
  std::string mainPath = project.MainUnit;
  frontEnd_->StartBuild(project.MainUnit, FindOnProjectPath(project, mainPath) ? mainPath : std::string());

  step_ = Step::DeviceUnit;
  stepFile_ = project.DeviceName + "def.apas";
  int result = CompileDeviceUnit(project, project.DeviceName + "def");
  TDeviceLayout layout;
  if (result == 0) {
    // The units that came with the device stay loaded, except the delay routines.
    const std::vector<std::string>& units = frontEnd_->LoadedUnits();
    std::vector<std::string> kept;
    if (DeviceUnitMark == -1)
      kept = units;
    else
      kept.assign(units.begin(), units.begin() + std::min<std::ptrdiff_t>(DeviceUnitMark + 1, units.size()));
    RemoveFirst(kept, "delays");
    frontEnd_->KeepDeviceUnits(kept);
    layout = ReadDeviceLayout();
  }

  std::string name = project.MainUnit;
  std::string mainLibrary;
  step_ = Step::MainUnit;
  stepFile_ = platform::ExtractFileName(name);
  if (result == 0) {
    if (FindOnProjectPath(project, name)) {
      stepFile_ = platform::ExtractFileName(name);
      result = CompileMainUnit(project, name, layout);
    } else {
      Send(0, mkError,
           "Main unit \"" + project.MainUnit + "\" was not found on the search path (" + FolderList(project.SearchPath) +
               ").",
           project.MainUnit);
      result = 1;
    }
    mainLibrary = UlbPathOfSource(name);
    frontEnd_->SetMainLibrary(mainLibrary);
  }
  frontEnd_->BuildElements();
  step_ = Step::Rest;

  auto cancelled = [this] { return Cancelled.Cancelled() ? 1 : 0; };
  result += cancelled();
  // The linked program stays in memory from the linker to the HEX writer (which writes the
  // ".dbg", once), the listing and the memory summary.
  std::unique_ptr<TULBFile> linked;
  if (result == 0) {
    Linker.SaveDbg = false;
    result = LinkProject(project, mainLibrary, layout) + cancelled();
    TULBFileCache::Forget();  // the units are linked: the next steps read only the program
    if (Linker.ErrorCount() == 0) {
      linked = Linker.TakeOutput();
      // A build cancelled right after its link keeps the linked ".dbg", as a link that
      // wrote it would have.
      if (result != 0 && linked->SaveToFile(project.DbgFile) != 0)
        Linker.ReportLinkError(lmLinkerError, 0, "", "Could not write file: ", project.DbgFile + ": " + linked->LastError());
    }
  }
  if (result == 0) result = GenerateHex(project, *linked) + cancelled();
  if (result == 0) {
    TListExporter exporter;
    exporter.Project = &project;
    exporter.DbgFileName = project.DbgFile;
    exporter.InsertSourceLines = InsertSourceLines;
    result = exporter.Export(*linked, project.LstFile, 1);
    if (result != 0 && !exporter.InternalError.empty()) {
      Send(0, mkError, "Internal error: " + exporter.InternalError, "");
    } else if (result != 0) {
      // The HEX file stands, but a build whose listing failed is not a success: every
      // output that could not be written is named.
      if (exporter.UnwrittenFiles.empty())
        Send(0, mkError, "The listing \"" + project.LstFile + "\" could not be written.", "");
      for (const auto& [file, reason] : exporter.UnwrittenFiles)
        Send(0, mkError,
             (file == project.LstFile ? "The listing \"" : "The file \"") + file + "\" could not be written: " + reason + ".",
             "");
    } else {
      Send(kSuccessMessage, mkStatus, "Success", "");
      ReportMemoryUsage(*linked);
    }
  }
  return result;
}

int TBuildDriver::CompileDeviceUnit(TProjectInfo& project, const std::string& unitName) {
  try {
    // Units whose compiled file is out of date take every unit that uses them along.
    // Only the heads of their compiled files are read.
    const std::vector<std::string>& units = frontEnd_->LoadedUnits();
    const auto uses = [](const std::string& userSource, const std::string& name) {
      std::vector<TUnitHeader::Use> used;
      ReadUnitUses(UlbPathOfSource(userSource), used);
      return std::any_of(used.begin(), used.end(),
                         [&](const TUnitHeader::Use& u) { return platform::SameText(u.Name, name); });
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
      const std::string stale = units[i];
      std::string source = stale;
      if (!ResolveUnitFile(source) || !UnitHeadIsStale(source)) continue;
      for (std::size_t j = 0; j < units.size(); ++j) {
        const std::string user = units[j];
        std::string userSource = user;
        if (!ResolveUnitFile(userSource) || !uses(userSource, stale)) continue;
        frontEnd_->UnloadUnit(userSource);
        // Start over, unless the unload left the unit in place: then it would never end.
        if (!Contains(units, user)) j = static_cast<std::size_t>(-1);
      }
    }
    DeviceUnitMark = static_cast<int>(units.size()) - 1;

    if (platform::Trim(project.DeviceName).empty()) {
      Send(0, mkError, "The project names no device: its [DeviceName] Value is empty or missing.", "");
      return 1;
    }
    std::string path = unitName;
    if (!ResolveUnitFile(path) || !platform::FileExists(path)) {
      // Which device, and every folder it was looked for in.
      Send(0, mkError,
           "Device unit \"" + unitName + "\" of device \"" + project.DeviceName +
               "\" was not found on the search path (" + FolderList(frontEnd_->SearchPath()) + ").",
           "");
      return 1;
    }
    TCompileJob job = NewJob(project);
    job.SourcePath = path;
    job.SourceText = ReadText(path);
    job.IsUnit = true;
    return frontEnd_->Compile(job);
  } catch (const std::exception& e) {
    Send(0, mkError, std::string("Device unit \"") + unitName + "\" could not be compiled: " + e.what(), "");
    return 1;
  } catch (...) {
    Send(0, mkError, "Device unit \"" + unitName + "\" could not be compiled.", "");
    return 1;
  }
}

TDeviceLayout TBuildDriver::ReadDeviceLayout() const {
  return TDeviceLayout::Read([this](const char* name) { return frontEnd_->GlobalValue(name); });
}

int TBuildDriver::CompileMainUnit(TProjectInfo& project, const std::string& path, const TDeviceLayout& layout) {
  // Never a success without the source: its old compiled file would be linked instead.
  if (!platform::FileExists(path)) {
    Send(0, mkError, "Main unit \"" + path + "\" was not found.", path);
    return 1;
  }
  TCompileJob job = NewJob(project);
  job.SourcePath = path;
  job.SourceText = ReadText(path);
  job.IsUnit = false;
  job.DeviceLayout = layout;
  return frontEnd_->Compile(job);
}

int TBuildDriver::LinkProject(const TProjectInfo& project, const std::string& mainLibrary,
                              const TDeviceLayout& layout) {
  const std::string deviceSource = ExeDir + "Defs/" + project.DeviceName + ".apas";
  auto lookup = [&](const char* name, const std::optional<std::string>& text, int& value) {
    if (!text) {
      Linker.ReportLinkError(lmNotInitialized, 0, deviceSource, name, "");
      return false;
    }
    value = DeviceConstantValue(*text);
    return true;
  };
  int coreVersion = 0, vectors = 0, flashEnd = 0, ramEnd = 0;
  if (!lookup("CORE_VERSION", layout.CoreVersion, coreVersion) ||
      !lookup("INT_VECTORS_SIZE", layout.IntVectorsSize, vectors) || !lookup("FLASHEND", layout.FlashEnd, flashEnd))
    return 1;
  Linker.CoreVersion = coreVersion;
  Linker.IntVectorsSize = vectors;
  Linker.FlashEnd = flashEnd;
  Linker.NoCall = layout.NoCall;
  if (!lookup("RAMEND", layout.RamEnd, ramEnd)) return 1;
  Linker.RamEnd = ramEnd;
  if (ramEnd != 0) {
    int sramSize = 0, sramStart = 0;
    if (!lookup("SRAM_SIZE", layout.SramSize, sramSize)) return 1;
    Linker.RamTop = ramEnd - sramSize / 4;
    if (!lookup("SRAM_START", layout.SramStart, sramStart)) return 1;
    Linker.SramStart = sramStart;
    Linker.FirstGlobal = sramStart + 32;
    Linker.LocalFrame = static_cast<int>(TDeviceLayout::ValueOr(layout.LocalFrame, 0));
  } else {
    Linker.FirstGlobal = Linker.RamTop = Linker.SramStart = Linker.LocalFrame = 0;
  }
  Linker.Project = &project;
  Linker.Clear();
  Linker.Link({mainLibrary});
  return Linker.ErrorCount();
}

int TBuildDriver::GenerateHex(const TProjectInfo& project, TULBFile& linked) {
  auto writer = std::make_unique<TAVRulb2hex>();
  writer->OnMessage = [this](std::unique_ptr<TErrorStructure> m) { OnBuildMessage(std::move(m)); };
  writer->OnProgress = [this](const std::string& t, int p, bool& a, int n) { OnBuildProgress(t, p, a, n); };
  return writer->GenerateHex(linked, project.DbgFile, project.HexFile);
}

void TBuildDriver::ReportMemoryUsage(const TULBFile& linked) {
  const auto texts = MemorySummaryOf(linked);
  if (!texts) return;
  Send(kUsedMemoryMessage, mkWarning, texts->UsedRom, texts->UsedRam);
  Send(kFreeMemoryMessage, mkWarning, texts->FreeRom, texts->FreeRam);
}
