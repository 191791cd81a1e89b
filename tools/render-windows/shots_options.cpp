// Shots of the options dialog's pages.
#include <QApplication>
#include <QTableWidget>
#include <QTreeWidget>

#include "OptionsStore.h"
#include "RenderRegistry.h"
#include "ToolsFile.h"
#include "dlgOptons.h"

namespace {

// Returns the one store that each options shot shares, set up again on every call: AutoCorrect is
// assigned after Load, so the two sample pairs are what the dialog is handed, and Tools.ini is
// rewritten in the scratch folder.
TOptionsStore& ShotStore() {
  static TOptionsStore store;
  const std::string scratch = ShotContext().scratch.toStdString();
  store.SetFolders(std::string(KESTREL_SOURCE_DIR) + "/ide/shipped/", scratch);
  store.Load();
  store.Options.AutoCorrect = {{"teh", "the"}, {"begni", "begin"}};
  WriteToolsFile(store.UserFile("Tools.ini"), {{"/usr/bin/avrdude", "-p %CHIP_NAME -U flash:w:%HEX_FILE_NAME", 0x4000 | 0x78, "Upload"},
                                               {"/usr/bin/gedit", "%UNIT_FILE_NAME", 0, "Edit in gedit"}});
  return store;
}

// The caller owns the returned dialog. Templates and search paths go in before PrepareShow, and
// the page is chosen last.
TfrmOptionsDlg* Page(const char* page) {
  auto* d = new TfrmOptionsDlg(ShotStore());
  d->SetTemplates(ShotStore().Templates);
  d->SetSearchPaths({std::string(KESTREL_SOURCE_DIR) + "/Uses/", "/no/longer/here/"});
  d->PrepareShow();
  // Gives the scheme scan at most 50 rounds of events; if it is still running then, the page is
  // shown as it stands.
  for (int i = 0; i < 50 && !d->SchemeScanDone(); ++i) QApplication::processEvents();
  d->ShowPage(page);
  return d;
}

}  // namespace

KESTREL_SHOT("frmOptionsDlg-Editor") { return Page("Editor"); }
KESTREL_SHOT("frmOptionsDlg-Colors") { return Page("Colors"); }
KESTREL_SHOT("frmOptionsDlg-Tools") { return Page("Tools"); }
// The argument is the page's own name, blank included, not the tail of the shot's name.
KESTREL_SHOT("frmOptionsDlg-SearchPath") { return Page("Search Path"); }
KESTREL_SHOT("frmOptionsDlg-AutoCorrect") { return Page("AutoCorrect"); }
KESTREL_SHOT("frmOptionsDlg-AutoComplete") { return Page("AutoComplete"); }
KESTREL_SHOT("frmOptionsDlg-Output") { return Page("Output"); }
KESTREL_SHOT("frmOptionsDlg-Alpha") { return Page("Alpha Blending"); }
