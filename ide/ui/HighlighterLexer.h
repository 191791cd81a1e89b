#pragma once
// A QScintilla lexer over one of the GUI-free highlighters: each attribute of the
// highlighter is a style (its colours and font style), and styling runs the highlighter over
// the lines asked for, carrying its range from line to line in the editor's line states.
#include <Qsci/qscilexercustom.h>

#include <map>

class TSynCustomHighlighter;
class TSynHighlighterAttributes;

class THighlighterLexer : public QsciLexerCustom {
  Q_OBJECT
public:
  // The highlighter must outlive the lexer.
  THighlighterLexer(TSynCustomHighlighter& highlighter, QObject* parent = nullptr);
  ~THighlighterLexer() override;
  const char* language() const override;
  QString description(int style) const override;
  void styleText(int start, int end) override;
  // Takes the attributes' colours and styles again (after a scheme was loaded or edited).
  void RefreshStyles();
  // The text colour of an attribute colour (0x00BBGGRR; none or a system colour: `fallback`).
  static QColor ColourOf(int32_t colour, const QColor& fallback);

private:
  TSynCustomHighlighter& h_;
  std::map<const TSynHighlighterAttributes*, int> styles_;
  int hook_ = 0;
  QByteArray language_;
};

struct TEditorSettings;
class QsciScintilla;
// Gives a QScintilla editor the IDE's editor settings: font, tab width and tabs or spaces,
// right edge, insert mode, undo depth, word wrap, auto indent, line-number gutter.
void ApplyEditorSettings(QsciScintilla& editor, const TEditorSettings& settings);
