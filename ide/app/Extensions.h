#pragma once
// Registers the windows that join the main window (see ShellExtensions.h).
void RegisterWindows();
