/*
 * Boxes the bracket or word pair at the caret and lets the caret jump or select across a word
 * pair. Brackets are matched by Scintilla in the current text, while word pairs come from the
 * page's last finished parse, which may be older than the text. PairAtCaret therefore compares the
 * recorded words with the text before it trusts a pair, and marking, jumping and selecting all go
 * through it. Marks are two indicators laid over the same range, a filled box and white text,
 * drawn with TEditorMarks::MarkRange.
 */
#include "EditorPairs.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <string_view>

#include "EditorMarkers.h"
#include "EditorMarks.h"
#include "PascalParser30.h"
#include "SynLexerAdapter.h"

using namespace editor_markers;

// Columns count bytes, as positions do. For a line from position 100 to 110, column 5 gives 104,
// column 50 is held at 110 and column 0 at 100.
long PositionOf(const QsciScintilla* editor, int line, int column) {
  const long lineStart = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, std::max(0, line - 1));
  const long lineEnd = editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, std::max(0, line - 1));
  return std::min(lineEnd, lineStart + std::max(0, column - 1));
}

TEditorPairs::TEditorPairs(QsciScintilla* editor, TEditorMarks& marks, Context context)
    : SynEdit1(editor), marks_(marks), context_(std::move(context)) {
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndPairBox, INDIC_FULLBOX);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, kIndPairBox, 255);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETOUTLINEALPHA, kIndPairBox, 255);
  // The box is fully opaque, so it must be drawn under the text or it would cover the word.
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETUNDER, kIndPairBox, 1);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndPairText, INDIC_TEXTFORE);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndPairText, 0xFFFFFF);
}

void TEditorPairs::ClearPairMarks() {
  // The flag spares a pass over the whole text on calls with nothing drawn.
  if (!pairMarksDrawn_) return;
  pairMarksDrawn_ = false;
  const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  for (int ind : {kIndPairBox, kIndPairText}) {
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, ind);
    SynEdit1->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, length);
  }
}

// The result points into the parser's PairList and holds no share in the parser, so use it at once
// and don't keep it past the next finished parse. atOpening is set only when a pair is found.
const TCocoPair* TEditorPairs::PairAtCaret(bool& atOpening) const {
  const std::shared_ptr<const TPascalParser30> parser = context_.Parser();
  if (!parser) return nullptr;
  const long pos = SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  // The caret may be anywhere in the word or just behind it: for a word at column 3, a caret at
  // column 5 still gives column 3, which is what the pairs record.
  const long start = SynEdit1->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, pos, 1L);
  const int line = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start)) + 1;
  const int column = static_cast<int>(start - SynEdit1->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1)) + 1;
  // A word that moved since the parse is not its pair's word any more.
  auto wordAt = [this](int l, int c, const std::string& text) {
    const long p = PositionOf(l, c);
    // The extra byte takes the terminating zero that Scintilla writes. Near the end of the text
    // the range is cut short, and the comparison then fails.
    QByteArray buf(static_cast<int>(text.size()) + 1, '\0');
    const long end = std::min<long>(p + static_cast<long>(text.size()), SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    SynEdit1->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, p, end, buf.data());
    return std::string(buf.constData()) == text;
  };
  const TCocoPair* found = nullptr;
  // The search goes on after a hit, so when several pairs share the word, the last one in the list
  // wins.
  for (const TCocoPair& p : parser->PairList) {
    if (!wordAt(p.StartLine, p.StartColumn, p.StartText) || !wordAt(p.EndLine, p.EndColumn, p.EndText)) continue;
    if (p.StartLine == line && p.StartColumn == column) {
      found = &p;
      atOpening = true;
    } else if (p.EndLine == line && p.EndColumn == column) {
      found = &p;
      atOpening = false;
    }
  }
  return found;
}

void TEditorPairs::UpdatePairMarks() {
  try {
    // Clearing comes first, so that each early return below leaves no old marks behind.
    ClearPairMarks();
    TSynLexerAdapter* lexer_ = context_.Lexer();
    // While a parse is due or running, brackets stay unmarked too, not just word pairs.
    if (!lexer_ || context_.ParsePending()) return;
    int caretLine = 0, caretColumn = 0;
    SynEdit1->getCursorPosition(&caretLine, &caretColumn);
    const int line = caretLine + 1;
    const std::shared_ptr<const TPascalParser30> parser = context_.Parser();
    // A line with a parse error gets no pair marks while the caret is on it.
    if (parser)
      for (const TCocoError& e : parser->ErrorList)
        if (e.Line == line) return;
    const long pos = SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const QColor comment = ColorFromBgr(lexer_->Scanner().GetDefaultAttribute(0)
                                            ? lexer_->Scanner().GetDefaultAttribute(0)->Foreground()
                                            : clNone,
                                        QColor(0, 0, 128));
    // Scintilla wants red in the lowest byte: the colour (0, 0, 128) becomes 128 << 16, or
    // 0x800000.
    SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndPairBox,
                            comment.red() | (comment.green() << 8) | (comment.blue() << 16));
    auto mark = [this](long start, long len) {
      pairMarksDrawn_ = true;
      marks_.MarkRange(kIndPairBox, start, len);
      marks_.MarkRange(kIndPairText, start, len);
    };
    // Only the character right after the caret counts, so a caret just behind a bracket doesn't
    // mark it. At the end of the text there is none.
    const char c = pos < length ? static_cast<char>(SynEdit1->SendScintilla(QsciScintilla::SCI_GETCHARAT, pos)) : '\0';
    if (std::string_view("()[]{}").find(c) != std::string_view::npos && c != '\0') {
      // A bracket settles the matter here: with bracket marks off or no partner found, word pairs
      // are not tried.
      if (!HighlightBrackets) return;
      const long match = SynEdit1->SendScintilla(QsciScintilla::SCI_BRACEMATCH, pos, 0L);
      if (match < 0) return;
      mark(pos, 1);
      mark(match, 1);
      return;
    }
    if (!HighlightPairs || SynEdit1->hasSelectedText()) return;
    bool opening = false;
    if (const TCocoPair* p = PairAtCaret(opening)) {
      mark(PositionOf(p->StartLine, p->StartColumn), static_cast<long>(p->StartText.size()));
      mark(PositionOf(p->EndLine, p->EndColumn), static_cast<long>(p->EndText.size()));
    }
  } catch (...) {
  }
}

void TEditorPairs::GotoPairWord() {
  if (SynEdit1->hasSelectedText() || SynEdit1->text().isEmpty()) return;
  bool opening = false;
  // ParsePending isn't asked here, so a jump works during a parse; the text comparison in
  // PairAtCaret rejects words that have moved. A second call jumps back.
  if (const TCocoPair* p = PairAtCaret(opening)) {
    const long target = opening ? PositionOf(p->EndLine, p->EndColumn) : PositionOf(p->StartLine, p->StartColumn);
    SynEdit1->SendScintilla(QsciScintilla::SCI_GOTOPOS, target);
  }
  SynEdit1->setFocus();
}

void TEditorPairs::SelectPairWord() {
  if (SynEdit1->hasSelectedText() || SynEdit1->text().isEmpty()) return;
  bool opening = false;
  if (const TCocoPair* p = PairAtCaret(opening)) {
    // The selection runs from the first letter of the opening word to behind the last of the
    // closing one, whichever of them the caret is on, and the caret ends behind the closing word.
    const long from = PositionOf(p->StartLine, p->StartColumn);
    const long to = PositionOf(p->EndLine, p->EndColumn) + static_cast<long>(p->EndText.size());
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, from, to);
  }
}

