/*
 * Colours a QScintilla editor with the scanners of the editor platform and applies that platform's
 * settings to it. The index of a scanner attribute serves as the Scintilla style number, so
 * colours, fonts and lookups all translate through that index. styleText runs the scanner line by
 * line and keeps its range in Scintilla's line state, from which a later call can resume.
 * ApplyEditorSettings sets fonts, margins and keys, and attaches one event filter per editor for
 * behaviour Scintilla has no setting for.
 */
#include "SynLexerAdapter.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QFontInfo>
#include <QFontMetrics>
#include <Qsci/qsciscintilla.h>

#include "ColorScheme.h"
#include "IdeClasses.h"
#include "IdeOptions.h"

// The low byte is red: 0xFF8000 gives red 0, green 128, blue 255. A negative value or one above 24
// bits is no plain colour and gives `none`.
QColor ColorFromBgr(std::int32_t bgr, const QColor& none) {
  if (bgr == clNone || bgr < 0 || bgr > 0xFFFFFF) return none;
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Shares ownership of the scanner. scanner_ is taken from owned_, so owned_ has to be declared
// before it.
TSynLexerAdapter::TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter> scanner, QObject* parent)
    : QsciLexerCustom(parent), owned_(std::move(scanner)), scanner_(owned_.get()) {
  Init();
}

// Only borrows the scanner: it must outlive the adapter, whose destructor still unhooks from it.
TSynLexerAdapter::TSynLexerAdapter(TSynCustomHighlighter& scanner, QObject* parent)
    : QsciLexerCustom(parent), scanner_(&scanner) {
  Init();
}

// The order matters: RefreshStyles needs the base font and the blanks' style, and the hook comes
// last so that it reports only later changes.
void TSynLexerAdapter::Init() {
  // Kept as a member because language() hands out a pointer into it.
  language_ = scanner_->GetLanguageName();
  base_ = EditorFont();
  setDefaultFont(base_);
  for (int i = 0; i < scanner_->AttrCount(); ++i)
    if (scanner_->Attribute(i) == scanner_->GetDefaultAttribute(4)) spaceStyle_ = i;
  RefreshStyles();
  hook_ = scanner_->HookAttrChangeEvent([this] {
    // Changes made in bulk by TakeAttributes are held back here and applied once at its end.
    if (!quiet_) RefreshStyles();
  });
}

TSynLexerAdapter::~TSynLexerAdapter() { scanner_->UnhookAttrChangeEvent(hook_); }

const char* TSynLexerAdapter::language() const { return language_.c_str(); }

QString TSynLexerAdapter::description(int style) const {
  // An empty description is how QScintilla recognises a style number that is not in use.
  if (style < 0 || style >= scanner_->AttrCount()) return {};
  return QString::fromStdString(scanner_->Attribute(style)->Name());
}

const char* TSynLexerAdapter::wordCharacters() const {
  return "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

QFont TSynLexerAdapter::EditorFont() {
  QFont f("Courier New", 10);
  // QFontInfo tells which font was really found; a missing family is silently replaced, possibly
  // by one that is not fixed pitch.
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

// Starts from the base font, so the attribute's bits change only bold, italic, underline and
// strike-out, never family or size.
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

// Copies the scanner's current attributes into the lexer's styles and recolours the attached
// editor. It must run after a change of attributes or base font, because QScintilla keeps its own
// copy of the styles.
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
    // The caret contrasts with the paper: a navy paper (0, 0, 128) has lightness 64, below 128,
    // and gets a white caret.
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
  // Without this flag each change reported during the copy would restyle the whole text.
  quiet_ = true;
  CopyAttributes(from, *scanner_);
  quiet_ = false;
  RefreshStyles();
}

// Compares addresses, not names. A null or foreign attribute falls back to the style of blanks.
int TSynLexerAdapter::StyleOf(const TSynHighlighterAttributes* a) const {
  for (int i = 0; a && i < scanner_->AttrCount(); ++i)
    if (scanner_->Attribute(i) == a) return i;
  return spaceStyle_;
}

// Reads the style already stored in the editor, so the answer is as fresh as the last styling;
// without an editor, or for a style that is no attribute, it is null.
TSynHighlighterAttributes* TSynLexerAdapter::AttributeAt(int position) const {
  QsciScintilla* e = editor();
  if (!e) return nullptr;
  const int style = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, position));
  return style >= 0 && style < scanner_->AttrCount() ? scanner_->Attribute(style) : nullptr;
}

