/*
 * Wraps a Scintilla editor as one page of the IDE, with file handling, debugger marks, search,
 * block editing, a code tree and a code assistant. An edit restarts Timer1; when it fires, the
 * text goes to a parser on a worker thread, or is scanned for labels at once if it is an assembly
 * file. The parse result then feeds the tree, the pair marks, completion, hints and jumps to
 * declarations. Marks are redrawn from line lists and never belong to the text. Lines and columns
 * given to callers count from 1, those of Scintilla from 0.
 */
#include "unCodeEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <Qsci/qsciscintilla.h>

#include "CodeAssist.h"
#include "FileBytes.h"
#include "CompletionPopup.h"
#include "OptionsStore.h"
#include "Prompter.h"
#include "SearchDialogs.h"
#include "SynHighlighterAvrAsm.h"
#include "SynHighlighterPas.h"
#include "SynLexerAdapter.h"
#include "IdeShell.h"

namespace {

// Markers: the five gutter images, then the three line colours.
enum Marker { mkDot = 0, mkArrow = 1, mkArrow2 = 2, mkCheck = 3, mkCross = 4, mkExecLine = 5, mkErrorLine = 6, mkBreakLine = 7 };
// Indicators: white text of a coloured line, and the pair marks.
constexpr int kIndLineText = 8;
constexpr int kIndPairBox = 9;
constexpr int kIndPairText = 10;
// These two are drawing styles handed to SCI_INDICSETSTYLE, not indicator numbers like the three
// constants above.
constexpr int INDIC_TEXTFORE = 17;
constexpr int INDIC_FULLBOX = 16;
constexpr int kGutterMargin = 0;
constexpr int kImageMargin = 1;

// Element data kept on a tree node: a copy, so no node points into a parse result.
enum TreeRole { RoleMarker = Qt::UserRole, RoleLine, RoleColumn, RoleKind, RoleHasElement };

// The index is the marker number, so the cases must stay in step with the first five values of
// Marker. Both arrow markers share one drawing, and an index outside 0 to 4 gives a fully
// transparent image.
QPixmap DebuggerImage(int index) {
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 0:  // executable line: a small blue dot
      p.setBrush(QColor(0, 0, 255));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(4.5, 4.5, 5, 5));
      break;
    case 1:
    case 2: {  // execution point: a green arrow pointing right
      QPainterPath path;
      path.moveTo(1, 4);
      path.lineTo(7, 4);
      path.lineTo(7, 1);
      path.lineTo(13, 7);
      path.lineTo(7, 13);
      path.lineTo(7, 10);
      path.lineTo(1, 10);
      path.closeSubpath();
      p.setBrush(QColor(0, 160, 0));
      p.setPen(QPen(QColor(0, 90, 0), 1));
      p.drawPath(path);
      break;
    }
    case 3:
    case 4: {  // breakpoint: a red square with a white check mark or cross
      p.setBrush(QColor(220, 0, 0));
      p.setPen(QPen(QColor(128, 0, 0), 1));
      p.drawRect(QRectF(1.5, 1.5, 11, 11));
      p.setPen(QPen(Qt::white, 2));
      if (index == 3) {
        p.drawLine(QPointF(4, 7), QPointF(6, 10));
        p.drawLine(QPointF(6, 10), QPointF(10, 4));
      } else {
        p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
      }
      break;
    }
  }
  return pm;
}

// QScintilla's own bindings that would take the IDE's shortcuts.
constexpr int kCtrl = 2;  // SCMOD_CTRL
// Letters stand for themselves here, while the keypad keys have Scintilla's own codes above the
// character range. The constructor pairs each entry with Ctrl.
const int kClearedKeys[] = {'D', 'L', 'T', 'U', 'Y', 310 /* keypad + */, 311 /* keypad - */, 312 /* keypad / */};

// The order of the replacements matters: "\r\n" is folded first, or its "\r" would turn into a
// line of its own. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc". The number of lines stays
// that of the editor, so line numbers found in the result fit the text on screen.
std::string JoinCrLf(const QString& text) {
  QString t = text;
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  t.replace("\n", "\r\n");
  return t.toUtf8().toStdString();
}

// The lowest byte is red and the third is blue, the reverse of the HTML order: 0x800000 gives red
// 0, green 0, blue 128 and so "#000080".
QString HtmlColour(std::int32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF).name();
}

}  // namespace

TfrmCodeEditor::TfrmCodeEditor(QWidget* parent, IIdeShell* shell) : QWidget(parent), shell_(shell) {
  setObjectName("frmCodeEditor");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  SynEdit1 = new QsciScintilla(this);
  SynEdit1->setObjectName("SynEdit1");
  layout->addWidget(SynEdit1);
  // Whoever gives the page the keyboard (the main window after opening a file, a message's
  // double-click, Goto Line, a tab switch) gives it to the text.
  setFocusProxy(SynEdit1);
  // With UTF-8 on, positions passed through SendScintilla count bytes, while getCursorPosition and
  // setCursorPosition count characters. The two agree within a line only as long as the text
  // before the position is ASCII.
  SynEdit1->setUtf8(true);
  SynEdit1->setEolMode(QsciScintilla::EolUnix);
  SynEdit1->setTabWidth(2);
  SynEdit1->setAutoIndent(true);
  // The horizontal scroll bar follows the longest line shown.
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1L);
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1L);
  SynEdit1->setFont(TSynLexerAdapter::EditorFont());
  lexer_ = new TSynLexerAdapter(std::make_unique<TSynPasSyn>(), this);
  SynEdit1->setLexer(lexer_);
  // The low 16 bits carry the key and the high 16 bits the modifier, so Ctrl+D is 68 + (2 << 16) =
  // 131140. Without this the editor would still act on such a key whenever no window command takes
  // it.
  for (int key : kClearedKeys) SynEdit1->SendScintilla(QsciScintilla::SCI_CLEARCMDKEY, key + (kCtrl << 16));

  // Gutter: numbers and bullets, then the debugger's images.
  QFont gutterFont = TSynLexerAdapter::EditorFont();
  gutterFont.setPointSize(8);
  SynEdit1->setMarginsFont(gutterFont);
  SynEdit1->setMarginType(kGutterMargin, QsciScintilla::TextMarginRightJustified);
  SynEdit1->setMarginMarkerMask(kGutterMargin, 0);
  SynEdit1->setMarginType(kImageMargin, QsciScintilla::SymbolMargin);
  // Mask 0x1F lets markers 0 to 4 into this margin. The three colour markers 5 to 7 are in no
  // margin's mask, and Scintilla paints such markers as the background of the whole line, which is
  // what they are for.
  SynEdit1->setMarginMarkerMask(kImageMargin, 0x1F);
  ShowGutter(true);
  SynEdit1->setMarginSensitivity(kGutterMargin, true);
  SynEdit1->setMarginSensitivity(kImageMargin, true);
  for (int i = 0; i < 5; ++i) SynEdit1->markerDefine(DebuggerImage(i), i);
  const std::pair<int, QColor> lineColours[] = {
      {mkExecLine, QColor(0, 0, 255)}, {mkErrorLine, QColor(128, 0, 0)}, {mkBreakLine, QColor(255, 0, 0)}};
  for (const auto& [m, c] : lineColours) {
    SynEdit1->markerDefine(QsciScintilla::Background, m);
    SynEdit1->setMarkerBackgroundColor(c, m);
  }
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndLineText, INDIC_TEXTFORE);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndLineText, 0xFFFFFF);
  // A pair mark is made of two indicators over the same range: an opaque box and white text. The
  // box has to be drawn under the text, since with alpha 255 it would otherwise hide the word it
  // marks.
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndPairBox, INDIC_FULLBOX);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, kIndPairBox, 255);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETOUTLINEALPHA, kIndPairBox, 255);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETUNDER, kIndPairBox, 1);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndPairText, INDIC_TEXTFORE);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndPairText, 0xFFFFFF);

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  // The destructor goes by tree_, not TreeView1, because by then the tree may have been given
  // another parent or be gone.
  tree_ = TreeView1;
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->hide();
  TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction("Copy to clipboard", TreeView1);
  copy->setObjectName("Copytoclipboard1");
  TreeView1->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(CodeTreeText()); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { GotoTreeElement(); });

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Single shot and restarted at each edit, so the parse begins only after 700 ms without typing
  // and not once per key.
  Timer1->setSingleShot(true);
  Timer1->setInterval(700);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  connect(SynEdit1, &QsciScintilla::textChanged, this, [this] { TextChanged(); });
  connect(SynEdit1, &QsciScintilla::modificationChanged, this, [this](bool) {
    if (OnStateChanged) OnStateChanged();
  });
  connect(SynEdit1, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
    UpdateGutter();
    UpdatePairMarks();
    if (OnStateChanged) OnStateChanged();
  });
  // A selection that collapses where the caret stands moves no caret: Cut and Copy follow it.
  connect(SynEdit1, &QsciScintilla::selectionChanged, this, [this] {
    if (OnStateChanged) OnStateChanged();
  });
  // UpdateGutter writes margin texts just for the lines on screen, so scrolling needs a new pass
  // even when neither the text nor the caret changed.
  connect(SynEdit1, &QsciScintilla::SCN_UPDATEUI, this, [this](int) { UpdateGutter(); });
  connect(SynEdit1, &QsciScintilla::marginClicked, this, [this](int, int line, Qt::KeyboardModifiers) {
    // The caret moves to the clicked line first, so the main window's toggle finds it.
    SynEdit1->setCursorPosition(line, 0);
    if (OnGutterClick) OnGutterClick(line + 1);
    // The handler may have changed the breakpoint list, so the marks are drawn again once it has
    // returned.
    RefreshMarks();
  });
  // The main window's context menu replaces the editor component's stock one.
  SynEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SynEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The scroll area reports the position in its viewport's coordinates.
    const QPoint global = SynEdit1->viewport()->mapToGlobal(pos);
    if (OnContextMenu) {
      OnContextMenu(global);
      return;
    }
    QMenu* stock = SynEdit1->createStandardContextMenu();
    if (!stock) return;
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    stock->setAttribute(Qt::WA_DeleteOnClose);
    stock->popup(global);
  });
  // Two filters are needed because key events arrive at the editor itself and mouse events at its
  // viewport. Mouse tracking makes moves arrive without a pressed button, which the hover hint
  // depends on.
  SynEdit1->installEventFilter(this);
  SynEdit1->viewport()->installEventFilter(this);
  SynEdit1->viewport()->setMouseTracking(true);
  UpdateGutter();
}

