// The windows that join the main window, registered before it is made. A window library
// adds its join function here:
//
//   AddShellExtension(JoinDebugWindows);
//
#include "Extensions.h"

#ifdef KESTREL_WITH_WINDOWS
#include "DebugCommands.h"
#include "EEDump.h"
#include "ShellExtensions.h"
#include "OptionsWindows.h"
#include "FindText.h"
#include "SPHTMLHelp.h"
#include "unPrintPreview.h"
#include "ToolWindows.h"
#include "unCodeEditor.h"

void RegisterWindows() {
  AddShellExtension(JoinToolWindows);
  AddShellExtension(JoinEepromWindow);
  AddShellExtension(JoinEditorWindows);
  AddShellExtension(JoinOptionsWindows);
  AddShellExtension(JoinSearchWindows);
  AddShellExtension(JoinHelp);
  AddShellExtension(JoinPrinting);
  AddShellExtension(JoinDebugWindows);
}
#else
void RegisterWindows() {}
#endif
