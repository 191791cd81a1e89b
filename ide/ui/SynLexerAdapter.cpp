#include "SynLexerAdapter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <Qsci/qsciscintilla.h>

#include "ColorScheme.h"
#include "IdeOptions.h"

QColor ColorFromBgr(std::int32_t bgr, const QColor& none) {
  if (bgr == clNone || bgr < 0 || bgr > 0xFFFFFF) return none;
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TSynLexerAdapter::TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter> scanner, QObject* parent)
    : QsciLexerCustom(parent), owned_(std::move(scanner)), scanner_(owned_.get()) {
  Init();
}

TSynLexerAdapter::TSynLexerAdapter(TSynCustomHighlighter& scanner, QObject* parent)
    : QsciLexerCustom(parent), scanner_(&scanner) {
  Init();
}

void TSynLexerAdapter::Init() {
  language_ = scanner_->GetLanguageName();
  base_ = EditorFont();
  setDefaultFont(base_);
  for (int i = 0; i < scanner_->AttrCount(); ++i)
    if (scanner_->Attribute(i) == scanner_->GetDefaultAttribute(4)) spaceStyle_ = i;
  RefreshStyles();
  hook_ = scanner_->HookAttrChangeEvent([this] {
    if (!quiet_) RefreshStyles();
  });
}

TSynLexerAdapter::~TSynLexerAdapter() { scanner_->UnhookAttrChangeEvent(hook_); }

const char* TSynLexerAdapter::language() const { return language_.c_str(); }

QString TSynLexerAdapter::description(int style) const {
  if (style < 0 || style >= scanner_->AttrCount()) return {};
  return QString::fromStdString(scanner_->Attribute(style)->Name());
}

const char* TSynLexerAdapter::wordCharacters() const {
  return "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

QFont TSynLexerAdapter::EditorFont() {
  QFont f("Courier New", 10);
  if (!QFontInfo(f).fixedPitch() || QFontInfo(f).family() != "Courier New") {
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(10);
  }
  return f;
}

QColor TSynLexerAdapter::defaultColor(int style) const {
  if (style < 0 || style >= scanner_->AttrCount()) return Qt::black;
  return ColorFromBgr(scanner_->Attribute(style)->Foreground(), Qt::black);
}

QColor TSynLexerAdapter::defaultPaper(int style) const {
  if (style < 0 || style >= scanner_->AttrCount()) return Qt::white;
  return ColorFromBgr(scanner_->Attribute(style)->Background(), Qt::white);
}

QFont TSynLexerAdapter::defaultFont(int style) const {
  QFont f = base_;
  if (style >= 0 && style < scanner_->AttrCount()) {
    const std::uint8_t s = scanner_->Attribute(style)->Style();
    f.setBold(s & fsBold);
    f.setItalic(s & fsItalic);
    f.setUnderline(s & fsUnderline);
    f.setStrikeOut(s & fsStrikeOut);
  }
  return f;
}

void TSynLexerAdapter::RefreshStyles() {
  for (int i = 0; i < scanner_->AttrCount(); ++i) {
    setColor(defaultColor(i), i);
    setPaper(defaultPaper(i), i);
    setFont(defaultFont(i), i);
  }
  // Beyond the line ends the text shows the default style: it takes the blanks' paper, so a
  // dark scheme is dark to the window's edge.
  const QColor paper = defaultPaper(spaceStyle_);
  setDefaultPaper(paper);
  setPaper(paper, QsciScintillaBase::STYLE_DEFAULT);
  if (QsciScintilla* ed = editor()) {
    ed->setCaretForegroundColor(paper.lightness() < 128 ? Qt::white : Qt::black);
    ed->recolor();
  }
}

void TSynLexerAdapter::SetBaseFont(const QFont& font) {
  base_ = font;
  setDefaultFont(font);
  RefreshStyles();
}

void TSynLexerAdapter::TakeAttributes(const TSynCustomHighlighter& from) {
  quiet_ = true;
  CopyAttributes(from, *scanner_);
  quiet_ = false;
  RefreshStyles();
}

int TSynLexerAdapter::StyleOf(const TSynHighlighterAttributes* a) const {
  for (int i = 0; a && i < scanner_->AttrCount(); ++i)
    if (scanner_->Attribute(i) == a) return i;
  return spaceStyle_;
}

TSynHighlighterAttributes* TSynLexerAdapter::AttributeAt(int position) const {
  QsciScintilla* e = editor();
  if (!e) return nullptr;
  const int style = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, position));
  return style >= 0 && style < scanner_->AttrCount() ? scanner_->Attribute(style) : nullptr;
}