TfrmCodeEditor::~TfrmCodeEditor() {
  // A parse still running keeps its own parser; its result is dropped with the watcher.
  if (watcher_) watcher_->disconnect(this);
  // The code tree may be shown in the code explorer; it goes with its page.
  if (tree_ && tree_->parent() != this) delete tree_.data();
}

// ---- files -------------------------------------------------------------------------------

qint64 TfrmCodeEditor::FileDateStamp(const QString& path) {
  // A missing file gives 0, otherwise the result is the time of the last change in milliseconds.
  // CheckFileDate only compares stamps for being different, so a file replaced by an older copy is
  // noticed too.
  const QFileInfo info(path);
  if (!info.exists()) return 0;
  return info.lastModified().toMSecsSinceEpoch();
}

// Tries UTF-8 first and falls back to Latin-1 when the bytes are not valid UTF-8. The choice stays
// in latin1_, and EncodeText uses it to write the file back in the encoding it came in. Besides
// returning the text this sets the editor's line end mode, so it has to run for each load and
// reload.
QString TfrmCodeEditor::DecodeFile(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  latin1_ = utf8.hasError();
  if (latin1_) text = QString::fromLatin1(bytes);
  // New lines take the file's line ends.
  const int lf = bytes.indexOf('\n');
  const int cr = bytes.indexOf('\r');
  // The first line end found decides for the whole file. In "a\r\nb" cr is 1 and lf is 2, which
  // means Windows; in "a\rb\n" the lone "\r" at 1 comes before the "\n" at 3, which means Mac. A
  // file without any line end gets the Unix mode.
  if (cr >= 0 && cr + 1 == lf) SynEdit1->setEolMode(QsciScintilla::EolWindows);
  else if (cr >= 0 && (lf < 0 || cr < lf)) SynEdit1->setEolMode(QsciScintilla::EolMac);
  else SynEdit1->setEolMode(QsciScintilla::EolUnix);
  return text;
}

QByteArray TfrmCodeEditor::EncodeText() const {
  return latin1_ ? SynEdit1->text().toLatin1() : SynEdit1->text().toUtf8();
}

bool TfrmCodeEditor::LoadFile(const QString& path) {
  // A path that does not exist yet counts as success and leaves the page as it is. False is
  // returned only when an existing file could not be read, with the reason in error_.
  if (!QFileInfo::exists(path)) return true;
  QByteArray bytes;
  if (!platform::ReadEditableFile(path, bytes, error_)) return false;
  // While loading_ is set, TextChanged returns at once, so filling the page is not treated as an
  // edit. That is also why the parse timer is started by hand further down.
  loading_ = true;
  const bool readOnly = SynEdit1->isReadOnly();
  // The editor refuses changes while it is read-only, even those made by code, so the state is
  // lifted for the load and put back afterwards.
  SynEdit1->setReadOnly(false);
  SynEdit1->setText(DecodeFile(bytes));
  SynEdit1->setReadOnly(readOnly);
  // Without this, Undo could take the page back to the empty text it had before the load.
  SynEdit1->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
  SynEdit1->setModified(false);
  forcedModified_ = false;
  loading_ = false;
  FileDate = FileDateStamp(path);
  Timer1->stop();
  Timer1->start();
  return true;
}

// An empty path saves under the page's present name; any other path becomes the page's name, but
// only after the write has succeeded. The modified state is cleared last, and then the callback
// tells the window.
bool TfrmCodeEditor::SaveFile(const QString& path) {
  const QString target = path.isEmpty() ? fileName_ : path;
  if (target.isEmpty()) {
    error_ = "No file name.";
    return false;
  }
  // Written beside the target and renamed over it: a failed save leaves the old file, the
  // name, the modified state and the date as they were.
  // The file the user opened is written through a link, as editors do.
  if (!platform::ReplaceFileBytes(target, EncodeText(), error_, platform::LinkHandling::WriteThrough)) return false;
  if (!SynEdit1->isReadOnly()) FileDate = FileDateStamp(target);
  SetFileName(target);
  SynEdit1->setModified(false);
  forcedModified_ = false;
  if (OnStateChanged) OnStateChanged();
  return true;
}

void TfrmCodeEditor::SetFileName(const QString& path) {
  fileName_ = path;
  shortName_ = QFileInfo(path).fileName();
}

// This runs without loading_, so TextChanged takes its normal course and the template is parsed
// after the usual delay.
void TfrmCodeEditor::NewText(bool isUnit) { SynEdit1->setText(isUnit ? UnitTemplate() : ProgramTemplate()); }

QString TfrmCodeEditor::Text() const { return SynEdit1->text(); }
void TfrmCodeEditor::SetText(const QString& text) { SynEdit1->setText(text); }

// Compares the file's stamp on disk with the one remembered in FileDate and, if they differ,
// reloads or asks. ReloadMode 2 ignores the change, 1 reloads without a question as long as the
// page has no unsaved edits, and any other value asks.
void TfrmCodeEditor::CheckFileDate() {
  // The check also runs when the file changes on disk or the window comes back to the front:
  // while its question is open it must not ask again.
  if (checkingDate_) return;
  checkingDate_ = true;
  // The destructor clears the flag on each way out, including the early returns and an exception;
  // a flag left set would switch the check off for good.
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{checkingDate_};
  try {
    if (fileName_.isEmpty() || !QFileInfo::exists(fileName_)) return;
    const qint64 stamp = FileDateStamp(fileName_);
    if (stamp == FileDate || ReloadMode == 2) return;
    // Unsaved edits are never dropped without asking.
    bool reload = ReloadMode == 1 && !Modified();
    if (!reload) {
      reload = Prompter().Message(PromptKind::Confirmation, ApplicationCaption(),
                                  QString("\"%1\" date/time has changed.\r\n\r\nDo you want to reload the file?")
                                      .arg(shortName_),
                                  {PromptButton::Yes, PromptButton::No}) == PromptButton::Yes;
    }
    // Declining also takes over the new stamp, so one change on disk leads to one question and the
    // next change asks again.
    if (reload) Reload(stamp);
    else FileDate = stamp;
  } catch (...) {
  }
}

