#pragma once
// The batch build without windows: every project found under a folder, or the current
// project once for every device of the device list, built in a row with a log file. The
// builds, the clock and what the window shows are handed in, so the runner is tested with
// fakes.
#include <functional>
#include <string>
#include <vector>

struct TBatchHooks {
  // Opens and builds one project; 0 for success. An exception counts as a failed project.
  std::function<int(const std::string& project)> BuildProject;
  // Applies one device to the current project and builds it; 0 for success.
  std::function<int(const std::string& device)> BuildForDevice;
  std::function<bool(const std::string& path)> FileExists;
  // The rows of the messages window after a build, one text each.
  std::function<std::vector<std::string>()> MessageRows;
  // The time stamp of the log lines.
  std::function<std::string()> Now;
  // A line for the window's memo, and the progress text of its status bar.
  std::function<void(const std::string& line)> Memo;
  std::function<void(const std::string& text)> Status;
  // True once the user pressed Stop; looked at after each build.
  std::function<bool()> StopRequested;
};

// A time stamp that does not depend on the locale: "2026-12-17 06:49:07".
std::string BatchTimeStamp();

// Runs the batch and writes the log. False, with `error` set and no build run, when the log
// cannot be created.
bool RunBatchOverProjects(const std::vector<std::string>& projects, const std::string& logPath, TBatchHooks& hooks,
                          std::string& error);
// The separator entries of the device list are passed over.
bool RunBatchOverDevices(const std::vector<std::string>& devices, const std::string& logPath, TBatchHooks& hooks,
                         std::string& error);
