// The windows that join the main window, registered before it is made. A window library
// adds its join function here:
//
//   AddShellExtension(JoinPrinting);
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
#include "frmMain.h"
#include "unCodeEditor.h"

void RegisterWindows() {
  AddShellExtension(JoinToolWindows);
  AddShellExtension(JoinEepromWindow);
  AddShellExtension(JoinEditorWindows);
  AddShellExtension(JoinOptionsWindows);
  AddShellExtension(JoinSearchWindows);
  AddShellExtension(JoinHelp);
  AddShellExtension(JoinPrinting);
  // The debug commands still take the main window itself.
  AddShellExtension([](IIdeShell& shell) { JoinDebugWindows(static_cast<TfrmMain&>(shell)); });
}
#else
void RegisterWindows() {}
#endif