// Reloads the file as one undo step, keeping the first visible line.
void TfrmCodeEditor::Reload(qint64 stamp) {
  QByteArray bytes;
  QString error;
  if (!platform::ReadEditableFile(fileName_, bytes, error)) {
    // The text shown stays as it is, and so does the file.
    Prompter().Error(error);
    FileDate = stamp;
    return;
  }
  const QString text = DecodeFile(bytes);
  const int first = SynEdit1->firstVisibleLine();
  const bool readOnly = SynEdit1->isReadOnly();
  // The whole text is replaced between beginUndoAction and endUndoAction rather than by setText,
  // so a single Undo brings back what the page showed before. As in LoadFile, read-only is lifted
  // around it.
  SynEdit1->setReadOnly(false);
  SynEdit1->beginUndoAction();
  SynEdit1->selectAll();
  SynEdit1->replaceSelectedText(text);
  SynEdit1->endUndoAction();
  SynEdit1->setReadOnly(readOnly);
  SynEdit1->setModified(false);
  forcedModified_ = false;
  FileDate = stamp;
  // Replacing the text moves the view, so the line that was on top is restored after the last
  // change to the text.
  SynEdit1->setFirstVisibleLine(first);
  Timer1->stop();
  Timer1->start();
}

// ---- state -------------------------------------------------------------------------------

bool TfrmCodeEditor::Modified() const { return forcedModified_ || SynEdit1->isModified(); }

// The editor lets its modified state be cleared but ignores a request to set it. forcedModified_
// carries that case, and Modified reports true when either of the two is set. Clearing therefore
// has to reset both.
void TfrmCodeEditor::SetModified(bool modified) {
  forcedModified_ = modified;
  if (!modified) SynEdit1->setModified(false);
  if (OnStateChanged) OnStateChanged();
}

bool TfrmCodeEditor::ReadOnly() const { return SynEdit1->isReadOnly(); }
void TfrmCodeEditor::SetReadOnly(bool readOnly) { SynEdit1->setReadOnly(readOnly); }
bool TfrmCodeEditor::InsertMode() const { return !SynEdit1->overwriteMode(); }

void TfrmCodeEditor::UseAssemblyHighlighter() {
  assembly_ = true;
  // The new lexer is installed before the old one is deleted, so the editor never holds a pointer
  // to a dead lexer. The new one starts with its own attributes, hence the call to ApplyOptions at
  // the end.
  auto* old = lexer_;
  lexer_ = new TSynLexerAdapter(std::make_unique<TSynAvrAsmSyn>(), this);
  SynEdit1->setLexer(lexer_);
  delete old;
  ApplyOptions();
}

void TfrmCodeEditor::TakeOptions(const TEditorSettings& settings, const TSchemeHighlighters& scheme) {
  settings_ = settings;
  // Only the address is kept, and ApplyOptions reads through it again on later calls, so the
  // scheme must outlive its use by this page.
  scheme_ = &scheme;
  ApplyOptions();
}

void TfrmCodeEditor::ApplyOptions() {
  // Until TakeOptions has been called there is no scheme and nothing is applied, so an early
  // UseAssemblyHighlighter is harmless: the options arrive later.
  if (!scheme_) return;
  if (const TSynCustomHighlighter* like = scheme_->Like(lexer_->Scanner())) lexer_->TakeAttributes(*like);
  ApplyEditorSettings(*SynEdit1, settings_);
  ShowGutter(settings_.GutterVisible);
  UpdateGutter();
}

void TfrmCodeEditor::ShowGutter(bool visible) {
  // The width is given as a sample text, which leaves room for six digits in the margin's font,
  // whatever its size.
  if (visible) SynEdit1->setMarginWidth(kGutterMargin, "000000");
  else SynEdit1->setMarginWidth(kGutterMargin, 0);
  SynEdit1->setMarginWidth(kImageMargin, visible ? 18 : 0);
}

int TfrmCodeEditor::CaretLine() const {
  int l = 0, c = 0;
  SynEdit1->getCursorPosition(&l, &c);
  return l + 1;
}

int TfrmCodeEditor::CaretColumn() const {
  int l = 0, c = 0;
  SynEdit1->getCursorPosition(&l, &c);
  return c + 1;
}

// Turns a line and column counted from 1 into a byte position. Values below 1 count as 1, and a
// column past the end stops at the line's end: for a line from 100 to 104, column 3 gives 102 and
// column 50 gives 104.
long TfrmCodeEditor::PositionOf(int line, int column) const {
  const long lineStart = SynEdit1->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, std::max(0, line - 1));
  const long lineEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, std::max(0, line - 1));
  return std::min(lineEnd, lineStart + std::max(0, column - 1));
}

void TfrmCodeEditor::GotoLineColumn(int line, int column) {
  line = std::clamp(line, 1, std::max(1, SynEdit1->lines()));
  const long pos = PositionOf(line, column);
  SynEdit1->SendScintilla(QsciScintilla::SCI_GOTOPOS, pos);
  const int visible = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
  SynEdit1->setFirstVisibleLine(std::max(0, line - 1 - visible / 2));
}

QString TfrmCodeEditor::WordAtCursor() const {
  int l = 0, c = 0;
  SynEdit1->getCursorPosition(&l, &c);
  return SynEdit1->wordAtLineIndex(l, c);
}

QString TfrmCodeEditor::SelectedText() const { return SynEdit1->selectedText(); }
bool TfrmCodeEditor::HasSelection() const { return SynEdit1->hasSelectedText(); }

void TfrmCodeEditor::SetErrorLine(int line) {
  errorLine_ = line;
  RefreshMarks();
}

bool TfrmCodeEditor::CanUndo() const { return SynEdit1->isUndoAvailable(); }
bool TfrmCodeEditor::CanRedo() const { return SynEdit1->isRedoAvailable(); }
bool TfrmCodeEditor::CanPaste() const {
  return !SynEdit1->isReadOnly() && SynEdit1->SendScintilla(QsciScintilla::SCI_CANPASTE);
}
void TfrmCodeEditor::Undo() { SynEdit1->undo(); }
void TfrmCodeEditor::Redo() { SynEdit1->redo(); }
void TfrmCodeEditor::Cut() { SynEdit1->cut(); }
void TfrmCodeEditor::Copy() { SynEdit1->copy(); }
void TfrmCodeEditor::Paste() { SynEdit1->paste(); }
void TfrmCodeEditor::DeleteSelection() { SynEdit1->removeSelectedText(); }
void TfrmCodeEditor::SelectAll() { SynEdit1->selectAll(true); }

// ---- comments ----------------------------------------------------------------------------

void TfrmCodeEditor::CommentCode() {
  if (SynEdit1->isReadOnly()) return;
  SynEdit1->beginUndoAction();
  if (SynEdit1->hasSelectedText()) {
    const QString sel = SynEdit1->selectedText();
    // Without a "}" inside, the selection can be wrapped as a whole: "a := 1;" becomes "{a :=
    // 1;}". UncommentCode recognises exactly this form when the braces are part of the selection.
    if (!sel.contains('}')) {
      SynEdit1->replaceSelectedText("{" + sel + "}");
    } else {
      // A brace comment would end at the inner "}": each line gets "//" instead.
      int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
      SynEdit1->getSelection(&l1, &c1, &l2, &c2);
      if (c2 == 0 && l2 > l1) --l2;
      for (int l = l1; l <= l2; ++l) SynEdit1->insertAt("//", l, 0);
    }
  } else {
    int l = 0, c = 0;
    SynEdit1->getCursorPosition(&l, &c);
    SynEdit1->insertAt("//", l, 0);
  }
  SynEdit1->endUndoAction();
}

