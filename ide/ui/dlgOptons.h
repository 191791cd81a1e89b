#pragma once
// The "Preferences" dialog: editor and environment options, the user tools, the search
// folders, colour schemes of the Pascal highlighter, auto-correct pairs, code templates,
// output options and the transparency of three tool windows. It edits a copy of the options
// store's values and writes the settings files at every apply (OK or Apply); the main window
// takes the options over after an applied dialog closes (Applied()).
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CodeTemplates.h"
#include "IdeClasses.h"
#include "IdeOptions.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TFindFiles;
class TSynLexerAdapter;
class TOptionsStore;
class TSynPasSyn;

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
  bool SchemeScanDone() const { return schemeScans_ == 0; }

  // ---- controls (object names as the component names) ----
  QTreeWidget* TreeView1;
  QStackedWidget* PageControl1;
  QPushButton *JvXPButton1, *JvXPButton2, *JvXPButton3;
  QRadioButton* RadioGroup1[3];
  QSpinBox* JvSpinEdit1;
  QPushButton* JvXPButton4;
  QTreeWidget* ToolsListView;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5;
  QComboBox* JvComboBox1;
  QPushButton *JvXPButton5, *btnAddTool, *btnRemoveTool;
  QTreeWidget* SearchPathListView;
  QPushButton *btnAddSearchPath, *btnRemoveSearchPath, *btnPurgeInvalidPaths;
  QComboBox* cbColorScheme;
  QPushButton *JvXPButton11, *JvXPButton12;
  QListWidget* lvAttributes;
  QComboBox *cbForeCombo, *cbBackColor;
  QCheckBox *CheckBoxBold, *CheckBoxItalic, *CheckBoxUnderline, *CheckBoxStrikeOut;
  QsciScintilla* SynEdit1;
  QTableWidget* CorrectValuesListEditor;
  QLineEdit *LabeledEdit1, *LabeledEdit2;
  QPushButton *JvXPButton13, *JvXPButton14;
  QTableWidget* AutoCompleteListEditor;
  QLineEdit *LabeledEdit3, *LabeledEdit4;
  QsciScintilla* SynEdit2;
  QPushButton *JvXPButton15, *JvXPButton16;
  std::array<QSlider*, 3> Sliders;
  std::array<QLabel*, 3> AlphaDocked;  // "Docked now: ..." under each slider while its panel is docked
  QCheckBox* Check(const QString& component) const;

  // ---- commands (the buttons call them) ----
  void AddTool();
  void RemoveTool();
  void InsertMacro();
  void AddSearchPath();
  void RemoveSearchPath();
  void PurgeInvalidPaths();
  void NewScheme();
  void DeleteScheme();
  void AddCorrection();
  void RemoveCorrection();
  void AddTemplate();
  void RemoveTemplate();
  void OpenEditorOptions();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* MakeEditorPage();
  QWidget* MakeToolsPage();
  QWidget* MakeSearchPathPage();
  QWidget* MakeColorsPage();
  QWidget* MakeAutoCorrectPage();
  QWidget* MakeAutoCompletePage();
  QWidget* MakeOutputPage();
  QWidget* MakeAlphaPage();
  QCheckBox* MakeCheck(const char* component, QWidget* parent);
  void LoadControls(const TIdeOptions& o);
  void StartSchemeScan();
  void SchemeChanged(const QString& name);
  // The dialog's own colours before a scheme is read.
  void ResetHighlighter();
  void SchemeFocusLost();
  void FillAttributes();
  void AttributeSelected();
  void AttributeEdited();
  void SelectTool(int row);
  void AddToolRow(const TTool& tool);
  void SetToolShortcut(int row, bool report);
  void ReadToolsIni();
  void PaintSearchRows();
  void TemplateSelected();
  void TemplateCodeChanged();
  void UpdateEnabled();

  TOptionsStore& store_;
  TEditorSettings editor_;
  // Shared with the two editors' lexers, which are children of widgets that outlive this
  // member while the dialog is destroyed.
  std::shared_ptr<TSynPasSyn> pas_;
  TSynLexerAdapter* lexer_ = nullptr;
  TSynLexerAdapter* lexer2_ = nullptr;
  std::array<TTool, 5> tools_;
  std::vector<std::string> templateCode_;
  std::vector<std::unique_ptr<TFindFiles>> scanners_;
  int schemeScans_ = 0;
  QString currentScheme_;
  bool newSchemePending_ = false;
  bool applied_ = false;
  bool filling_ = false;
  uint32_t flags_ = 0;
  std::vector<QCheckBox*> checks_;
  QLabel *intervalLabel_ = nullptr, *minutesLabel_ = nullptr;
};
