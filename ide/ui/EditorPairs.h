#pragma once
// The pair highlighting of one code editor page: the word pairs of the last parse ("begin"
// and its "end", "repeat" and its "until", ...) and the brackets at the caret are boxed in the
// comment colour, and the caret jumps to a word's pair or selects from one to the other.
#include <functional>
#include <memory>

class QsciScintilla;
class TEditorMarks;
class TPascalParser30;
class TSynLexerAdapter;
struct TCocoPair;

// The text position of a line and column (from 1), kept inside the line.
long PositionOf(const QsciScintilla* editor, int line, int column);

class TEditorPairs {
public:
  struct Context {
    // The page's last finished parse (null before one).
    std::function<std::shared_ptr<const TPascalParser30>()> Parser;
    // A parse is due or running: the pairs of the last one may be stale.
    std::function<bool()> ParsePending;
    // The page's highlighter (it changes for assembly files).
    std::function<TSynLexerAdapter*()> Lexer;
  };
  // Sets up the editor's pair indicators; draws through `marks`.
  TEditorPairs(QsciScintilla* editor, TEditorMarks& marks, Context context);

  bool HighlightPairs = true;
  bool HighlightBrackets = true;

  void UpdatePairMarks();
  void ClearPairMarks();
  void GotoPairWord();
  void SelectPairWord();

private:
  const TCocoPair* PairAtCaret(bool& atOpening) const;
  long PositionOf(int line, int column) const { return ::PositionOf(SynEdit1, line, column); }

  QsciScintilla* SynEdit1;
  TEditorMarks& marks_;
  Context context_;
  bool pairMarksDrawn_ = false;  // pair or bracket marks are on the text
};
