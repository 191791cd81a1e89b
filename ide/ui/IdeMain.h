#pragma once
// Starts the IDE with windows: the application object, the main window, its event loop.
int RunIde(int argc, char** argv);
