#pragma once
// The "AutoComplete" page of the "Preferences" dialog: the code templates (a key word, its
// description and its code, "|" marking the caret) that Ctrl+J expands.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "CodeTemplates.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QsciScintilla;
class TOptionChecks;
class TSynLexerAdapter;
class TSynPasSyn;

class TOptionsAutoCompletePage : public QWidget {
public:
  TOptionsAutoCompletePage(TOptionChecks& checks, QWidget* parent);

  void SetTemplates(const std::vector<TCodeTemplate>& templates);
  std::vector<TCodeTemplate> Templates() const;
  // The code editor draws with the dialog's highlighter.
  void TakeHighlighter(const std::shared_ptr<TSynPasSyn>& pas);
  // Before showing: the first template is selected.
  void SelectFirst();

  void AddTemplate();
  void RemoveTemplate();

  QTableWidget* AutoCompleteListEditor;
  QLineEdit *LabeledEdit3, *LabeledEdit4;
  QsciScintilla* SynEdit2;
  QPushButton *JvXPButton15, *JvXPButton16;

private:
  void TemplateSelected();
  void TemplateCodeChanged();

  TSynLexerAdapter* lexer2_ = nullptr;
  std::vector<std::string> templateCode_;
  bool filling_ = false;
};