void TfrmCodeEditor::UncommentCode() {
  if (SynEdit1->isReadOnly()) return;
  SynEdit1->beginUndoAction();
  if (SynEdit1->hasSelectedText()) {
    const QString sel = SynEdit1->selectedText();
    // The size test matters for one character alone, which cannot be both an opening and a closing
    // brace with text between them.
    if (sel.startsWith('{') && sel.endsWith('}') && sel.size() >= 2) {
      SynEdit1->replaceSelectedText(sel.mid(1, sel.size() - 2));
    } else {
      // Lines commented one by one (a selection holding "}") lose their "//".
      int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
      SynEdit1->getSelection(&l1, &c1, &l2, &c2);
      if (c2 == 0 && l2 > l1) --l2;
      // All or nothing: if one line of the selection does not begin with "//" in its first column,
      // no line is changed. Otherwise a block that was only partly commented would lose some of
      // its marks.
      bool all = true;
      for (int l = l1; l <= l2 && all; ++l) all = SynEdit1->text(l).startsWith("//");
      if (all)
        for (int l = l1; l <= l2; ++l) {
          SynEdit1->setSelection(l, 0, l, 2);
          SynEdit1->removeSelectedText();
        }
    }
  } else {
    int l = 0, c = 0;
    SynEdit1->getCursorPosition(&l, &c);
    QString line = SynEdit1->text(l);
    QString eol;
    // text(l) returns the line with its line end, which must stay out of the comparison and of the
    // range replaced below, or the line would merge with the next one.
    while (line.endsWith('\n') || line.endsWith('\r')) {
      eol.prepend(line.back());
      line.chop(1);
    }
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith("//")) {
      // The blanks before "//" go, those after it stay.
      const QString after = trimmed.mid(2);
      if (after != line) {  // only a real change marks the page modified
        SynEdit1->setSelection(l, 0, l, static_cast<int>(line.size()));
        SynEdit1->replaceSelectedText(after);
      }
      SynEdit1->setCursorPosition(l, 0);
    }
  }
  SynEdit1->endUndoAction();
}

// ---- gutter and marks --------------------------------------------------------------------

QString TfrmCodeEditor::GutterText(int line) const {
  if (line == CaretLine() || line % 5 == 0) return QString::number(line);
  return QString(QChar(0x2022));  // a bullet
}

// The result is a marker number, or -1 for no image. The execution line wins over everything else.
// A breakpoint on an executable line gets the check mark (3), one on a line without code the cross
// (4), and an executable line alone the dot (0).
int TfrmCodeEditor::GutterImage(int line) const {
  const bool e = FindExecutableMark(line) != nullptr;
  const bool b = FindBreakpointMark(line) != nullptr;
  if (line == ExecutionLine) return 1;
  if (e && b) return 3;
  if (e) return 0;
  if (b) return 4;
  return -1;
}

void TfrmCodeEditor::UpdateGutter() {
  const int first = SynEdit1->firstVisibleLine();
  const int visible = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
  // One line more than fit completely is included, since the last one on screen may be cut off.
  // The loop runs over visible lines, and each is translated to its line in the document, because
  // the two differ when lines are folded or wrapped.
  const int last = std::min(SynEdit1->lines(), first + visible + 1);
  for (int l = first; l < last; ++l) {
    const long docLine = SynEdit1->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE, l);
    SynEdit1->setMarginText(static_cast<int>(docLine), GutterText(static_cast<int>(docLine) + 1),
                            QsciScintilla::STYLE_LINENUMBER);
  }
}

void TfrmCodeEditor::RefreshMarks() {
  // marksDrawn_ remembers whether the last pass drew anything. This method runs on each edit, so a
  // page without marks leaves here at once, while a page whose last mark has just gone makes one
  // more pass to wipe it.
  const bool any = ExecutableLines.Count() > 0 || Breakpoints.Count() > 0 || ExecutionLine > 0 || errorLine_ > 0;
  if (!any && !marksDrawn_) return;  // nothing drawn, nothing to draw
  marksDrawn_ = any;
  for (int m = 0; m <= mkBreakLine; ++m) SynEdit1->markerDeleteAll(m);
  const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, kIndLineText);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, length);
  // Gathers each line that may need a mark. A line can be in more than one list and is then
  // handled twice with the same result; numbers outside the text, such as -1 for no error line,
  // are skipped in the loop.
  std::vector<int> lines;
  for (const TEditorLines* list : {&ExecutableLines, &Breakpoints})
    for (int i = 0; i < list->Count(); ++i) lines.push_back(static_cast<int>(list->Object(i)->Line));
  lines.push_back(ExecutionLine);
  lines.push_back(errorLine_);
  for (int line : lines) {
    if (line < 1 || line > SynEdit1->lines()) continue;
    const int image = GutterImage(line);
    if (image >= 0) SynEdit1->markerAdd(line - 1, image);
    // One colour per line, by rank: execution line, error line, breakpoint. A breakpoint on a line
    // without code takes the error colour, in step with the cross in the gutter.
    int colour = -1;
    if (line == ExecutionLine) colour = mkExecLine;
    else if (line == errorLine_) colour = mkErrorLine;
    else if (FindBreakpointMark(line)) colour = FindExecutableMark(line) ? mkBreakLine : mkErrorLine;
    if (colour < 0) continue;
    SynEdit1->markerAdd(line - 1, colour);
    // The line end itself is left out of the range. The white text keeps the line readable on the
    // dark background, whatever colours the lexer gives it.
    const long start = SynEdit1->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1);
    const long end = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line - 1);
    MarkRange(kIndLineText, start, end - start);
  }
}

void TfrmCodeEditor::MarkRange(int indicator, long start, long length) {
  // An empty line gives length 0 and has nothing to fill. The call also changes the current
  // indicator, so code that clears or fills must select its own first.
  if (length <= 0) return;
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, start, length);
}

void TfrmCodeEditor::SetBreakpointLines(const std::vector<int>& lines) {
  Breakpoints.Clear();
  for (int line : lines) Breakpoints.AddMark(line, 1);
  RefreshMarks();
}

void TfrmCodeEditor::SetExecutableLines(const std::vector<int>& lines) {
  ExecutableLines.Clear();
  for (int line : lines) ExecutableLines.AddMark(line, 0);
  RefreshMarks();
}

void TfrmCodeEditor::SetExecutionLine(int line) {
  // A line past the end of the text is refused and the old execution line stays. Zero or a
  // negative number is accepted and removes the mark without scrolling.
  if (line > SynEdit1->lines()) return;
  ExecutionLine = line;
  if (line > 0) {
    const int top = SynEdit1->firstVisibleLine() + 1;
    const int visible = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    if (line < top) SynEdit1->setFirstVisibleLine(std::max(1, line - 5) - 1);
    else if (top + visible - line <= 2) SynEdit1->setFirstVisibleLine(std::max(1, line - 3) - 1);
    SynEdit1->setCursorPosition(line - 1, 0);
  }
  RefreshMarks();
}

// ---- search ------------------------------------------------------------------------------

void TfrmCodeEditor::ShowSearchDialog(bool replace, const QString& text) {
  TSearchSettings& s = SearchSettings();
  s.Text = text;
  if (!SearchDialogs().Execute(replace, s, this)) return;
  // The dialog's choice of where to start holds for the first search only. After that
  // SearchFromCaret is true, so repeating the search moves on from the match instead of finding it
  // again.
  SearchFromCaret = s.FromCursor;
  if (!s.Text.isEmpty()) {
    DoSearchReplace(replace, s.Backwards);
    SearchFromCaret = true;
  }
}

