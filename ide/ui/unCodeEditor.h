#pragma once
// The code editor window of one page: a QScintilla text coloured by the GUI-free scanners,
// the file's loading, crash-safe saving and reload check, the gutter with line numbers and
// the debugger's images and line colours (TEditorMarks), comment commands, search and replace,
// incremental search (TEditorSearch), the background parse that feeds the code tree
// (TEditorCodeTree), the pair highlighting (TEditorPairs), and the code assistant
// (TEditorAssistant: completion, parameter hints and Find Declaration).
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "EditorAssistant.h"
#include "EditorCodeTree.h"
#include "EditorMarks.h"
#include "EditorPairs.h"
#include "EditorPage.h"
#include "IdeClasses.h"
#include "IdeOptions.h"
#include "PascalParser30.h"

class QsciScintilla;
class QTimer;
#include <QTreeWidget>
class QTreeWidgetItem;
class TProcessor;
class TSynLexerAdapter;
class IIdeShell;
class TSchemeHighlighters;
class TEditorSearch;

class TfrmCodeEditor : public QWidget, public IEditorPage {
  Q_OBJECT
public:
  // `main` (may be null in tests) supplies the incremental-search state and the status bar.
  explicit TfrmCodeEditor(QWidget* parent, IIdeShell* shell = nullptr);
  ~TfrmCodeEditor() override;

  // ---- IEditorPage ----
  QWidget* Widget() override { return this; }
  bool LoadFile(const QString& path) override;
  bool SaveFile(const QString& path) override;
  QString LastError() const override { return error_; }
  void SetFileName(const QString& path) override;
  QString FileName() const override { return fileName_; }
  QString ShortName() const override { return shortName_; }
  QString LowerName() const { return shortName_.toLower(); }
  void NewText(bool isUnit) override;
  QString Text() const override;
  void SetText(const QString& text) override;
  bool Modified() const override;
  void SetModified(bool modified) override;
  bool ReadOnly() const override;
  void SetReadOnly(bool readOnly) override;
  bool InsertMode() const override;
  void UseAssemblyHighlighter() override;
  void SetReloadMode(int mode) override { ReloadMode = mode; }
  void SetHighlightPairs(bool on) override { pairs_->HighlightPairs = on; }
  void SetHighlightBrackets(bool on) override { pairs_->HighlightBrackets = on; }
  void CheckFileChanged() override { CheckFileDate(); }
  int CaretLine() const override;
  int CaretColumn() const override;
  void GotoLineColumn(int line, int column) override;
  QString WordAtCursor() const override;
  QString SelectedText() const override;
  bool HasSelection() const override;
  void SetErrorLine(int line) override;
  int ErrorLine() const override;
  bool CanUndo() const override;
  bool CanRedo() const override;
  bool CanPaste() const override;
  void Undo() override;
  void Redo() override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void DeleteSelection() override;
  void SelectAll() override;
  void CommentCode() override;
  void UncommentCode() override;
  void GotoPairWord() override;
  void SelectPairWord() override;
  void ShowSearchDialog(bool replace, const QString& text) override;
  void DoSearchReplace(bool replace, bool backwards) override;
  void IncrementalSearchStep() override;
  TEditorSearch& Search() { return *search_; }

  // ---- the window's own ----
  QsciScintilla* SynEdit1 = nullptr;

  int ReloadMode = 0;  // 0 ask, 1 always, 2 never
  qint64 FileDate = 0;

  // Takes the editor settings of the options and the colours of the scheme highlighter of
  // its language; again after every change of the options. The highlighters must outlive
  // the page.
  void TakeOptions(const TEditorSettings& settings, const TSchemeHighlighters& scheme);

  // The modification time in milliseconds, read without opening the file; 0 when missing.
  static qint64 FileDateStamp(const QString& path);
  void CheckFileDate();
  void SetExecutionLine(int line) override;
  void SetBreakpointLines(const std::vector<int>& lines) override;
  void SetExecutableLines(const std::vector<int>& lines) override;
  // The gutter and the debugger's marks and line colours.
  TEditorMarks& Marks() { return *marks_; }
  const TEditorMarks& Marks() const { return *marks_; }
  QString WordAtMouse() const { return wordAtMouse_; }
  // Tab and Shift+Tab on a selection: the selected lines move by this many columns (the
  // block-indent setting).
  int BlockIndentSize = 2;
  void BlockIndent();
  void BlockUnindent();

  // The background parse (Parser(): the last finished one) and the code tree it feeds
  // (TreeView1), with the parse delay (Timer1).
  TEditorCodeTree& CodeTree() { return *codeTree_; }
  const TEditorCodeTree& CodeTree() const { return *codeTree_; }
  std::shared_ptr<const TPascalParser30> Parser() const { return codeTree_->Parser(); }
  // Code assistant: completion, parameter hints, Find Declaration.
  TEditorAssistant& Assistant() { return *assistant_; }
  // Exports the text as HTML into `path`; false with LastError() on failure.
  bool ExportHtml(const QString& path);

signals:
  void ParseFinished();
  void TreeChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void TextChanged();
  void ShiftSelectedLines(bool indent);
  bool KeyOutsideSearch(QKeyEvent* key);
  void Reload(qint64 stamp);
  QString DecodeFile(const QByteArray& bytes);
  QByteArray EncodeText() const;
  void ApplyOptions();

  IIdeShell* shell_ = nullptr;
  TSynLexerAdapter* lexer_ = nullptr;
  std::unique_ptr<TEditorSearch> search_;
  std::unique_ptr<TEditorAssistant> assistant_;
  std::unique_ptr<TEditorMarks> marks_;
  std::unique_ptr<TEditorPairs> pairs_;
  std::unique_ptr<TEditorCodeTree> codeTree_;

public:
  TSynLexerAdapter* Lexer() const { return lexer_; }

private:
  QString fileName_, shortName_, error_;
  TEditorSettings settings_;
  const TSchemeHighlighters* scheme_ = nullptr;
  bool latin1_ = false;
  bool forcedModified_ = false;
  bool assembly_ = false;
  QString wordAtMouse_;
  bool loading_ = false;
  bool checkingDate_ = false;
};

// The page factory of the main window: code editor pages bound to it.
EditorPageFactory CodeEditorPageFactory(IIdeShell& shell);
// Joins the editor pages, the code explorer and the code assistant to the main window.
void JoinEditorWindows(IIdeShell& shell);
