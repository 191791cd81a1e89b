#pragma once
// The one registration point of windows that join the main window (editor, options, search,
// help, tool windows, debug windows). A window library offers a function
//
//   void JoinMyWindows(IIdeShell& shell);
//
// and the program registers it before the main window is made (ide/app/Extensions.cpp);
// the main window's JoinExtensions() calls every registered function once, in registration
// order. Tests call their window's join function on a main window of their own.
#include <functional>

class IIdeShell;

using ShellExtension = std::function<void(IIdeShell&)>;
void AddShellExtension(ShellExtension extension);
void JoinShellExtensions(IIdeShell& shell);