// Uses the shared search settings for a single find or for replacing in the whole scope. An empty
// search text does nothing, and neither does a replace on a read-only page. When nothing is found
// it beeps and drops the selection at the end the search started from.
void TfrmCodeEditor::DoSearchReplace(bool replace, bool backwards) {
  const TSearchSettings& s = SearchSettings();
  if (s.Text.isEmpty()) return;
  if (replace && SynEdit1->isReadOnly()) return;
  const QByteArray what = s.Text.toUtf8();
  const QByteArray with = s.ReplaceText.toUtf8();
  int flags = 0;
  if (s.CaseSensitive) flags |= QsciScintilla::SCFIND_MATCHCASE;
  if (s.WholeWords) flags |= QsciScintilla::SCFIND_WHOLEWORD;
  const long selStart = SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART);
  const long selEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
  long scopeStart = 0;
  long scopeEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  if (s.SelectedOnly && selEnd > selStart) {
    scopeStart = selStart;
    scopeEnd = selEnd;
  }
  long from = backwards ? scopeEnd : scopeStart;
  // Going forward the search starts behind the selection, going backwards before it, so the match
  // that is selected now is not found again. The clamp keeps the start inside the scope.
  if (SearchFromCaret) from = std::clamp(backwards ? selStart : selEnd, scopeStart, scopeEnd);
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, flags);
  // Scintilla searches backwards when the target's start lies behind its end, so the caller sets
  // the direction just by the order of the two arguments. The result is negative when there is no
  // match; otherwise the target then spans the match.
  auto search = [&](long a, long b) {
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, a);
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETTARGETEND, b);
    return SynEdit1->SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, what.size(), what.constData());
  };
  int found = 0;
  if (!replace) {
    const long pos = backwards ? search(from, scopeStart) : search(from, scopeEnd);
    if (pos >= 0) {
      const long end = SynEdit1->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
      // The second argument is the caret, so it ends up on the side towards which the search is
      // going.
      SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, backwards ? end : pos, backwards ? pos : end);
      SynEdit1->SendScintilla(QsciScintilla::SCI_SCROLLCARET);
      found = 1;
    }
  } else {
    // Every match in scope, without asking, as one undo step.
    SynEdit1->beginUndoAction();
    // Replacing always runs from the low to the high end; the direction only decides which part of
    // the scope is covered, before or after the start point.
    long a = backwards ? scopeStart : from;
    long b = backwards ? from : scopeEnd;
    for (;;) {
      const long pos = search(a, b);
      if (pos < 0) break;
      const long oldEnd = SynEdit1->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
      const long newLength = SynEdit1->SendScintilla(QsciScintilla::SCI_REPLACETARGET, with.size(), with.constData());
      ++found;
      // The scope's end moves with the change in length, and the next search begins behind the
      // inserted text. Replacing "a" by "aa" in "aXa" starts with 0 to 3, goes on with 2 to 4 and
      // ends at 5, so the new text is not searched and the loop comes to an end.
      b += newLength - (oldEnd - pos);
      a = pos + newLength;
      SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, pos, a);
      if (what.isEmpty() || a > b) break;
    }
    SynEdit1->endUndoAction();
  }
  if (found == 0) {
    QApplication::beep();
    const long anchor = backwards ? selStart : selEnd;
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, anchor, anchor);
  }
}

void TfrmCodeEditor::IncrementalSearchStep() {
  TSearchSettings& s = SearchSettings();
  // The settings are shared with the search dialog, so options left over from an earlier search
  // are switched off here; incremental search is plain text, forwards, in the whole document.
  s.Backwards = s.CaseSensitive = s.SelectedOnly = s.WholeWords = false;
  if (shell_) s.Text = shell_->IncrementalSearch().Text;
  DoSearchReplace(false, false);
  SearchFromCaret = true;
}

void TfrmCodeEditor::ShowStatus(const QString& text) {
  if (shell_) shell_->ShowStatus(1, text);
}

// While incremental search is on: printable characters extend the text ("-" gives "_"),
// Backspace shortens it, Esc ends the mode; nothing reaches the text.
bool TfrmCodeEditor::IncrementalKey(QKeyEvent* key) {
  // Shift is let through because it arrives as a key of its own before a capital letter. Nearly
  // everything else is swallowed by the true at the end, arrow keys included. The method uses
  // shell_ unchecked; eventFilter calls it only with a shell.
  if (key->key() == Qt::Key_Shift) return false;
  if (key->key() == Qt::Key_Escape) {
    shell_->IncrementalSearch().Active = false;
    ShowStatus("");
    shell_->CommandStatesChanged();  // the status bar's "Modified" again
    return true;
  }
  bool changed = false;
  if (key->key() == Qt::Key_Backspace) {
    shell_->IncrementalSearch().Text.chop(1);
    changed = true;
  } else if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    const QString t = key->text();
    if (t.size() == 1 && t[0].isPrint()) {
      shell_->IncrementalSearch().Text += t[0] == '-' ? QChar('_') : t[0];
      changed = true;
    }
  }
  if (changed) {
    ShowStatus("Searching for:" + shell_->IncrementalSearch().Text);
    // Each change of the text searches from the top of the document again. A longer text may match
    // the present hit, which a search from the caret would skip, and a shorter one may match
    // further up. If Backspace empties the text, no search takes place.
    SearchFromCaret = false;
    IncrementalSearchStep();
    SearchFromCaret = true;
  }
  return true;
}

bool TfrmCodeEditor::KeyOutsideSearch(QKeyEvent* key) {
  // The error mark lasts until the next key, which includes plain cursor keys. It is not tied to
  // an edit.
  if (errorLine_ != -1 && errorLine_ != 0) {
    errorLine_ = -1;
    RefreshMarks();
  }
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  // This test must stand before the one for Ctrl+Space, which does not look at Shift and would
  // otherwise take this combination as well.
  if (ctrl && key->modifiers() & Qt::ShiftModifier && key->key() == Qt::Key_Space) {
    ShowParamHint();
    return true;
  }
  if (ctrl && key->key() == Qt::Key_Space) {
    ShowCompletion();
    return true;
  }
  // Tab and Shift+Tab with a selection shift the selected lines, never replace the text. A
  // block (Alt+Shift with the arrows) over several lines counts even when it is no column
  // wide: the editor component would put a tab at each of its lines, its last one included.
  const bool block = SynEdit1->SendScintilla(QsciScintilla::SCI_SELECTIONISRECTANGLE) != 0 &&
                     SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONS) > 1;
  if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !ctrl && (HasSelection() || block) &&
      !SynEdit1->isReadOnly()) {
    if (key->key() == Qt::Key_Backtab || key->modifiers() & Qt::ShiftModifier)
      BlockUnindent();
    else
      BlockIndent();
    return true;
  }
  if (key->key() == Qt::Key_F1) setProperty("HelpKeyword", WordAtCursor());
  return false;
}

void TfrmCodeEditor::BlockIndent() { ShiftSelectedLines(true); }
void TfrmCodeEditor::BlockUnindent() { ShiftSelectedLines(false); }

