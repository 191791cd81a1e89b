/*
 * Builds projects with the kestrel command-line program, runs the resulting AVR code in a
 * simulator and lets tests inspect the global variables it leaves behind. A shared tool folder is
 * prepared once; a project is copied to its own folder, built there, and its .hex and .dbg outputs
 * are loaded as flash words and variable records. Running creates a fresh core, and the value
 * readers look into that core's data memory, so they need a load and then a run first. Failures
 * are reported as text or return values, which callers check before going on.
 */
#include "E2eProgram.h"

#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "UlbRecords.h"
#include "unAVRSimulator.h"
#include "unULBFile.h"

namespace e2e {

namespace {

// Wraps text as one shell argument. Inside single quotes the shell interprets nothing, so only a
// quote itself needs care: it closes the string, adds an escaped quote and reopens, turning it's
// into 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string WithExtension(const std::string& path, const std::string& ext) {
  return std::filesystem::path(path).replace_extension(ext).string();
}

// Int sign-extends variables with these type codes; any other code is read as unsigned.
bool IsSignedType(int code) { return code == 3 || code == 4 || code == 5; }

}  // namespace

std::string KestrelPath() { return std::string(KESTREL_BIN_DIR) + "/kestrel"; }

// The error_code overload turns a file system error into false instead of an exception.
bool HaveKestrel() {
  std::error_code ec;
  return std::filesystem::is_regular_file(KestrelPath(), ec);
}

// One instance serves the whole process, so the copying in the constructor happens once, on first
// use.
Toolchain& Toolchain::Get() {
  static Toolchain t;
  return t;
}

// A constructor cannot return a failure, so it leaves a text in problem_; callers test Problem()
// before they use Kestrel().
Toolchain::Toolchain() : dir_(std::make_unique<TempDir>()) {
  namespace fs = std::filesystem;
  if (dir_->Path().empty()) {
    problem_ = "no temporary folder";
    return;
  }
  std::error_code ec;
  fs::copy_file(KestrelPath(), Kestrel(), ec);
  for (const char* sub : {"Defs", "Uses"}) {
    const fs::path from = fs::path(KESTREL_SOURCE_DIR) / sub;
    const fs::path to = fs::path(dir_->Path()) / sub;
    fs::create_directories(to, ec);
    // Only .apas sources are copied, directly from each folder; subfolders are not entered.
    for (const auto& e : fs::directory_iterator(from, ec))
      if (e.path().extension() == ".apas") fs::copy_file(e.path(), to / e.path().filename(), ec);
  }
  if (ec) problem_ = "cannot prepare the program folder: " + ec.message();
}

std::string Toolchain::Kestrel() const { return *dir_ / "kestrel"; }

// Answers whether end-to-end tests can run here, by actually building a minimal program. The
// result is kept in a static, so the probe build runs once per process and later calls repeat the
// first answer. On success why becomes empty.
bool PipelineBuildsPrograms(std::string& why) {
  static const std::pair<bool, std::string> answer = [] {
    if (!HaveKestrel()) return std::make_pair(false, "no kestrel program in " + std::string(KESTREL_BIN_DIR));
    const Toolchain& tools = Toolchain::Get();
    if (!tools.Problem().empty()) return std::make_pair(false, tools.Problem());
    TempDir dir;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the build reads it.
    std::ofstream(dir / "probe.apas") << "program probe;\nbegin\nend.\n";
    std::ofstream(dir / "probe.app") << "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=8\n"
                                        "[MainUnit]\nValue=probe.apas\n";
    const BuildOutcome b = BuildProject(tools.Kestrel(), dir / "probe.app");
    std::error_code ec;
    // Exit code 0 alone is not enough: the hex file must exist too.
    if (b.ExitCode != 0 || !std::filesystem::exists(dir / "probe.hex", ec))
      return std::make_pair(false, "kestrel does not build programs yet:\n" + b.Output);
    return std::make_pair(true, std::string());
  }();
  why = answer.second;
  return answer.first;
}

const std::vector<OptimizerSetting>& OptimizerOnAndOff() {
  static const std::vector<OptimizerSetting> settings = {{"on", {}}, {"off", {"--no-optimize"}}};
  return settings;
}

