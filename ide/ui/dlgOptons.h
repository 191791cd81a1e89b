#pragma once
// The "Preferences" dialog: editor and environment options, the user tools, the search
// folders, colour schemes of the Pascal highlighter, auto-correct pairs, code templates,
// output options and the transparency of three tool windows. It edits a copy of the options
// store's values and writes the settings files at every apply (OK or Apply); the main window
// takes the options over after an applied dialog closes (Applied()). Each page is a class of
// its own (Options*Page.h); the dialog keeps the page list, OK/Apply/Cancel, and the reading
// and writing of the options, which it gathers from the pages.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CodeTemplates.h"
#include "IdeClasses.h"
#include "IdeOptions.h"

class QCheckBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TOptionChecks;
class TOptionsAlphaPage;
class TOptionsAutoCompletePage;
class TOptionsAutoCorrectPage;
class TOptionsColorsPage;
class TOptionsEditorPage;
class TOptionsOutputPage;
class TOptionsSearchPathPage;
class TOptionsStore;
class TOptionsToolsPage;
class TSynPasSyn;
class QAction;

class TfrmOptionsDlg : public QDialog {
  Q_OBJECT
public:
  explicit TfrmOptionsDlg(TOptionsStore& store, QWidget* parent = nullptr);
  ~TfrmOptionsDlg() override;

  // ---- what the main window hands in and reads ----
  // The main window's actions actTool1 ... actTool5 (row 0 ... 4); null when absent.
  std::function<QAction*(int row)> ToolAction;
  // Transparency of a tool window, applied at once when a slider moves and at every apply.
  std::function<void(TAlphaWindow window, double opacity)> OnAlpha;
  // Whether the window is docked in the main window now (its transparency then waits until
  // it floats); the "Alpha Blending" page says so. Unset: none is docked.
  std::function<bool(TAlphaWindow window)> IsDocked;
  void UpdateAlphaNotes();
  // Folders every project has anyway (its own, Defs/, Uses/): listed, but not kept in the
  // options' own search folders.
  std::vector<std::string> StandardSearchPaths;
  // Set while a project is open: the "Search Path" page then lists and edits the project's
  // own search path, and the options keep these folders of their own as they were.
  std::optional<std::vector<std::string>> KeptSearchPaths;
  // The help for a keyword (F1 on the Colors, AutoCorrect and AutoComplete pages).
  std::function<void(const QString& keyword)> OnHelp;

  // Before showing: the templates and the project's search folders.
  void SetTemplates(const std::vector<TCodeTemplate>& templates);
  void SetSearchPaths(const std::vector<std::string>& paths);
  // Re-reads "Tools.ini", expands the tree, selects the first template (what showing does).
  void PrepareShow();

  void Apply();
  bool Applied() const { return applied_; }
  void ClearApplied() { applied_ = false; }
  uint32_t OptionFlags() const { return flags_; }
  // The dialog's values (after Apply they are those written).
  TIdeOptions Options() const;
  std::vector<TCodeTemplate> Templates() const;
  std::vector<TTool> Tools() const;
  std::vector<std::string> SearchPaths() const;
  TSynPasSyn& Highlighter() const { return *pas_; }

  // The page shown, by its navigation caption ("Editor", "Colors", ...).
  void ShowPage(const QString& caption);
  QString CurrentPage() const;
  // The help keyword of the current page ("Colors" on Colors, AutoCorrect, AutoComplete).
  QString HelpKeyword() const;
  // The names of the schemes found so far, and whether the scan has ended.
  QStringList SchemeNames() const;
  bool SchemeScanDone() const;

  // ---- the pages, in page order, and the dialog's own controls ----
  TOptionsEditorPage* EditorPage;
  TOptionsColorsPage* ColorsPage;
  TOptionsAlphaPage* AlphaPage;
  TOptionsAutoCorrectPage* AutoCorrectPage;
  TOptionsAutoCompletePage* AutoCompletePage;
  TOptionsToolsPage* ToolsPage;
  TOptionsSearchPathPage* SearchPathPage;
  TOptionsOutputPage* OutputPage;
  QTreeWidget* TreeView1;
  QStackedWidget* PageControl1;
  QPushButton *JvXPButton1, *JvXPButton2, *JvXPButton3;
  // The option check box of a component name, on whichever page it is.
  QCheckBox* Check(const QString& component) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

private:
  void LoadControls(const TIdeOptions& o);
  void UpdateEnabled();

  TOptionsStore& store_;
  // Shared with the two editors' lexers, which are children of widgets that outlive this
  // member while the dialog is destroyed.
  std::shared_ptr<TSynPasSyn> pas_;
  std::unique_ptr<TOptionChecks> checks_;
  bool applied_ = false;
  uint32_t flags_ = 0;
};
