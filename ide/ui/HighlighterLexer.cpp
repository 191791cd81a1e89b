/*
 * Feeds a text highlighter's tokens to QScintilla as styles, and applies the editor settings to a
 * QScintilla widget. The constructor numbers the highlighter's attributes, and those numbers are
 * the style numbers that RefreshStyles colours and styleText writes. A change hook on the
 * highlighter runs RefreshStyles again, which also recolours the attached editor.
 * ApplyEditorSettings refreshes the styles too, because their fonts are copies of the lexer's
 * default font.
 */
#include "HighlighterLexer.h"

#include <Qsci/qsciscintilla.h>

#include "IdeOptions.h"
#include "SynEditHighlighter.h"

THighlighterLexer::THighlighterLexer(TSynCustomHighlighter& highlighter, QObject* parent)
    : QsciLexerCustom(parent), h_(highlighter), language_(QByteArray::fromStdString(highlighter.GetLanguageName())) {
  // The key is the attribute's address, so styleText can turn the attribute of a token into its
  // style number. The addresses and their order must stay the same while the lexer lives.
  for (int i = 0; i < h_.AttrCount(); ++i) styles_[h_.Attribute(i)] = i;
  // The default font comes before RefreshStyles, which builds the font of each style from it.
  setDefaultFont(QFont("Courier New", 10));
  RefreshStyles();
  hook_ = h_.HookAttrChangeEvent([this] { RefreshStyles(); });
}

// The hook's callback captures this, so it has to go before the lexer does.
THighlighterLexer::~THighlighterLexer() { h_.UnhookAttrChangeEvent(hook_); }

const char* THighlighterLexer::language() const { return language_.constData(); }

QString THighlighterLexer::description(int style) const {
  if (style < 0 || style >= h_.AttrCount()) return {};
  return QString::fromStdString(h_.Attribute(style)->Name());
}

QColor THighlighterLexer::ColourOf(int32_t colour, const QColor& fallback) {
  // The lowest byte is red: 0x0000FF gives QColor(255, 0, 0).
  if (colour < 0 || colour == clNone || colour > 0xFFFFFF) return fallback;
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void THighlighterLexer::RefreshStyles() {
  const QFont base = defaultFont();
  for (int i = 0; i < h_.AttrCount(); ++i) {
    const TSynHighlighterAttributes* a = h_.Attribute(i);
    setColor(ColourOf(a->Foreground(), Qt::black), i);
    setPaper(ColourOf(a->Background(), Qt::white), i);
    QFont f = base;
    f.setBold(a->Style() & fsBold);
    f.setItalic(a->Style() & fsItalic);
    f.setUnderline(a->Style() & fsUnderline);
    f.setStrikeOut(a->Style() & fsStrikeOut);
    setFont(f, i);
  }
  // There is no editor until the lexer has been set on one, as during construction.
  if (QsciScintilla* ed = editor()) ed->recolor();
}

void THighlighterLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || end <= start) return;
  int firstLine = 0, lastLine = 0, index = 0;
  ed->lineIndexFromPosition(start, &firstLine, &index);
  ed->lineIndexFromPosition(end, &lastLine, &index);
  int range = firstLine > 0 ? static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1)) : 0;
  const long lineStart = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
  // Styling goes back to the start of the line, since the highlighter scans whole lines and
  // `start` may lie inside one.
  startStyling(lineStart);
  for (int line = firstLine; line <= lastLine && line < ed->lines(); ++line) {
    const long from = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long to = ed->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    const long next = line + 1 < ed->lines() ? ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1) : to;
    // SCI_GETTEXTRANGE also writes a closing NUL, hence one byte more, which the resize takes off
    // again.
    QByteArray bytes(static_cast<int>(to - from) + 1, '\0');
    if (to > from) ed->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, bytes.data());
    bytes.resize(static_cast<int>(to - from));
    h_.SetRange(range);
    h_.SetLine(bytes.toStdString(), line);
    int done = 0;
    while (!h_.GetEol() && done < bytes.size()) {
      const int pos = h_.GetTokenPos();
      const int len = static_cast<int>(h_.GetToken().size());
      if (pos > done) setStyling(pos - done, 0);  // a gap (should not happen) gets the first style
      const auto it = styles_.find(h_.GetTokenAttribute());
      // Cuts the token at the line's end: with 10 bytes, 4 of them done, a token of 8 at position
      // 4 styles 6.
      const int take = std::max(0, std::min(len, static_cast<int>(bytes.size()) - std::max(done, pos)));
      if (take > 0) setStyling(take, it == styles_.end() ? 0 : it->second);
      done = std::max(done, pos) + take;
      if (len == 0 && pos <= done) break;  // a scanner that does not move would loop
      h_.Next();
    }
    if (done < bytes.size()) setStyling(static_cast<int>(bytes.size()) - done, 0);
    // The line-end bytes need a style too, or the following lines would be styled at shifted
    // positions. A CR LF line with to = 10 and next = 12 gets 2 bytes here.
    if (next > to) setStyling(static_cast<int>(next - to), 0);
    range = h_.GetRange();
    // Read by a later call that starts on the line below.
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, range);
  }
}

void ApplyEditorSettings(QsciScintilla& ed, const TEditorSettings& s) {
  QFont font(QString::fromStdString(s.FontName), s.FontSize);
  font.setStyleHint(QFont::Monospace);
  ed.setFont(font);
  if (auto* lexer = ed.lexer()) {
    // A new default font does not reach styles that already have a font, so RefreshStyles has to
    // follow.
    lexer->setDefaultFont(font);
    if (auto* own = qobject_cast<THighlighterLexer*>(lexer)) own->RefreshStyles();
  }
  ed.setMarginsFont(font);
  ed.setTabWidth(s.TabWidth);
  ed.setIndentationsUseTabs(!(s.Options & eoTabsToSpaces));
  ed.setAutoIndent(s.Options & eoAutoIndent);
  ed.setTabIndents(s.Options & eoTabIndent);
  if (s.RightEdge > 0) {
    ed.setEdgeMode(QsciScintilla::EdgeLine);
    ed.setEdgeColumn(s.RightEdge);
    ed.setEdgeColor(THighlighterLexer::ColourOf(s.RightEdgeColor, Qt::lightGray));
  } else {
    ed.setEdgeMode(QsciScintilla::EdgeNone);
  }
  ed.SendScintilla(QsciScintillaBase::SCI_SETOVERTYPE, s.InsertMode ? 0 : 1);
  // Undo collection is a switch, so a MaxUndo above 0 turns it on whatever its size.
  ed.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, s.MaxUndo > 0 ? 1 : 0);
  ed.setWrapMode(s.WordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  ed.setExtraAscent(s.ExtraLineSpacing / 2);
  // The second half takes the odd pixel: a spacing of 5 becomes 2 above and 3 below.
  ed.setExtraDescent(s.ExtraLineSpacing - s.ExtraLineSpacing / 2);
  ed.setWhitespaceVisibility(s.Options & eoShowSpecialChars ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
  if (s.GutterVisible && s.GutterShowLineNumbers) {
    ed.setMarginType(0, QsciScintilla::NumberMargin);
    // Room for five digits in the chosen font plus 6 pixels, so the gutter grows with the font
    // size.
    ed.setMarginWidth(0, QFontMetrics(font).horizontalAdvance("00000") + 6);
  } else {
    ed.setMarginWidth(0, 0);
  }
}
