#include "unUlbReader.h"
// (type-tree reading lands with the descriptor class)
class TIntermObj { public: int dummy = 0; };
TUlbReader::TUlbReader(const std::vector<std::string>& sourceFiles) : SourceFiles(sourceFiles) {}
TUlbReader::~TUlbReader() = default;
