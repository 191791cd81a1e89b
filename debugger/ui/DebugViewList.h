#pragma once
// The one list of the debug windows (see IDebugView.h): a new debug window is added here.
#include <vector>

#include "IDebugView.h"

// Every debug view, made with `parent` (which owns them), in the order of their docks.
std::vector<IDebugView*> MakeDebugViews(QWidget* parent);
