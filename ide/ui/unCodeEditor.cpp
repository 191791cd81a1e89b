#include "unCodeEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QStringDecoder>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <Qsci/qsciscintilla.h>

#include "CodeAssist.h"
#include "FileBytes.h"
#include "EditorAssistant.h"
#include "EditorCodeTree.h"
#include "EditorMarks.h"
#include "EditorPairs.h"
#include "OptionsStore.h"
#include "Prompter.h"
#include "EditorSearch.h"
#include "SynHighlighterAvrAsm.h"
#include "SynHighlighterPas.h"
#include "SynLexerAdapter.h"
#include "IdeShell.h"

namespace {

// QScintilla's own bindings that would take the IDE's shortcuts.
constexpr int kCtrl = 2;  // SCMOD_CTRL
const int kClearedKeys[] = {'D', 'L', 'T', 'U', 'Y', 310 /* keypad + */, 311 /* keypad - */, 312 /* keypad / */};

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
  search_ = std::make_unique<TEditorSearch>(SynEdit1, this, shell_);
  assistant_ = std::make_unique<TEditorAssistant>(SynEdit1, *this, [this] { return codeTree_->Parser(); });
  // Whoever gives the page the keyboard (the main window after opening a file, a message's
  // double-click, Goto Line, a tab switch) gives it to the text.
  setFocusProxy(SynEdit1);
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
  for (int key : kClearedKeys) SynEdit1->SendScintilla(QsciScintilla::SCI_CLEARCMDKEY, key + (kCtrl << 16));

  marks_ = std::make_unique<TEditorMarks>(SynEdit1);
  pairs_ = std::make_unique<TEditorPairs>(
      SynEdit1, *marks_,
      TEditorPairs::Context{[this] { return Parser(); },
                            [this] { return codeTree_->Timer1->isActive() || codeTree_->ParseRunning(); },
                            [this] { return lexer_; }});
  codeTree_ = std::make_unique<TEditorCodeTree>(SynEdit1, *this, this, shell_);
  codeTree_->OnParsed = [this] { pairs_->UpdatePairMarks(); };
  connect(codeTree_.get(), &TEditorCodeTree::ParseFinished, this, &TfrmCodeEditor::ParseFinished);
  connect(codeTree_.get(), &TEditorCodeTree::TreeChanged, this, &TfrmCodeEditor::TreeChanged);

  connect(SynEdit1, &QsciScintilla::textChanged, this, [this] { TextChanged(); });
  connect(SynEdit1, &QsciScintilla::modificationChanged, this, [this](bool) {
    if (OnStateChanged) OnStateChanged();
  });
  connect(SynEdit1, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
    marks_->UpdateGutter();
    pairs_->UpdatePairMarks();
    if (OnStateChanged) OnStateChanged();
  });
  // A selection that collapses where the caret stands moves no caret: Cut and Copy follow it.
  connect(SynEdit1, &QsciScintilla::selectionChanged, this, [this] {
    if (OnStateChanged) OnStateChanged();
  });
  connect(SynEdit1, &QsciScintilla::SCN_UPDATEUI, this, [this](int) { marks_->UpdateGutter(); });
  connect(SynEdit1, &QsciScintilla::marginClicked, this, [this](int, int line, Qt::KeyboardModifiers) {
    // The caret moves to the clicked line first, so the main window's toggle finds it.
    SynEdit1->setCursorPosition(line, 0);
    if (OnGutterClick) OnGutterClick(line + 1);
    marks_->RefreshMarks();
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
    stock->setAttribute(Qt::WA_DeleteOnClose);
    stock->popup(global);
  });
  SynEdit1->installEventFilter(this);
  SynEdit1->viewport()->installEventFilter(this);
  SynEdit1->viewport()->setMouseTracking(true);
  marks_->UpdateGutter();
}

TfrmCodeEditor::~TfrmCodeEditor() {
  // The parts go before the page's widgets: nothing the text reports while it goes may
  // reach them.
  SynEdit1->disconnect(this);
}

// ---- files -------------------------------------------------------------------------------

qint64 TfrmCodeEditor::FileDateStamp(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return 0;
  return info.lastModified().toMSecsSinceEpoch();
}

