#pragma once
// The IDE's main window as kestrel-ide shows it: the frame of TfrmMain with every window
// library joined (editor pages, code explorer, options, search, help, printing, tool and
// debug windows). The program and the window tests both make it here, so a test sees the
// window the user gets.
#include <memory>

#include "frmMain.h"

std::unique_ptr<TfrmMain> ComposeMainWindow(const TStartOptions& start);

// The composed window shown, its start-up (device scan, then the command-line files or the
// last project) queued for the event loop: what kestrel-ide runs (RunIde).
std::unique_ptr<QWidget> StartMainWindow(const TStartOptions& start);