// Scintilla asks for a byte range, but the scanner needs whole lines, so work starts at the
// beginning of the line that holds `start`. It runs at least through the line of `end`, and
// further while the scanner's state at a line end differs from the stored one.
void TSynLexerAdapter::styleText(int start, int end) {
  QsciScintilla* e = editor();
  if (!e) return;
  const int lineCount = e->lines();
  int line = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start));
  const int endLine = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end));
  // The previous line's state says how the scanner stood at its end, for example inside a comment
  // that spans lines. The first line has no predecessor and starts from the reset state.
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
    // Includes the line break, unlike textEnd; the last line has none and ends with the document.
    const long lineEnd = line + 1 < lineCount
                             ? e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line + 1)
                             : e->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    // One byte more than the text, for the terminating zero that SCI_GETTEXTRANGE writes.
    buffer.assign(static_cast<std::size_t>(textEnd - lineStart) + 1, '\0');
    e->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, lineStart, textEnd, buffer.data());
    // The scanner counts lines from 1, Scintilla from 0.
    scanner_->SetLine(std::string(buffer.data(), static_cast<std::size_t>(textEnd - lineStart)), line + 1);
    startStyling(lineStart);
    long styled = 0;
    for (; !scanner_->GetEol(); scanner_->Next()) {
      const long pos = scanner_->GetTokenPos();
      const long len = static_cast<long>(scanner_->GetToken().size());
      // Styling only moves forward, so a gap or an empty token would shift later colours or loop
      // forever; the rest of the line then becomes blanks.
      if (pos != styled || len <= 0) break;  // the scanners tile their text
      setStyling(static_cast<int>(len), StyleOf(scanner_->GetTokenAttribute()));
      styled += len;
    }
    // Covers the line break and an unscanned rest. For "ab" with a two-byte break, 2 bytes are
    // styled by tokens and the other 2 here.
    if (lineEnd > lineStart + styled) setStyling(static_cast<int>(lineEnd - lineStart - styled), spaceStyle_);
    const int state = scanner_->GetRange();
    // Read before it is overwritten, since the comparison below needs the earlier state.
    const int old = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line));
    e->SendScintilla(QsciScintilla::SCI_SETLINESTATE, line, state);
    // Past the requested end, go on only while the state carried into the next line changed.
    if (line >= endLine && state == old) break;
  }
}

namespace {

// The editor command that stands for an editor platform command name.
const std::map<std::string, QsciCommand::Command>& CommandsByName() {
  // Names that are absent here cannot be bound by ApplyKeyMap, and Scintilla commands that are
  // absent keep their default keys. The line start commands use VCHome, which stops at the first
  // non-blank character before column 0.
  static const std::map<std::string, QsciCommand::Command> map = {
      {"ecUp", QsciCommand::LineUp},
      {"ecSelUp", QsciCommand::LineUpExtend},
      {"ecScrollUp", QsciCommand::LineScrollUp},
      {"ecDown", QsciCommand::LineDown},
      {"ecSelDown", QsciCommand::LineDownExtend},
      {"ecScrollDown", QsciCommand::LineScrollDown},
      {"ecLeft", QsciCommand::CharLeft},
      {"ecSelLeft", QsciCommand::CharLeftExtend},
      {"ecWordLeft", QsciCommand::WordLeft},
      {"ecSelWordLeft", QsciCommand::WordLeftExtend},
      {"ecRight", QsciCommand::CharRight},
      {"ecSelRight", QsciCommand::CharRightExtend},
      {"ecWordRight", QsciCommand::WordRight},
      {"ecSelWordRight", QsciCommand::WordRightExtend},
      {"ecPageUp", QsciCommand::PageUp},
      {"ecSelPageUp", QsciCommand::PageUpExtend},
      {"ecPageDown", QsciCommand::PageDown},
      {"ecSelPageDown", QsciCommand::PageDownExtend},
      {"ecLineStart", QsciCommand::VCHome},
      {"ecSelLineStart", QsciCommand::VCHomeExtend},
      {"ecLineEnd", QsciCommand::LineEnd},
      {"ecSelLineEnd", QsciCommand::LineEndExtend},
      {"ecEditorTop", QsciCommand::DocumentStart},
      {"ecSelEditorTop", QsciCommand::DocumentStartExtend},
      {"ecEditorBottom", QsciCommand::DocumentEnd},
      {"ecSelEditorBottom", QsciCommand::DocumentEndExtend},
      {"ecToggleMode", QsciCommand::EditToggleOvertype},
      {"ecCopy", QsciCommand::SelectionCopy},
      {"ecCut", QsciCommand::SelectionCut},
      {"ecPaste", QsciCommand::Paste},
      {"ecDeleteChar", QsciCommand::Delete},
      {"ecDeleteLastChar", QsciCommand::DeleteBack},
      {"ecDeleteWord", QsciCommand::DeleteWordRight},
      {"ecDeleteLastWord", QsciCommand::DeleteWordLeft},
      {"ecDeleteLine", QsciCommand::LineDelete},
      {"ecUndo", QsciCommand::Undo},
      {"ecRedo", QsciCommand::Redo},
      {"ecLineBreak", QsciCommand::Newline},
      {"ecSelectAll", QsciCommand::SelectAll},
      {"ecTab", QsciCommand::Tab},
      {"ecShiftTab", QsciCommand::Backtab},
  };
  return map;
}

// A shortcut text as the key code of an editor command (the main Enter key for "Enter").
int EditorKeyCode(const std::string& text) {
  const QKeySequence seq(QString::fromStdString(text));
  if (seq.isEmpty()) return 0;
  // Only the first chord of a sequence counts, as an editor command takes single keys.
  const QKeyCombination k = seq[0];
  // Qt reads "Enter" as the key of the numeric pad; the main key is Key_Return.
  const Qt::Key key = k.key() == Qt::Key_Enter ? Qt::Key_Return : k.key();
  return QKeyCombination(k.keyboardModifiers(), key).toCombined();
}

// What the editor platform's editors do beyond Scintilla's own settings: the caret shape of
// insert and overwrite mode, Tab and Enter left to the window when the editor does not want
// them, and the selection mode of the mouse (columns, or whole lines).
class TEditorBehaviour : public QObject {
public:
  explicit TEditorBehaviour(QsciScintilla& ed) : QObject(&ed), ed_(ed), viewport_(ed.viewport()) {
    // The name by which ApplyEditorSettings finds the object again.
    setObjectName("EditorBehaviour");
    // Both are needed: key presses reach the editor itself, mouse events its viewport.
    ed.installEventFilter(this);
    viewport_->installEventFilter(this);
  }
  // A copy that ApplyEditorSettings replaces with each call; the event handlers read it at the
  // time of the event.
  TEditorSettings Settings;