QString TfrmCodeEditor::DecodeFile(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  latin1_ = utf8.hasError();
  if (latin1_) text = QString::fromLatin1(bytes);
  // New lines take the file's line ends.
  const int lf = bytes.indexOf('\n');
  const int cr = bytes.indexOf('\r');
  if (cr >= 0 && cr + 1 == lf) SynEdit1->setEolMode(QsciScintilla::EolWindows);
  else if (cr >= 0 && (lf < 0 || cr < lf)) SynEdit1->setEolMode(QsciScintilla::EolMac);
  else SynEdit1->setEolMode(QsciScintilla::EolUnix);
  return text;
}

QByteArray TfrmCodeEditor::EncodeText() const {
  return latin1_ ? SynEdit1->text().toLatin1() : SynEdit1->text().toUtf8();
}

bool TfrmCodeEditor::LoadFile(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  QByteArray bytes;
  if (!platform::ReadEditableFile(path, bytes, error_)) return false;
  loading_ = true;
  const bool readOnly = SynEdit1->isReadOnly();
  SynEdit1->setReadOnly(false);
  SynEdit1->setText(DecodeFile(bytes));
  SynEdit1->setReadOnly(readOnly);
  SynEdit1->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
  SynEdit1->setModified(false);
  forcedModified_ = false;
  loading_ = false;
  FileDate = FileDateStamp(path);
  codeTree_->Timer1->stop();
  codeTree_->Timer1->start();
  return true;
}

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

void TfrmCodeEditor::NewText(bool isUnit) { SynEdit1->setText(isUnit ? UnitTemplate() : ProgramTemplate()); }

QString TfrmCodeEditor::Text() const { return SynEdit1->text(); }
void TfrmCodeEditor::SetText(const QString& text) { SynEdit1->setText(text); }

void TfrmCodeEditor::CheckFileDate() {
  // The check also runs when the file changes on disk or the window comes back to the front:
  // while its question is open it must not ask again.
  if (checkingDate_) return;
  checkingDate_ = true;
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
  SynEdit1->setReadOnly(false);
  SynEdit1->beginUndoAction();
  SynEdit1->selectAll();
  SynEdit1->replaceSelectedText(text);
  SynEdit1->endUndoAction();
  SynEdit1->setReadOnly(readOnly);
  SynEdit1->setModified(false);
  forcedModified_ = false;
  FileDate = stamp;
  SynEdit1->setFirstVisibleLine(first);
  codeTree_->Timer1->stop();
  codeTree_->Timer1->start();
}

// ---- state -------------------------------------------------------------------------------

bool TfrmCodeEditor::Modified() const { return forcedModified_ || SynEdit1->isModified(); }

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
  auto* old = lexer_;
  lexer_ = new TSynLexerAdapter(std::make_unique<TSynAvrAsmSyn>(), this);
  SynEdit1->setLexer(lexer_);
  delete old;
  ApplyOptions();
}

void TfrmCodeEditor::TakeOptions(const TEditorSettings& settings, const TSchemeHighlighters& scheme) {
  settings_ = settings;
  scheme_ = &scheme;
  ApplyOptions();
}

