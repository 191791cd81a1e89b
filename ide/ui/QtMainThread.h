#pragma once
// The GUI thread's event loop as a poster for the GUI-free cores (the file scanner): a call
// handed over from any thread runs later on the GUI thread, queued, never blocking.
#include "FindFiles.h"

TMainThreadPost QtMainThreadPost();
