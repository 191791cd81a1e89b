/*
 * Runs a row of builds through caller-supplied hooks and keeps a text log of them. Both runners
 * open the log first and give up if it cannot be created, then build one entry at a time, and
 * AfterBuild adds the messages and looks for a stop request. A failed build does not end the
 * batch. The log text gathers in memory and reaches the disk only at a flush, and Finish writes
 * the closing line even after a stop.
 */
#include "BatchBuild.h"

#include <ctime>

#include "ReplaceFile.h"

namespace {

// The log is rewritten whole at each flush (through a temporary and a rename), so a reader
// sees the build's progress and never a cut line, and a link at its name is not followed.
class BatchLog {
public:
  explicit BatchLog(const std::string& path) : path_(path) { ok_ = platform::ReplaceFileContents(path_, {}); }
  bool Ok() const { return ok_; }
  void Line(const std::string& text) { text_ += text + "\r\n"; }
  // The write comes first in the condition, so it is tried even after an earlier failure, while
  // ok_ stays false once any write has failed.
  void Flush() { ok_ = platform::ReplaceFileContents(path_, text_) && ok_; }

private:
  std::string path_;
  std::string text_;
  bool ok_ = false;
};

void Call(const std::function<void(const std::string&)>& f, const std::string& text) {
  if (f) f(text);
}

// Hooks may be left empty: the clock then falls back to the local time, and a missing
// StopRequested means the batch is not stopped.
std::string Now(const TBatchHooks& hooks) { return hooks.Now ? hooks.Now() : BatchTimeStamp(); }
bool Stopped(const TBatchHooks& hooks) { return hooks.StopRequested && hooks.StopRequested(); }

void WriteMessages(BatchLog& log, const TBatchHooks& hooks) {
  if (!hooks.MessageRows) return;
  for (const std::string& row : hooks.MessageRows()) log.Line(row);
}

bool Open(BatchLog& log, const std::string& path, const TBatchHooks& hooks, std::string& error) {
  if (!log.Ok()) {
    error = "Cannot create file \"" + path + "\".";
    return false;
  }
  log.Line("Build started at: " + Now(hooks));
  log.Line("");
  return true;
}

// After a build: its messages, then "Stopped at: " when the user stopped (true), else an
// empty line.
bool AfterBuild(BatchLog& log, const TBatchHooks& hooks) {
  WriteMessages(log, hooks);
  if (Stopped(hooks)) {
    log.Line("Stopped at: " + Now(hooks));
    log.Flush();
    return true;
  }
  log.Line("");
  log.Flush();
  return false;
}

void Finish(BatchLog& log, const TBatchHooks& hooks) {
  log.Line("Finished at: " + Now(hooks));
  log.Flush();
}

}  // namespace

std::string BatchTimeStamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  // The text takes 19 characters and a terminator for a four-digit year, well within the buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

bool RunBatchOverProjects(const std::vector<std::string>& projects, const std::string& logPath, TBatchHooks& hooks,
                          std::string& error) {
  BatchLog log(logPath);
  if (!Open(log, logPath, hooks, error)) return false;
  const std::string total = std::to_string(projects.size());
  for (size_t i = 0; i < projects.size(); ++i) {
    const std::string& path = projects[i];
    // Counts the entries already passed, so three projects show 0/3, 1/3 and 2/3.
    Call(hooks.Status, std::to_string(i) + "/" + total);
    Call(hooks.Memo, "Compiling " + path + "...");
    log.Line("Compiling " + path + "...");
    // Flushed before the build, so the log on disk already names the project being compiled.
    log.Flush();
    if (hooks.FileExists && !hooks.FileExists(path)) {
      log.Line("Error: File not found- " + path);
      continue;
    }
    try {
      const int result = hooks.BuildProject ? hooks.BuildProject(path) : 1;
      Call(hooks.Memo, (result == 0 ? "Success: " : "Error: ") + path);
      if (AfterBuild(log, hooks)) break;
    } catch (...) {
      Call(hooks.Memo, "Error: " + path);
      log.Line("Error: " + path);
    }
    Call(hooks.Memo, "");
    log.Line("");
  }
  Finish(log, hooks);
  // True means that the batch ran, even if builds failed or the user stopped it.
  return true;
}

bool RunBatchOverDevices(const std::vector<std::string>& devices, const std::string& logPath, TBatchHooks& hooks,
                         std::string& error) {
  BatchLog log(logPath);
  if (!Open(log, logPath, hooks, error)) return false;
  for (const std::string& device : devices) {
    if (device.find("---") != std::string::npos) continue;
    log.Line(device);
    // Stays 1 without a build hook, so the device is reported as an error.
    int result = 1;
    try {
      result = hooks.BuildForDevice ? hooks.BuildForDevice(device) : 1;
    } catch (...) {
      result = 1;
    }
    Call(hooks.Memo, (result == 0 ? "Success: " : "Error: ") + device);
    if (AfterBuild(log, hooks)) break;
  }
  Finish(log, hooks);
  return true;
}
