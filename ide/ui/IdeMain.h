#pragma once
// Starts the IDE with windows: the application object, the main window, its event loop.
#include <functional>
#include <memory>

class QWidget;
struct TStartOptions;

// Makes the main window from the start options, shows it and queues its start-up; the program
// hands in the function that joins every window library (StartMainWindow), so its tests
// build the same window.
using MainWindowComposer = std::function<std::unique_ptr<QWidget>(const TStartOptions& start)>;

int RunIde(int argc, char** argv, const MainWindowComposer& compose);
