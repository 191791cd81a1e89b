#pragma once
// Colours a QsciScintilla text with one of the GUI-free scanners (Pascal, assembly, ...).
// Style n is the scanner's attribute n, with its colours and font style; the scanner's range
// at the end of each line is kept as the line's state, and styling carries on past the
// requested end while a line's end state changes, so a "{" typed above a block restyles the
// lines below it. A change of an attribute (a colour scheme loaded or edited) restyles the
// editor at once.
#include <Qsci/qscilexercustom.h>

#include <memory>

#include "SynEditHighlighter.h"

class QsciScintilla;
struct TEditorSettings;

class TSynLexerAdapter : public QsciLexerCustom {
  Q_OBJECT
public:
  // Takes the scanner (a std::unique_ptr converts), or shares it with others (the options
  // dialog's sample and template editors use one). The adapter keeps it alive: a lexer is a
  // child of its editor and dies with the editor's parent, after whatever member held the
  // scanner there.
  TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter> scanner, QObject* parent = nullptr);
  // Uses a scanner that the caller keeps alive for the adapter's whole life.
  TSynLexerAdapter(TSynCustomHighlighter& scanner, QObject* parent = nullptr);
  ~TSynLexerAdapter() override;

  TSynCustomHighlighter& Scanner() const { return *scanner_; }

  const char* language() const override;
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  const char* wordCharacters() const override;

  // Takes the attributes' colours and styles again into every style.
  void RefreshStyles();
  // The font every style is based on (the editor settings' font).
  void SetBaseFont(const QFont& font);
  // Copies the colours and styles of the attributes of the same names from `from` and
  // restyles once.
  void TakeAttributes(const TSynCustomHighlighter& from);

  // The attribute at a byte position of the text (the style there); null for none.
  TSynHighlighterAttributes* AttributeAt(int position) const;
  // How many lines the last call of styleText styled (typing restyles only what changed).
  int LastStyledLines() const { return lastStyledLines_; }
  // The font of the editor (and the base of every style): Courier New when it is
  // installed, else the system's fixed font.
  static QFont EditorFont();

private:
  void Init();
  int StyleOf(const TSynHighlighterAttributes* attribute) const;

  std::shared_ptr<TSynCustomHighlighter> owned_;
  TSynCustomHighlighter* scanner_;
  std::string language_;
  QFont base_;
  int spaceStyle_ = 0;
  int hook_ = 0;
  int lastStyledLines_ = 0;
  bool quiet_ = false;  // attribute changes do not restyle one by one
};

// A colour as the scanners store it (0x00BBGGRR); clNone, a system colour (negative) or a
// value beyond 24 bits gives `none`.
QColor ColorFromBgr(std::int32_t bgr, const QColor& none);

// Gives a QScintilla editor the IDE's editor settings: font (also the base of its lexer's
// styles), tab width and tabs or spaces, right edge, insert mode, undo, word wrap, auto
// indent, line spacing, visible blanks, caret shapes, scroll width, the key map, Tab and
// Enter when the editor does not want them, and the mouse's selection mode. A hidden gutter
// hides margin 0; the margins' kind stays the editor's own.
void ApplyEditorSettings(QsciScintilla& editor, const TEditorSettings& settings);
