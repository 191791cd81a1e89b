#pragma once
// The one registration point of windows that join the main window (editor, options, search,
// help, tool windows, debug windows). A window library offers a function
//
//   void JoinMyWindows(TfrmMain& main);
//
// and the program registers it before the main window is made (ide/app/Extensions.cpp);
// TfrmMain::JoinExtensions() calls every registered function once, in registration order.
// Tests call their window's join function on a TfrmMain of their own.
#include <functional>

class TfrmMain;

using ShellExtension = std::function<void(TfrmMain&)>;
void AddShellExtension(ShellExtension extension);
void JoinShellExtensions(TfrmMain& main);