// The lines of the selection (less a last line that the selection only touches at its start)
// move right by BlockIndent blanks, or left by up to that many leading blanks or tabs, as one
// undo step; the selection keeps covering the same text.
void TfrmCodeEditor::ShiftSelectedLines(bool indent) {
  const int width = std::max(1, BlockIndentSize);
  auto sci = [this](unsigned int message, unsigned long w = 0, long l = 0) {
    return SynEdit1->SendScintilla(message, w, l);
  };
  struct LineColumn {
    long line, column;
  };
  auto split = [&](long pos) {
    const long line = sci(QsciScintilla::SCI_LINEFROMPOSITION, pos);
    return LineColumn{line, pos - sci(QsciScintilla::SCI_POSITIONFROMLINE, line)};
  };
  const LineColumn anchor = split(sci(QsciScintilla::SCI_GETANCHOR));
  const LineColumn caret = split(sci(QsciScintilla::SCI_GETCURRENTPOS));
  const long first = std::min(anchor.line, caret.line);
  long last = std::max(anchor.line, caret.line);
  const LineColumn& end = anchor.line > caret.line ? anchor : caret;
  if (last > first && end.column == 0) --last;
  // One entry per line, since on the way left each line can lose a different number of blanks. The
  // selection is rebuilt from these values at the end.
  std::vector<long> shift(static_cast<size_t>(last - first + 1), 0);  // columns added (negative: removed)
  SynEdit1->beginUndoAction();
  for (long line = first; line <= last; ++line) {
    const long start = sci(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long lineEnd = sci(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    if (indent) {
      const QByteArray blanks(width, ' ');
      SynEdit1->SendScintilla(QsciScintilla::SCI_INSERTTEXT, start, blanks.constData());
      shift[static_cast<size_t>(line - first)] = width;
    } else {
      long n = 0;
      // Counts at most width leading blanks or tabs, a tab counting as one character, and stops at
      // the line end. With a width of 2, a line with one blank loses just that one and its entry
      // becomes -1.
      while (n < width && start + n < lineEnd) {
        const char c = static_cast<char>(sci(QsciScintilla::SCI_GETCHARAT, static_cast<unsigned long>(start + n)));
        if (c != ' ' && c != '\t') break;
        ++n;
      }
      if (n > 0) sci(QsciScintilla::SCI_DELETERANGE, static_cast<unsigned long>(start), n);
      shift[static_cast<size_t>(line - first)] = -n;
    }
  }
  SynEdit1->endUndoAction();
  // The line's start is asked for again because the edits moved it. A caret at column 5 of a line
  // that lost two blanks goes to column 3; max keeps a position inside the removed blanks at
  // column 0.
  auto place = [&](const LineColumn& p) {
    long column = p.column;
    // A position at the start of a line stays there, so a selection of whole lines keeps them.
    if (p.line >= first && p.line <= last && column > 0)
      column = std::max(0L, column + shift[static_cast<size_t>(p.line - first)]);
    return sci(QsciScintilla::SCI_POSITIONFROMLINE, p.line) + column;
  };
  // Anchor and caret go back in their own roles, so Shift with the arrow keys goes on extending
  // the selection from the same side as before.
  sci(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(place(anchor)), place(caret));
}

bool TfrmCodeEditor::eventFilter(QObject* watched, QEvent* event) {
  try {
    if (watched == SynEdit1 && event->type() == QEvent::ShortcutOverride) {
      // The editor component claims every key its own command table binds (Ctrl+D, Ctrl+L,
      // Ctrl+T, ...), which would keep the window's commands from running while a page has
      // the focus. It claims none: an enabled command of the window takes its key, any other
      // key reaches the editor as a plain key press, where its own table still acts.
      event->ignore();
      return true;
    }
    if (watched == SynEdit1 && event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The search mode comes first and decides alone. While it is on, Tab, Ctrl+Space and the
      // other keys of KeyOutsideSearch have no effect of their own.
      if (shell_ && shell_->IncrementalSearch().Active) return IncrementalKey(key);
      if (KeyOutsideSearch(key)) return true;
      // Insert flips insert and overwrite, which no signal of the editor reports: the status
      // bar's mode follows once the key is handled.
      if (key->key() == Qt::Key_Insert && shell_) shell_->CommandStatesChanged();
      // The filter sees the key before the editor inserts it, so the hint has to wait for the "("
      // to be in the text. Passing this to the timer drops the call if the page is closed
      // meanwhile.
      if (key->text() == "(" && !assembly_) QTimer::singleShot(400, this, [this] { ShowParamHint(); });
      // "." after a name opens the completion list, as Ctrl+Space does, once the dot is in.
      if (key->text() == "." && !assembly_ && !SynEdit1->isReadOnly())
        QTimer::singleShot(0, this, [this] {
          // The call runs later from the event loop, outside the try block around the filter, and
          // needs one of its own.
          try {
            ShowCompletion();
          } catch (...) {
          }
        });
    } else if (watched == SynEdit1->viewport() && event->type() == QEvent::MouseButtonPress) {
      if (shell_ && shell_->IncrementalSearch().Active) {
        shell_->IncrementalSearch().Active = false;
        ShowStatus("");
        shell_->CommandStatesChanged();
      }
      // The editor moves the caret only after this filter has let the click through; read now, the
      // word would be the one at the old position.
      QTimer::singleShot(0, this, [this] {
        const QString w = WordAtCursor();
        setProperty("HelpKeyword", w.isEmpty() ? QString("keyboard shortcuts") : w);
      });
    } else if (watched == SynEdit1->viewport() && event->type() == QEvent::MouseMove) {
      const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
      wordAtMouse_ = SynEdit1->wordAtPoint(p);
      if (OnHover && !wordAtMouse_.isEmpty()) {
        const QString hint = OnHover(wordAtMouse_);
        SynEdit1->setToolTip(hint);
      }
    }
  } catch (...) {
  }
  return QWidget::eventFilter(watched, event);
}

// ---- parse and code tree -----------------------------------------------------------------

void TfrmCodeEditor::TextChanged() {
  // LoadFile looks after the timer itself, so nothing is lost by leaving early.
  if (loading_) return;
  Timer1->stop();
  Timer1->start();
  // Marks stay at their line numbers; the colours are drawn again from the lists.
  RefreshMarks();
  // Pair marks rest on positions from the last parse, which an edit may have moved. They are taken
  // off now and come back when the next parse is done.
  ClearPairMarks();
  if (OnStateChanged) OnStateChanged();
}

// Labels from an assembly scan take precedence over a parse result, and null means there is
// neither yet. The pointer belongs to the current result and is good only until the next scan or
// parse replaces it, so callers should not keep it.
const TElementList* TfrmCodeEditor::Elements() const {
  if (labels_) return labels_.get();
  return parser_ ? &parser_->ElementList() : nullptr;
}

// Running until its result reached this window.
bool TfrmCodeEditor::ParseRunning() const { return !watcher_.isNull(); }

void TfrmCodeEditor::Timer1Timer() {
  Timer1->stop();
  const QString ext = QFileInfo(fileName_).suffix().toLower();
  // Label scanning is done on the spot and leaves the parser and its watcher out. This branch also
  // skips ParseDone, so no ParseFinished is sent for these files.
  if (ext == "asm" || ext == "qil") {
    auto labels = std::make_unique<TElementList>();
    ScanAsmLabels(JoinCrLf(SynEdit1->text()), *labels);
    labels_ = std::move(labels);
    FillLabelTree();
    return;
  }
  if (ParseRunning()) {
    // An edit made during a parse gets a parse of its own when this one ends.
    reparse_ = true;
    return;
  }
  // The parser gets its own copy of the text before the worker starts and is shared between the
  // worker and the future. The worker touches nothing of the page, so typing can go on and the
  // page may even be closed during the parse.
  auto parser = std::make_shared<TPascalParser30>();
  parser->SourceStream = JoinCrLf(SynEdit1->text());
  auto* watcher = new QFutureWatcher<std::shared_ptr<TPascalParser30>>(this);
  watcher_ = watcher;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    // The handler runs in the page's thread. parser_ is replaced only here, so code in that thread
    // sees either the complete old result or the complete new one. A watcher that is no longer the
    // current one is just deleted.
    if (watcher == watcher_) {
      parser_ = watcher->result();
      ParseDone();
    }
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run([parser] {
    parser->Parse();
    return parser;
  }));
}

void TfrmCodeEditor::ParseDone() {
  // This has to come first: UpdatePairMarks gives up while ParseRunning is true, and that depends
  // on watcher_.
  watcher_ = nullptr;
  if (!shell_ || !shell_->BatchBuilding()) UpdateCodeTree();
  UpdatePairMarks();
  emit ParseFinished();
  // Started last, since an active timer would also keep UpdatePairMarks from drawing. The text
  // changed during the parse, so this result is shown for now and replaced by the next one.
  if (reparse_) {
    reparse_ = false;
    Timer1->start();
  }
}

namespace {

void SetElementData(QTreeWidgetItem* item, const TElement& e, const QString& text) {
  item->setText(0, text);
  // The marker -1 and RoleHasElement tell an element's node from the group nodes, which carry 0 to
  // 3 and no element. Group relies on the difference.
  item->setData(0, RoleMarker, -1);
  item->setData(0, RoleHasElement, true);
  item->setData(0, RoleLine, e.Line);
  item->setData(0, RoleColumn, e.Column);
  item->setData(0, RoleKind, e.Kind);
  QColor colour;
  switch (e.Kind) {
    case ekFunction: colour = e.TypeText.empty() ? QColor(0, 0, 128) : QColor(128, 0, 0); break;
    case ekVariable:
      colour = e.ParamMode == pmVar ? QColor(255, 0, 0) : e.ParamMode == pmValue ? QColor(128, 0, 128) : QColor(0, 0, 255);
      break;
    case ekConstant: colour = QColor(255, 0, 255); break;
    default: break;
  }
  // Nodes are used again for other elements, so a kind without a colour has to remove the one left
  // by the node's former element.
  if (colour.isValid()) item->setForeground(0, colour);
  else item->setData(0, Qt::ForegroundRole, QVariant());
}

QTreeWidgetItem* ChildAt(QTreeWidgetItem* parent, int index) {
  while (parent->childCount() <= index) new QTreeWidgetItem(parent);
  return parent->child(index);
}

void TrimChildren(QTreeWidgetItem* parent, int count) {
  while (parent->childCount() > count) delete parent->takeChild(parent->childCount() - 1);
}

// Returns the group node with this marker, or inserts it at the index equal to the marker. The
// caller asks for 0, 1 and 2 in this order: if only "constants" exists, "variables" goes in before
// it, "constants" is then found at 1 and "types" is added at 2.
QTreeWidgetItem* Group(QTreeWidgetItem* node, int marker, const char* text) {
  for (int i = 0; i < std::min(3, node->childCount()); ++i)
    if (node->child(i)->data(0, RoleMarker).toInt() == marker && !node->child(i)->data(0, RoleHasElement).toBool())
      return node->child(i);
  auto* g = new QTreeWidgetItem();
  g->setText(0, text);
  g->setData(0, RoleMarker, marker);
  node->insertChild(std::min(marker, node->childCount()), g);
  return g;
}

}  // namespace

void TfrmCodeEditor::UpdateCodeTree() {
  if (!parser_) return;
  const TElementList& list = parser_->ElementList();
  // The nodes are overwritten in place and only surplus ones deleted, instead of clearing the
  // tree, so expanded branches stay open from one parse to the next. Painting is held back until
  // the tree is consistent again.
  TreeView1->setUpdatesEnabled(false);
  const bool hasRoutine = std::any_of(list.begin(), list.end(), [](const auto& e) {
    return e->Kind == ekProcedure || e->Kind == ekFunction;
  });
  // The "uses" node is made only in an empty tree and only if the source has a routine. It then
  // stays as the first node, and the elements below start at index 1.
  if (TreeView1->topLevelItemCount() == 0 && hasRoutine) {
    auto* uses = new QTreeWidgetItem(TreeView1);
    uses->setText(0, "uses");
    uses->setData(0, RoleMarker, 3);
  }
  QTreeWidgetItem* usesNode = TreeView1->topLevelItemCount() > 0 ? TreeView1->topLevelItem(0) : nullptr;
  const bool haveUses = usesNode && usesNode->data(0, RoleMarker).toInt() == 3 &&
                        !usesNode->data(0, RoleHasElement).toBool();
  // The used units are children of the element named "main". Only the first such procedure counts;
  // without one, the "uses" node keeps its former children.
  for (const auto& e : list) {
    if (e->Kind != ekProcedure || e->Name != "main") continue;
    if (haveUses) {
      int n = 0;
      for (const auto& c : e->Children)
        if (c->Kind == ekUsedUnit) SetElementData(ChildAt(usesNode, n++), *c, QString::fromStdString(c->Name));
      TrimChildren(usesNode, n);
    }
    break;
  }
  const int firstRoot = haveUses ? 1 : 0;
  int root = firstRoot;
  for (const auto& e : list) {
    QTreeWidgetItem* node = root < TreeView1->topLevelItemCount() ? TreeView1->topLevelItem(root) : nullptr;
    if (!node) node = new QTreeWidgetItem(TreeView1);
    ++root;
    SetElementData(node, *e, QString::fromStdString(e->Name));
    // All three groups are fetched before any is filled, so each sits at its fixed index and
    // children of the node are not taken for another group. Those left empty are deleted after the
    // loop.
    QTreeWidgetItem* groups[3] = {Group(node, 0, "variables"), Group(node, 1, "constants"), Group(node, 2, "types")};
    int counts[3] = {0, 0, 0};
    for (const auto& c : e->Children) {
      const QString name = QString::fromStdString(c->Name);
      if (c->Kind == ekVariable) {
        SetElementData(ChildAt(groups[0], counts[0]++), *c, name);
      } else if (c->Kind == ekConstant) {
        SetElementData(ChildAt(groups[1], counts[1]++), *c, name + " = " + QString::fromStdString(c->TypeText));
      } else if (c->Kind == ekType) {
        QTreeWidgetItem* t = ChildAt(groups[2], counts[2]++);
        SetElementData(t, *c, name);
        int fields = 0;
        for (const auto& f : c->Children) SetElementData(ChildAt(t, fields++), *f, QString::fromStdString(f->Name));
        TrimChildren(t, fields);
      }
    }
    for (int g = 2; g >= 0; --g) {
      TrimChildren(groups[g], counts[g]);
      if (counts[g] == 0) delete groups[g];
    }
  }
  // What is left behind the last element belongs to routines that are no longer in the source.
  while (TreeView1->topLevelItemCount() > std::max(root, firstRoot))
    delete TreeView1->takeTopLevelItem(TreeView1->topLevelItemCount() - 1);
  TreeView1->setUpdatesEnabled(true);
  emit TreeChanged();
}

void TfrmCodeEditor::FillLabelTree() {
  TreeView1->setUpdatesEnabled(false);
  TreeView1->clear();
  QTreeWidgetItem* parent = nullptr;
  // Entries of kind ekFunction become top nodes, and the ones that follow go below the latest of
  // them. Entries before the first such node stand at the top level themselves. Unlike
  // UpdateCodeTree this starts from an empty tree.
  for (const auto& e : *labels_) {
    QTreeWidgetItem* node = e->Kind == ekFunction || !parent ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(parent);
    if (e->Kind == ekFunction) parent = node;
    SetElementData(node, *e, QString::fromStdString(e->Name));
  }
  TreeView1->setUpdatesEnabled(true);
  emit TreeChanged();
}

void TfrmCodeEditor::GotoTreeElement() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || !node->data(0, RoleHasElement).toBool()) return;
  // On a double-click the tree toggles the node on its own as well, so this second flip leaves it
  // as open or closed as it was.
  node->setExpanded(!node->isExpanded());
  const int kind = node->data(0, RoleKind).toInt();
  // Kinds behind ekType get 0 for line and column, which max raises to 1: for them the caret goes
  // to the start of the text.
  const int line = kind <= ekType ? node->data(0, RoleLine).toInt() : 0;
  const int column = kind <= ekType ? node->data(0, RoleColumn).toInt() : 0;
  GotoLineColumn(std::max(1, line), std::max(1, column));
  SynEdit1->setFocus();
}

