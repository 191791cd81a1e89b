#pragma once
// The "Colors" page of the "Preferences" dialog: the colour schemes of the Pascal highlighter
// (".col" files, shipped and the user's own, found by a background scan), the colours and
// style of each attribute, and a sample text drawn with them and the editor settings.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "IdeOptions.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QsciScintilla;
class TFindFiles;
class TOptionsStore;
class TSynLexerAdapter;
class TSynPasSyn;

class TOptionsColorsPage : public QWidget {
public:
  // `pas` is the dialog's highlighter, which the page edits.
  TOptionsColorsPage(const TOptionsStore& store, std::shared_ptr<TSynPasSyn> pas, QWidget* parent);

  void Load(const TIdeOptions& o);
  void Store(TIdeOptions& o) const;
  // Writes the scheme shown into its file (only a name that is an identifier).
  void WriteScheme() const;
  // The sample: the highlighter, the editor settings, the text.
  void TakeHighlighter();
  void ShowEditorSettings(const TEditorSettings& settings);
  void ShowSample();
  void StartSchemeScan();
  // The scans end first when the dialog goes: none may report into it.
  void StopSchemeScans();
  QStringList SchemeNames() const;
  bool SchemeScanDone() const { return schemeScans_ == 0; }
  void FillAttributes();

  void NewScheme();
  void DeleteScheme();

  QComboBox* cbColorScheme;
  QPushButton *JvXPButton11, *JvXPButton12;
  QListWidget* lvAttributes;
  QComboBox *cbForeCombo, *cbBackColor;
  QCheckBox *CheckBoxBold, *CheckBoxItalic, *CheckBoxUnderline, *CheckBoxStrikeOut;
  QsciScintilla* SynEdit1;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SchemeChanged(const QString& name);
  // The dialog's own colours before a scheme is read.
  void ResetHighlighter();
  void SchemeFocusLost();
  void AttributeSelected();
  void AttributeEdited();

  const TOptionsStore& store_;
  std::shared_ptr<TSynPasSyn> pas_;
  TSynLexerAdapter* lexer_ = nullptr;
  std::vector<std::unique_ptr<TFindFiles>> scanners_;
  int schemeScans_ = 0;
  QString currentScheme_;
  bool newSchemePending_ = false;
  bool filling_ = false;
};