void TfrmCodeEditor::ApplyOptions() {
  if (!scheme_) return;
  if (const TSynCustomHighlighter* like = scheme_->Like(lexer_->Scanner())) lexer_->TakeAttributes(*like);
  ApplyEditorSettings(*SynEdit1, settings_);
  marks_->ShowGutter(settings_.GutterVisible);
  marks_->UpdateGutter();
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

void TfrmCodeEditor::GotoLineColumn(int line, int column) {
  line = std::clamp(line, 1, std::max(1, SynEdit1->lines()));
  const long pos = PositionOf(SynEdit1, line, column);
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
  marks_->ErrorLine = line;
  marks_->RefreshMarks();
}

int TfrmCodeEditor::ErrorLine() const { return marks_->ErrorLine; }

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

void TfrmCodeEditor::ShowSearchDialog(bool replace, const QString& text) { search_->ShowSearchDialog(replace, text); }
void TfrmCodeEditor::DoSearchReplace(bool replace, bool backwards) { search_->DoSearchReplace(replace, backwards); }
void TfrmCodeEditor::IncrementalSearchStep() { search_->IncrementalSearchStep(); }

// ---- comments ----------------------------------------------------------------------------

void TfrmCodeEditor::CommentCode() {
  if (SynEdit1->isReadOnly()) return;
  SynEdit1->beginUndoAction();
  if (SynEdit1->hasSelectedText()) {
    const QString sel = SynEdit1->selectedText();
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
    if (sel.startsWith('{') && sel.endsWith('}') && sel.size() >= 2) {
      SynEdit1->replaceSelectedText(sel.mid(1, sel.size() - 2));
    } else {
      // Lines commented one by one (a selection holding "}") lose their "//".
      int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
      SynEdit1->getSelection(&l1, &c1, &l2, &c2);
      if (c2 == 0 && l2 > l1) --l2;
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

void TfrmCodeEditor::SetBreakpointLines(const std::vector<int>& lines) { marks_->SetBreakpointLines(lines); }
void TfrmCodeEditor::SetExecutableLines(const std::vector<int>& lines) { marks_->SetExecutableLines(lines); }
void TfrmCodeEditor::SetExecutionLine(int line) { marks_->SetExecutionLine(line); }

bool TfrmCodeEditor::KeyOutsideSearch(QKeyEvent* key) {
  if (marks_->ErrorLine != -1 && marks_->ErrorLine != 0) {
    marks_->ErrorLine = -1;
    marks_->RefreshMarks();
  }
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  if (ctrl && key->modifiers() & Qt::ShiftModifier && key->key() == Qt::Key_Space) {
    assistant_->ShowParamHint();
    return true;
  }
  if (ctrl && key->key() == Qt::Key_Space) {
    assistant_->ShowCompletion();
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
  auto place = [&](const LineColumn& p) {
    long column = p.column;
    // A position at the start of a line stays there, so a selection of whole lines keeps them.
    if (p.line >= first && p.line <= last && column > 0)
      column = std::max(0L, column + shift[static_cast<size_t>(p.line - first)]);
    return sci(QsciScintilla::SCI_POSITIONFROMLINE, p.line) + column;
  };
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
      if (search_->IncrementalActive()) return search_->IncrementalKey(key);
      if (KeyOutsideSearch(key)) return true;
      // Insert flips insert and overwrite, which no signal of the editor reports: the status
      // bar's mode follows once the key is handled.
      if (key->key() == Qt::Key_Insert && shell_) shell_->CommandStatesChanged();
      if (key->text() == "(" && !assembly_) QTimer::singleShot(400, this, [this] { assistant_->ShowParamHint(); });
      // "." after a name opens the completion list, as Ctrl+Space does, once the dot is in.
      if (key->text() == "." && !assembly_ && !SynEdit1->isReadOnly())
        QTimer::singleShot(0, this, [this] {
          try {
            assistant_->ShowCompletion();
          } catch (...) {
          }
        });
    } else if (watched == SynEdit1->viewport() && event->type() == QEvent::MouseButtonPress) {
      search_->MousePressed();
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
  if (loading_) return;
  codeTree_->Timer1->stop();
  codeTree_->Timer1->start();
  // Marks stay at their line numbers; the colours are drawn again from the lists.
  marks_->RefreshMarks();
  pairs_->ClearPairMarks();
  if (OnStateChanged) OnStateChanged();
}

// ---- pairs -------------------------------------------------------------------------------

void TfrmCodeEditor::GotoPairWord() { pairs_->GotoPairWord(); }
void TfrmCodeEditor::SelectPairWord() { pairs_->SelectPairWord(); }

// ---- HTML export -------------------------------------------------------------------------

bool TfrmCodeEditor::ExportHtml(const QString& path) {
  const TSynCustomHighlighter& scanner = lexer_->Scanner();
  QString body;
  const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  QByteArray bytes(static_cast<int>(length) + 1, '\0');
  SynEdit1->SendScintilla(QsciScintilla::SCI_GETTEXT, length + 1, bytes.data());
  SynEdit1->SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
  long run = 0;
  while (run < length) {
    const int style = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, run));
    long end = run + 1;
    while (end < length && SynEdit1->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, end) == style) ++end;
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
