#pragma once
// Starts the IDE with windows: the application object, the main window, its event loop.
#include <functional>
#include <memory>

class TfrmMain;
struct TStartOptions;

// Makes the main window from the start options; the program hands in the function that
// joins every window library (ComposeMainWindow), so its tests build the same window.
using MainWindowComposer = std::function<std::unique_ptr<TfrmMain>(const TStartOptions& start)>;

int RunIde(int argc, char** argv, const MainWindowComposer& compose);
