#pragma once
// The code assistant of one code editor page: the completion list (Ctrl+Space, and "." after
// a name), the parameter hint of a call (Ctrl+Shift+Space, and "(" after a routine's name)
// and Find Declaration. It reads the page's last parse and the symbol table of the last
// build; Find Declaration may open another file through the main window.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

class QsciScintilla;
class IEditorPage;
class TCompletionPopup;
class TPascalParser30;
class TProcessor;

// The text with CR LF line ends, as the parser reads a file.
std::string JoinCrLf(const QString& text);

class TEditorAssistant {
public:
  using ParserSource = std::function<std::shared_ptr<const TPascalParser30>()>;
  // `page` gives the caret, the word at it, the file name and moves the caret; `parser`
  // answers the page's last finished parse (null before one).
  TEditorAssistant(QsciScintilla* editor, IEditorPage& page, ParserSource parser);

  void ShowCompletion();
  void ShowParamHint();
  void FindDeclaration();

  // The symbol table of the last build (null before it) and the search path lookup.
  std::function<TProcessor*()> SymbolTable;
  std::function<std::string(const std::string&)> FindInSearchPath;
  // Opens a file (the main window's OpenFile) and answers its page.
  std::function<IEditorPage*(const QString& path)> OpenFileAt;
  // The completion list last made (insert texts, unfiltered) and its popup.
  QStringList CompletionInserts;
  TCompletionPopup* CompletionPopup() const { return completion_; }
  // The parameter hint last shown ("" when none) and its emphasised parameter.
  QString HintText;
  int HintIndex = -1;

private:
  QsciScintilla* SynEdit1;
  IEditorPage& page_;
  ParserSource parser_;
  TCompletionPopup* completion_ = nullptr;
};