void TSynLexerAdapter::styleText(int start, int end) {
  QsciScintilla* e = editor();
  if (!e) return;
  const int lineCount = e->lines();
  int line = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start));
  const int endLine = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end));
  if (line > 0)
    scanner_->SetRange(static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line - 1)));
  else
    scanner_->ResetRange();
  std::vector<char> buffer;
  lastStyledLines_ = 0;
  for (; line < lineCount; ++line) {
    ++lastStyledLines_;
    const long lineStart = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long textEnd = e->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    const long lineEnd = line + 1 < lineCount
                             ? e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line + 1)
                             : e->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    buffer.assign(static_cast<std::size_t>(textEnd - lineStart) + 1, '\0');
    e->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, lineStart, textEnd, buffer.data());
    scanner_->SetLine(std::string(buffer.data(), static_cast<std::size_t>(textEnd - lineStart)), line + 1);
    startStyling(lineStart);
    long styled = 0;
    for (; !scanner_->GetEol(); scanner_->Next()) {
      const long pos = scanner_->GetTokenPos();
      const long len = static_cast<long>(scanner_->GetToken().size());
      if (pos != styled || len <= 0) break;  // the scanners tile their text
      setStyling(static_cast<int>(len), StyleOf(scanner_->GetTokenAttribute()));
      styled += len;
    }
    if (lineEnd > lineStart + styled) setStyling(static_cast<int>(lineEnd - lineStart - styled), spaceStyle_);
    const int state = scanner_->GetRange();
    const int old = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line));
    e->SendScintilla(QsciScintilla::SCI_SETLINESTATE, line, state);
    // Past the requested end, go on only while the state carried into the next line changed.
    if (line >= endLine && state == old) break;
  }
}

void ApplyEditorSettings(QsciScintilla& ed, const TEditorSettings& s) {
  QFont font(QString::fromStdString(s.FontName), s.FontSize);
  font.setStyleHint(QFont::Monospace);
  ed.setFont(font);
  if (auto* own = qobject_cast<TSynLexerAdapter*>(ed.lexer())) own->SetBaseFont(font);
  else if (QsciLexer* lexer = ed.lexer()) lexer->setDefaultFont(font);
  ed.setTabWidth(s.TabWidth);
  ed.setIndentationsUseTabs(!(s.Options & eoTabsToSpaces));
  ed.setAutoIndent(s.Options & eoAutoIndent);
  ed.setTabIndents(s.Options & eoTabIndent);
  if (s.RightEdge > 0) {
    ed.setEdgeMode(QsciScintilla::EdgeLine);
    ed.setEdgeColumn(s.RightEdge);
    ed.setEdgeColor(ColorFromBgr(s.RightEdgeColor, Qt::lightGray));
  } else {
    ed.setEdgeMode(QsciScintilla::EdgeNone);
  }
  ed.SendScintilla(QsciScintillaBase::SCI_SETOVERTYPE, s.InsertMode ? 0 : 1);
  ed.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, s.MaxUndo > 0 ? 1 : 0);
  ed.setWrapMode(s.WordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  ed.setExtraAscent(s.ExtraLineSpacing / 2);
  ed.setExtraDescent(s.ExtraLineSpacing - s.ExtraLineSpacing / 2);
  ed.setWhitespaceVisibility(s.Options & eoShowSpecialChars ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
  if (!s.GutterVisible) ed.setMarginWidth(0, 0);
}
