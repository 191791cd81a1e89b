#include "SynLexerAdapter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <Qsci/qsciscintilla.h>

QColor ColorFromBgr(std::int32_t bgr, const QColor& none) {
  if (bgr == clNone || bgr < 0) return none;
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TSynLexerAdapter::TSynLexerAdapter(std::unique_ptr<TSynCustomHighlighter> scanner, QObject* parent)
    : QsciLexerCustom(parent), scanner_(std::move(scanner)), language_(scanner_->GetLanguageName()) {
  for (int i = 0; i < scanner_->AttrCount(); ++i)
    if (scanner_->Attribute(i) == scanner_->GetDefaultAttribute(4)) spaceStyle_ = i;
  // A changed colour or style repaints the editor.
  hook_ = scanner_->HookAttrChangeEvent([this] { refreshProperties(); });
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
  // Courier New when it is installed, else the system's fixed font.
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
  QFont f = EditorFont();
  if (style >= 0 && style < scanner_->AttrCount()) {
    const std::uint8_t s = scanner_->Attribute(style)->Style();
    f.setBold(s & fsBold);
    f.setItalic(s & fsItalic);
    f.setUnderline(s & fsUnderline);
    f.setStrikeOut(s & fsStrikeOut);
  }
  return f;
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
      TSynHighlighterAttributes* a = scanner_->GetTokenAttribute();
      int style = spaceStyle_;
      for (int i = 0; a && i < scanner_->AttrCount(); ++i)
        if (scanner_->Attribute(i) == a) style = i;
      setStyling(static_cast<int>(len), style);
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
