#pragma once
// Colours a QsciScintilla text with one of the GUI-free scanners (Pascal, assembly, ...).
// Style n is the scanner's attribute n; the scanner's range at the end of each line is kept
// as the line's state, and styling carries on past the requested end while a line's end
// state changes, so a "{" typed above a block restyles the lines below it.
#include <Qsci/qscilexercustom.h>

#include <memory>

#include "SynEditHighlighter.h"

class TSynLexerAdapter : public QsciLexerCustom {
  Q_OBJECT
public:
  // Takes the scanner.
  TSynLexerAdapter(std::unique_ptr<TSynCustomHighlighter> scanner, QObject* parent = nullptr);
  ~TSynLexerAdapter() override;

  TSynCustomHighlighter& Scanner() const { return *scanner_; }

  const char* language() const override;
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  const char* wordCharacters() const override;

  // The attribute at a byte position of the text (the style there); null for none.
  TSynHighlighterAttributes* AttributeAt(int position) const;
  // How many lines the last call of styleText styled (typing restyles only what changed).
  int LastStyledLines() const { return lastStyledLines_; }
  // The font of the editor (and the base of every style).
  static QFont EditorFont();

private:
  std::unique_ptr<TSynCustomHighlighter> scanner_;
  std::string language_;
  int spaceStyle_ = 0;
  int hook_ = 0;
  int lastStyledLines_ = 0;
};

// BGR colour value as the scanners store it.
QColor ColorFromBgr(std::int32_t bgr, const QColor& none);
