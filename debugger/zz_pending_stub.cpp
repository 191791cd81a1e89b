// Temporary until the descriptor class lands on main.
#include "unDebugger.h"
#include "unUlbReader.h"
class TIntermObj { public: int x = 0; };
TUlbReader::TUlbReader(const std::vector<std::string>& sourceFiles) : SourceFiles(sourceFiles) {}
TUlbReader::~TUlbReader() = default;
int TAbstractDebuger::LoadDebugInfo(const std::string&) { return 0; }