const std::vector<OptimizerSetting>& EveryOptimizerSetting() {
  static const std::vector<OptimizerSetting> settings = {
      {"on", {}}, {"off", {"--no-optimize"}}, {"unprepared", {"--no-prepare-operands"}}};
  return settings;
}

// GoogleTest puts this text into the test's name, so setting names must be unique within a list
// and limited to characters it accepts there.
std::string SettingName(const testing::TestParamInfo<OptimizerSetting>& info) { return info.param.Name; }

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const OptimizerSetting& setting, std::ostream* os) { *os << setting.Name; }

BuildOutcome BuildProject(const std::string& kestrel, const std::string& appPath, bool buildAll,
                          const std::vector<std::string>& options) {
  BuildOutcome out;
  std::string cmd = Quoted(kestrel) + (buildAll ? " --build-all " : " --build ");
  for (const std::string& o : options) cmd += Quoted(o) + " ";
  // Redirecting stderr into stdout puts error messages into Output along with the normal text.
  cmd += Quoted(appPath) + " 2>&1";
  out.ExitCode = testsupport::RunCommand(cmd, out.Output);
  return out;
}

// Reads the records into a byte image that grows as addresses appear, then packs it into 16-bit
// flash words. On failure error names the file and, for a bad record, its line; words is assigned
// only on success.
bool ReadIntelHex(const std::string& path, std::vector<uint16_t>& words, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  std::vector<bool> present;
  uint32_t base = 0;
  std::string line;
  int number = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto bad = [&](const std::string& why) {
      error = path + " line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (ended) return bad("text after the end record");
    // The shortest record is a colon plus five bytes, 11 characters. Since each byte takes two
    // digits, a valid length is always odd.
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return bad("not a record");
    std::vector<uint8_t> rec;
    for (std::size_t i = 1; i < line.size(); i += 2) {
      const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) return bad("not hexadecimal");
      rec.push_back(uint8_t(hi << 4 | lo));
    }
    const std::size_t count = rec[0];
    // Besides its data a record holds five bytes: count, two address bytes, type and checksum.
    if (rec.size() != count + 5) return bad("length");
    uint8_t sum = 0;
    for (uint8_t b : rec) sum = uint8_t(sum + b);
    // The checksum byte makes all bytes add up to 0 modulo 256. For :00000001FF the sum is 0x01 +
    // 0xFF = 0x100, which is 0 in eight bits.
    if (sum != 0) return bad("checksum");
    const uint32_t offset = uint32_t(rec[1] << 8 | rec[2]);
    switch (rec[3]) {
      case 0:
        for (std::size_t i = 0; i < count; ++i) {
          const uint32_t a = base + offset + uint32_t(i);
          // The limit keeps a stray address record from making the image grow enormously.
          if (a >= (1u << 24)) return bad("address beyond 16 MB");
          // Bytes skipped between records become 0xFF, the state of erased flash.
          if (a >= bytes.size()) bytes.resize(a + 1, 0xFF), present.resize(a + 1, false);
          bytes[a] = rec[4 + i];
          present[a] = true;
        }
        break;
      case 1: ended = true; break;
      case 2:
        if (count != 2) return bad("segment record length");
        // A segment is counted in units of 16 bytes: data bytes 10 00 give 0x1000 << 4 = 0x10000.
        // The base stays in force until another base record replaces it.
        base = uint32_t(rec[4] << 8 | rec[5]) << 4;
        break;
      case 4:
        if (count != 2) return bad("linear address record length");
        base = uint32_t(rec[4] << 8 | rec[5]) << 16;
        break;
      // Other types, such as start address records, carry no flash content and are passed over
      // once their checksum is verified.
      default: break;
    }
  }
  // A file cut off at a record boundary has only valid records, so the missing end record is what
  // reveals it.
  if (!ended) {
    error = path + ": no end record";
    return false;
  }
  if (bytes.size() % 2) bytes.push_back(0xFF);
  words.assign(bytes.size() / 2, 0xFFFF);
  // AVR words are stored low byte first: bytes 0C 94 become 0x940C.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return true;
}