QString TfrmCodeEditor::CodeTreeText() const {
  QString out;
  // Each level adds one tab, so a variable below its group and routine stands behind two tabs.
  std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item, int level) {
    out += QString(level, '\t') + item->text(0) + "\r\n";
    for (int i = 0; i < item->childCount(); ++i) add(item->child(i), level + 1);
  };
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) add(TreeView1->topLevelItem(i), 0);
  return out;
}

// ---- pairs -------------------------------------------------------------------------------

void TfrmCodeEditor::ClearPairMarks() {
  if (!pairMarksDrawn_) return;
  pairMarksDrawn_ = false;
  const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  for (int ind : {kIndPairBox, kIndPairText}) {
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, ind);
    SynEdit1->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, length);
  }
}

// Finds the pair whose opening or closing word begins where the word at the caret begins, and sets
// atOpening only when it finds one. If several pairs share that word, the last in the list wins.
// The result points into parser_ and must not be kept beyond the next parse.
const TCocoPair* TfrmCodeEditor::PairAtCaret(bool& atOpening) const {
  if (!parser_) return nullptr;
  const long pos = SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const long start = SynEdit1->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, pos, 1L);
  const int line = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start)) + 1;
  const int column = static_cast<int>(start - SynEdit1->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1)) + 1;
  // A word that moved since the parse is not its pair's word any more.
  auto wordAt = [this](int l, int c, const std::string& text) {
    const long p = PositionOf(l, c);
    // The extra zero byte ends the string, and the end is cut to the text's length. Near the end
    // of the text this gives a shorter string, which then fails the comparison instead of reading
    // past the end.
    QByteArray buf(static_cast<int>(text.size()) + 1, '\0');
    const long end = std::min<long>(p + static_cast<long>(text.size()), SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    SynEdit1->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, p, end, buf.data());
    return std::string(buf.constData()) == text;
  };
  const TCocoPair* found = nullptr;
  for (const TCocoPair& p : parser_->PairList) {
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

void TfrmCodeEditor::UpdatePairMarks() {
  try {
    ClearPairMarks();
    // With an edit waiting or a parse under way the pair list does not match the text, so nothing
    // is marked; ParseDone calls again with fresh positions.
    if (!lexer_ || Timer1->isActive() || ParseRunning()) return;
    const int line = CaretLine();
    // On a line with a parse error the pairs are doubtful, so neither words nor brackets are
    // marked there.
    if (parser_)
      for (const TCocoError& e : parser_->ErrorList)
        if (e.Line == line) return;
    const long pos = SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const QColor comment = ColorFromBgr(lexer_->Scanner().GetDefaultAttribute(0)
                                            ? lexer_->Scanner().GetDefaultAttribute(0)->Foreground()
                                            : clNone,
                                        QColor(0, 0, 128));
    // Scintilla wants red in the lowest byte: the fallback colour (0, 0, 128) becomes 128 << 16 =
    // 0x800000.
    SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndPairBox,
                            comment.red() | (comment.green() << 8) | (comment.blue() << 16));
    auto mark = [this](long start, long len) {
      pairMarksDrawn_ = true;
      MarkRange(kIndPairBox, start, len);
      MarkRange(kIndPairText, start, len);
    };
    const char c = pos < length ? static_cast<char>(SynEdit1->SendScintilla(QsciScintilla::SCI_GETCHARAT, pos)) : '\0';
    // Only the character behind the caret is looked at. A bracket there settles the matter: with
    // bracket marks switched off or no partner found, word pairs are not tried either.
    if (std::string_view("()[]{}").find(c) != std::string_view::npos && c != '\0') {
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

void TfrmCodeEditor::GotoPairWord() {
  if (SynEdit1->hasSelectedText() || SynEdit1->text().isEmpty()) return;
  bool opening = false;
  if (const TCocoPair* p = PairAtCaret(opening)) {
    // Goes to the start of the other word, where PairAtCaret finds the same pair again, so calling
    // this twice leads back.
    const long target = opening ? PositionOf(p->EndLine, p->EndColumn) : PositionOf(p->StartLine, p->StartColumn);
    SynEdit1->SendScintilla(QsciScintilla::SCI_GOTOPOS, target);
  }
  SynEdit1->setFocus();
}

void TfrmCodeEditor::SelectPairWord() {
  if (SynEdit1->hasSelectedText() || SynEdit1->text().isEmpty()) return;
  bool opening = false;
  if (const TCocoPair* p = PairAtCaret(opening)) {
    const long from = PositionOf(p->StartLine, p->StartColumn);
    // The selection runs from the first character of the opening word to behind the last one of
    // the closing word, hence the added length.
    const long to = PositionOf(p->EndLine, p->EndColumn) + static_cast<long>(p->EndText.size());
    SynEdit1->SendScintilla(QsciScintilla::SCI_SETSEL, from, to);
  }
}

// ---- code assistant ----------------------------------------------------------------------

void TfrmCodeEditor::ShowCompletion() {
  // The local shared pointer keeps the result alive while the list is built. If no parse has
  // finished yet, one is run here and the page waits for it; that result is not stored, so parser_
  // still changes in one place only.
  std::shared_ptr<const TPascalParser30> parser = parser_;
  if (!parser) {
    auto fresh = std::make_shared<TPascalParser30>();
    fresh->SourceStream = JoinCrLf(SynEdit1->text());
    fresh->Parse();
    parser = fresh;
  }
  const auto list = BuildCompletionList(*parser, CaretLine(), SymbolTable ? SymbolTable() : nullptr,
                                        fileName_.toStdString());
  CompletionInserts.clear();
  std::vector<TCompletionPopup::Entry> entries;
  for (const auto& e : list) {
    // Both lists are filled in the same order, so an index into CompletionInserts names the same
    // entry as in the popup.
    CompletionInserts << QString::fromStdString(e.Insert);
    entries.push_back({QString::fromStdString(e.Insert), QString::fromStdString(e.Display)});
  }
  if (!completion_) completion_ = new TCompletionPopup(SynEdit1);
  completion_->Show(std::move(entries));
}

void TfrmCodeEditor::ShowParamHint() {
  HintText.clear();
  HintIndex = -1;
  if (!parser_ && !SymbolTable) return;
  int l = 0, c = 0;
  SynEdit1->getCursorPosition(&l, &c);
  QString line = SynEdit1->text(l);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  static const TElementList none;
  const TElementList& elements = parser_ ? parser_->ElementList() : none;
  const TParamHint hint = ScanParamHint(line.toStdString(), c + 1, elements, SymbolTable ? SymbolTable() : nullptr);
  if (!hint.Found) return;
  // One item per parameter ("\"a: byte;\", \"b: word;\""); the emphasised one is highlighted.
  QStringList items;
  const QString text = QString::fromStdString(hint.Text);
  // Takes the text between each pair of quotes, so the commas between the items are dropped. An
  // opening quote without a closing one ends the loop.
  for (int i = text.indexOf('"'); i >= 0;) {
    const int j = text.indexOf('"', i + 1);
    if (j < 0) break;
    items << text.mid(i + 1, j - i - 1);
    i = text.indexOf('"', j + 1);
  }
  HintText = items.join(' ');
  HintIndex = hint.Index;
  int from = 0;
  // The highlight is given in bytes of the joined text, hence toUtf8 and one more for each blank.
  // For "a: byte; b: word;" and index 1, from is 8 + 1 = 9 and to is 17. An index past the last
  // item gives an empty highlight.
  for (int i = 0; i < hint.Index && i < items.size(); ++i) from += items[i].toUtf8().size() + 1;
  const int to = hint.Index < items.size() ? from + static_cast<int>(items[hint.Index].toUtf8().size()) : from;
  const QByteArray tip = HintText.toUtf8();
  SynEdit1->SendScintilla(QsciScintilla::SCI_CALLTIPSHOW, SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
                          tip.constData());
  SynEdit1->SendScintilla(QsciScintilla::SCI_CALLTIPSETHLT, from, to);
}

void TfrmCodeEditor::FindDeclaration() {
  const QString word = WordAtCursor();
  if (word.isEmpty()) return;
  static const TElementList none;
  const TElementList& elements = parser_ ? parser_->ElementList() : none;
  // The leading "::" picks the free function; without it the name would refer to this method,
  // which takes no arguments.
  const TDeclarationTarget t = ::FindDeclaration(word.toStdString(), elements, SymbolTable ? SymbolTable() : nullptr,
                                                 FindInSearchPath);
  if (t.What == TDeclarationTarget::GotoLine) {
    GotoLineColumn(t.Line, t.Column);
  } else if (t.What == TDeclarationTarget::OpenFile && OpenFileAt) {
    if (TfrmCodeEditor* page = OpenFileAt(QString::fromStdString(t.Path)); page && t.Line > 0)
      page->GotoLineColumn(t.Line, t.Column);
  }
}

// ---- HTML export -------------------------------------------------------------------------

bool TfrmCodeEditor::ExportHtml(const QString& path) {
  const TSynCustomHighlighter& scanner = lexer_->Scanner();
  QString body;
  const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  QByteArray bytes(static_cast<int>(length) + 1, '\0');
  SynEdit1->SendScintilla(QsciScintilla::SCI_GETTEXT, length + 1, bytes.data());
  // Scintilla styles text only as far as it has been shown, so the whole document is styled first.
  // Otherwise the part never scrolled to would be exported without its colours.
  SynEdit1->SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
  long run = 0;
  // Joins neighbouring bytes of one style into a run and writes a span per run. The style number
  // serves as the index of the scanner's attribute; a number beyond its count is written as plain
  // text.
  while (run < length) {
    const int style = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, run));
    long end = run + 1;
    while (end < length && SynEdit1->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, end) == style) ++end;
    // Escaping happens before the span is put around the text, so "a<b" becomes "a&lt;b" while the
    // tags added below stay tags.
    QString text = QString::fromUtf8(bytes.constData() + run, static_cast<int>(end - run)).toHtmlEscaped();
    const TSynHighlighterAttributes* a = style < scanner.AttrCount() ? scanner.Attribute(style) : nullptr;
    if (a && (a->Foreground() != clNone || a->Style() != 0)) {
      QString css;
      if (a->Foreground() != clNone && a->Foreground() >= 0) css += "color: " + HtmlColour(a->Foreground()) + ";";
      if (a->Style() & fsBold) css += "font-weight: bold;";
      if (a->Style() & fsItalic) css += "font-style: italic;";
      text = "<span style=\"" + css + "\">" + text + "</span>";
    }
    body += text;
    run = end;
  }
  const QString html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + fileName_.toHtmlEscaped() +
                       "</title>\n</head>\n<body>\n<pre><code style=\"font-family: 'Courier New', monospace;\">" + body +
                       "</code></pre>\n</body>\n</html>\n";
  return platform::ReplaceFileBytes(path, html.toUtf8(), error_);
}