  // Asks the editor for its mode instead of trusting the settings, because the Insert key can
  // change it later.
  void ApplyCaret() {
    const bool overwrite = ed_.SendScintilla(QsciScintillaBase::SCI_GETOVERTYPE) != 0;
    // Scintilla draws a line or a block; a line in overwrite mode lies along the bottom.
    const int shape = overwrite ? Settings.OverwriteCaret : Settings.InsertCaret;
    const bool block = shape == ctBlock;
    ed_.SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE,
                      block ? QsciScintillaBase::CARETSTYLE_BLOCK : QsciScintillaBase::CARETSTYLE_LINE);
    ed_.SendScintilla(QsciScintillaBase::SCI_SETCARETWIDTH, shape == ctHalfBlock ? 3 : shape == ctHorizontalLine ? 2 : 1);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    try {
      if (watched == &ed_ && event->type() == QEvent::KeyPress) return Key(static_cast<QKeyEvent*>(event));
      // Compared by the address taken at the start: the viewport also reports events while the
      // editor is half destroyed, when the editor can no longer be asked for it.
      if (watched == viewport_) return Mouse(event);
    } catch (...) {
    }
    return false;
  }

private:
  bool Key(QKeyEvent* key) {
    // Tab with Ctrl or Alt is left alone, so it can still serve as a shortcut.
    const bool plainTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plainTab && !Settings.WantTabs) {
      // Tab moves the focus on, as in any other field of the window.
      const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      // The focus chain is a ring, so the walk ends on returning to the editor. The editor's own
      // children are passed over, or the focus would not leave it.
      for (QWidget* w = back ? ed_.previousInFocusChain() : ed_.nextInFocusChain(); w && w != &ed_;
           w = back ? w->previousInFocusChain() : w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !ed_.isAncestorOf(w)) {
          w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
          break;
        }
      // The key is used up even when no other widget can take the focus, so no tab gets into the
      // text.
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !Settings.WantReturns) {
      // No line break: the window has the key (a dialog's default button).
      if (QWidget* window = ed_.window(); window && window != &ed_) {
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
        QApplication::sendEvent(window, &copy);
      }
      return true;
    }
    if (key->key() == Qt::Key_Insert) {
      QPointer<TEditorBehaviour> self(this);
      // The filter runs before the editor sees the key. The zero timer waits until the mode has
      // been toggled, so ApplyCaret reads the new one.
      QTimer::singleShot(0, this, [self] {
        if (self) self->ApplyCaret();
      });
    }
    return false;
  }

  bool Mouse(QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
    auto* m = static_cast<QMouseEvent*>(event);
    // The event sent below passes through this filter again; its Alt modifier makes it fail this
    // test, which prevents endless recursion. Both button values are checked because buttons() no
    // longer holds the left button on its release, while a move has it only there.
    if (Settings.SelectionMode == 1 && !(m->modifiers() & Qt::AltModifier) &&
        ((m->buttons() | m->button()) & Qt::LeftButton)) {
      // Columns: a drag selects a rectangle, as Alt and a drag does.
      QMouseEvent alt(t, m->position(), m->scenePosition(), m->globalPosition(), m->button(), m->buttons(),
                      m->modifiers() | Qt::AltModifier);
      QApplication::sendEvent(ed_.viewport(), &alt);
      return true;
    }
    if (Settings.SelectionMode == 2 && t == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
      // Lines: the selection grows to whole lines once the mouse lets go.
      QPointer<QsciScintilla> ed(&ed_);
      // Delayed until the editor has handled the release and the selection is final.
      QTimer::singleShot(0, this, [ed] {
        if (!ed || !ed->hasSelectedText()) return;
        int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
        ed->getSelection(&l1, &i1, &l2, &i2);
        if (i2 == 0 && l2 > l1) --l2;
        // The last line has no next line to end at, so the selection stops at its length.
        ed->setSelection(l1, 0, l2 + 1 < ed->lines() ? l2 + 1 : l2, l2 + 1 < ed->lines() ? 0 : ed->lineLength(l2));
      });
    }
    return false;
  }

  QsciScintilla& ed_;
  QWidget* const viewport_;
};