// Takes device and clock from the project file, then reads the .hex and .dbg files that share its
// folder and base name, so the project must already be built. It returns at the first failure with
// the reason in error_.
bool E2eProgram::Load(const std::string& appPath) {
  error_.clear();
  variables_.clear();
  if (!std::filesystem::exists(appPath)) {
    error_ = "no project " + appPath;
    return false;
  }
  platform::IniFile app(appPath);
  device_ = app.ReadString("DeviceName", "Value", "");
  const std::optional<double> clock = platform::TextToFloat(app.ReadString("DeviceClock", "Value", ""));
  clockMHz_ = clock.value_or(0);
  if (!clock || *clock <= 0 || device_.empty()) {
    error_ = "project without device or clock";
    return false;
  }
  if (!ReadIntelHex(WithExtension(appPath, ".hex"), flash_, error_)) return false;
  TULBFile dbg;
  const std::string dbgPath = WithExtension(appPath, ".dbg");
  if (!std::filesystem::exists(dbgPath) || dbg.LoadFromFile(dbgPath) != 0) {
    error_ = "cannot read " + dbgPath;
    return false;
  }
  for (std::size_t i = 0; i < dbg.Count(); ++i) {
    const UlbDebugVariable r(dbg[i]);
    if (r.Kind() != rkDebugVariable) continue;
    DebugVariable v;
    v.Name = r.DisplayName();
    v.Routine = r.Owner();
    v.TypeCode = r.TypeCode();
    v.Size = r.Size();
    v.Address = r.Address();
    variables_.push_back(v);
  }
  return true;
}

// Records the cycle count and value each time the byte at address differs after a step. The first
// step is always recorded, through the first flag, so a starting value of 0 is not lost. Cycle
// counts are the core's own, not relative to the start of the run.
bool E2eProgram::RunWatching(uint32_t address, uint64_t maxCycles,
                             std::vector<std::pair<uint64_t, uint8_t>>& changes) {
  changes.clear();
  uint8_t last = 0;
  bool first = true;
  return Run(maxCycles, [&] {
    const uint8_t v = core_->Data(address);
    if (first || v != last) changes.emplace_back(core_->Cycles(), v);
    last = v;
    first = false;
  });
}

bool E2eProgram::Run(uint64_t maxCycles) { return Run(maxCycles, {}); }

// Each run makes a new core, so no data memory carries over from an earlier run. Success means the
// program reached a jump to itself within maxCycles.
bool E2eProgram::Run(uint64_t maxCycles, const std::function<void()>& afterStep) {
  core_ = AvrCore::Make(platform::LowerCase(device_));
  if (!core_) {
    error_ = "simavr has no core " + device_;
    return false;
  }
  // Rounding matters because a product such as 3.6864 * 1e6 may land just below the whole number,
  // and truncating would lose 1 Hz.
  core_->SetFrequency(uint32_t(std::lround(clockMHz_ * 1e6)));
  if (!core_->LoadFlash(flash_)) {
    error_ = "the program does not fit the flash";
    return false;
  }
  core_->SetPc(0);
  const uint64_t start = core_->Cycles();
  const AvrCore::Stop stop = core_->RunUntilSelfJump(maxCycles, afterStep);
  // Set before the stop reason is checked, so the cycle count is available after a failed run as
  // well.
  cycles_ = core_->Cycles() - start;
  if (stop != AvrCore::Stop::Reached) {
    error_ = stop == AvrCore::Stop::Limit ? "no end within the cycle limit" : "the core stopped";
    return false;
  }
  return true;
}

// Finds the first variable without an owning routine and with a non-negative address, ignoring
// letter case. The pointer refers into variables_, so the next Load invalidates it.
const DebugVariable* E2eProgram::Global(const std::string& name) const {
  for (const DebugVariable& v : variables_)
    if (v.Routine.empty() && v.Address >= 0 && platform::SameText(v.Name, name)) return &v;
  return nullptr;
}

// Returns the bytes in memory order, or nothing if the name is unknown or no core exists yet.
std::vector<uint8_t> E2eProgram::Bytes(const std::string& name) const {
  const DebugVariable* v = Global(name);
  if (!v || !core_) return {};
  std::vector<uint8_t> out;
  for (int i = 0; i < v->Size; ++i) out.push_back(core_->Data(uint32_t(v->Address + i)));
  return out;
}

