// kestrel-ide: the IDE's windows. `kestrel` starts it for everything but a command-line
// build, with its own arguments; run directly it does the same.
#include "ComposeMain.h"
#include "IdeMain.h"

int main(int argc, char** argv) { return RunIde(argc, argv, StartMainWindow); }