void ApplyKeyMap(QsciScintilla& ed, const std::vector<TEditorKeystroke>& keys) {
  QsciCommandSet* set = ed.standardCommands();
  if (!set) return;
  // Old keys are removed before new ones are set. Otherwise defaults would survive beside the
  // user's keys, and a second call would find both places of a command taken.
  for (const auto& [name, command] : CommandsByName())
    if (QsciCommand* c = set->find(command)) {
      c->setKey(0);
      c->setAlternateKey(0);
    }
  for (const TEditorKeystroke& k : keys) {
    const auto it = CommandsByName().find(k.Command);
    const int code = EditorKeyCode(k.Keys);
    // Unknown command names and keys Scintilla cannot bind are skipped without a message; the
    // other entries still apply.
    if (it == CommandsByName().end() || !QsciCommand::validKey(code)) continue;
    QsciCommand* c = set->find(it->second);
    if (!c) continue;
    // An editor command holds two keys; a third key of one command is not bound.
    if (c->key() == 0)
      c->setKey(code);
    else if (c->alternateKey() == 0)
      c->setAlternateKey(code);
  }
}

}  // namespace

// Can be called again on the same editor, for instance after an options change: the settings are
// overwritten and the event filter is reused.
void ApplyEditorSettings(QsciScintilla& ed, const TEditorSettings& s) {
  QFont font(QString::fromStdString(s.FontName), s.FontSize);
  font.setStyleHint(QFont::Monospace);
  ed.setFont(font);
  // The adapter has to rebuild its per-style fonts from the new base, to keep bold and italic;
  // another lexer only gets a new default font.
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
  // The count serves only as a switch: any positive value turns undo on, and zero or less turns it
  // off.
  ed.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, s.MaxUndo > 0 ? 1 : 0);
  ed.setWrapMode(s.WordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  // An odd spacing puts the extra pixel below: 5 becomes 2 above and 3 below the text.
  ed.setExtraAscent(s.ExtraLineSpacing / 2);
  ed.setExtraDescent(s.ExtraLineSpacing - s.ExtraLineSpacing / 2);
  ed.setWhitespaceVisibility(s.Options & eoShowSpecialChars ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
  // Only hides the margin; making it visible again needs a width set elsewhere.
  if (!s.GutterVisible) ed.setMarginWidth(0, 0);
  // Scroll width in columns of the font's average character.
  const long charWidth = std::max<long>(1, ed.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, "W"));
  // With tracking on, Scintilla would widen the range to fit the longest line drawn and override
  // the fixed width.
  ed.SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 0L);
  ed.SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, static_cast<unsigned long>(charWidth * std::max(1, s.MaxScrollWidth)));
  ApplyKeyMap(ed, s.Keystrokes);
  auto* behaviour = ed.findChild<TEditorBehaviour*>("EditorBehaviour", Qt::FindDirectChildrenOnly);
  // One filter per editor: a second would handle the same keys and mouse events again.
  if (!behaviour) behaviour = new TEditorBehaviour(ed);
  behaviour->Settings = s;
  // Must follow the SCI_SETOVERTYPE call above, because the caret shape depends on the mode the
  // editor reports.
  behaviour->ApplyCaret();
}