// Runs the same program in TAVRSimulator and compares its globals with those p holds, so p must
// have run already. An empty result means agreement; otherwise it contains the simulator's last
// error, if any, and one line per differing variable.
std::string DifferencesFromKestrelSimulator(const E2eProgram& p, const std::string& dbgPath, int firstAddress) {
  TAVRSimulator sim;
  std::string error;
  sim.OnError = [&](const std::string& t) { error = t; };
  if (sim.LoadDebugInfo(dbgPath) != 0) return "cannot load " + dbgPath + ": " + sim.LoadError();
  sim.Reset();
  sim.Running = true;
  // Run returning 0 ends the loop; the slice limit stops a program that never finishes.
  for (int slice = 0; slice < 20000 && sim.Run() != 0;) ++slice;
  std::string differences = error;
  for (const DebugVariable& v : p.Variables()) {
    // Variables of routines and those below firstAddress are left out of the comparison.
    if (!v.Routine.empty() || v.Address < firstAddress) continue;
    std::vector<uint8_t> ours;
    for (int k = 0; k < v.Size; ++k) ours.push_back(uint8_t(sim.ReadData(v.Address + k)));
    if (ours == p.Bytes(v.Name)) continue;
    if (!differences.empty()) differences += "\n";
    differences += v.Name + " differs";
  }
  return differences;
}

// Assembles up to eight bytes, low byte first. INT64_MIN signals that there is no value to read.
int64_t E2eProgram::Int(const std::string& name) const {
  const DebugVariable* v = Global(name);
  const std::vector<uint8_t> b = Bytes(name);
  if (!v || b.empty()) return INT64_MIN;
  uint64_t u = 0;
  const std::size_t n = std::min<std::size_t>(b.size(), 8);
  for (std::size_t i = 0; i < n; ++i) u |= uint64_t(b[i]) << (8 * i);
  // Copies the sign into the unused upper bytes: a signed FE FF gives 0xFFFE, and filling from bit
  // 16 up makes it -2. The n < 8 test also avoids a shift by 64, which is undefined.
  if (IsSignedType(v->TypeCode) && n < 8 && (b[n - 1] & 0x80)) u |= ~uint64_t(0) << (8 * n);
  return int64_t(u);
}

// Reinterprets exactly four bytes, low byte first, as a float; any other size, or a missing
// variable, gives NaN.
float E2eProgram::Real(const std::string& name) const {
  const std::vector<uint8_t> b = Bytes(name);
  if (b.size() != 4) return std::nanf("");
  return std::bit_cast<float>(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24));
}

// Yields 0 for an unknown name, a missing core or an offset outside the variable, so 0 alone does
// not prove a successful read.
uint8_t E2eProgram::ByteAt(const std::string& name, int offset) const {
  const DebugVariable* v = Global(name);
  if (!v || !core_ || offset < 0 || offset >= v->Size) return 0;
  return core_->Data(uint32_t(v->Address + offset));
}

// Copies the project into a private folder and builds there, leaving the source folder untouched
// by build output. Each step runs only if the one before succeeded; the first failure ends up in
// problem_.
BuiltProject::BuiltProject(const std::string& folder, const std::string& name,
                           const std::vector<std::string>& options) {
  namespace fs = std::filesystem;
  const Toolchain& tools = Toolchain::Get();
  if (!tools.Problem().empty()) {
    problem_ = tools.Problem();
    return;
  }
  std::error_code ec;
  fs::copy(fs::path(folder) / name, dir_.Path(), fs::copy_options::recursive, ec);
  if (ec) {
    problem_ = "cannot copy " + folder + "/" + name + ": " + ec.message();
    return;
  }
  const std::string app = dir_ / (name + ".app");
  build_ = BuildProject(tools.Kestrel(), app, true, options);
  if (build_.ExitCode != 0) {
    problem_ = "build failed (" + std::to_string(build_.ExitCode) + "):\n" + build_.Output;
    return;
  }
  // The build output is added because a load can fail even though the build reported success.
  if (!program_.Load(app)) problem_ = program_.Error() + "\n" + build_.Output;
}

}  // namespace e2e
