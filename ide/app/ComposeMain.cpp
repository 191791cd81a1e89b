#include "ComposeMain.h"

#include <mutex>

#include "Extensions.h"

std::unique_ptr<TfrmMain> ComposeMainWindow(const TStartOptions& start) {
  // The registration point keeps a list for the whole process: fill it once, however many
  // windows a test makes.
  static std::once_flag registered;
  std::call_once(registered, RegisterWindows);
  TStartOptions composed = start;
  composed.JoinExtensions = true;
  return std::make_unique<TfrmMain>(composed);
}
