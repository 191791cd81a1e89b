// Reading a ".dbg" file into the debugger.
#include "unDebugger.h"

int TAbstractDebuger::LoadDebugInfo(const std::string&) { return 0; }
