// The plain editor page: QScintilla with line numbers, used until the code editor window
// takes over through the page factory, and by the shell's tests.
#include <QPointer>
#include <QFileInfo>
#include <QStringDecoder>
#include <Qsci/qsciscintilla.h>

#include "EditorPage.h"
#include "FileBytes.h"

QString UnitTemplate() { return "unit ;\n\nimplementation\n\nend."; }
QString ProgramTemplate() { return "program ;\n\nbegin\n\nend."; }

namespace {

// Wraps a QsciScintilla widget behind the page interface. Modification, cursor and selection
// signals all lead to Changed(), which tells the window to refresh its state. Lines and columns
// are counted from 1 in the interface and from 0 in the widget, so the methods convert on the way.
// Methods with an empty body are features this page does without.
class TPlainEditorPage final : public IEditorPage {
public:
  explicit TPlainEditorPage(QWidget* parent) : edit_(new QsciScintilla(parent)) {
    edit_->setObjectName("SynEdit");
    edit_->setUtf8(true);
    edit_->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is made as wide as this text, enough for five digits.
    edit_->setMarginWidth(0, "00000");
    edit_->setFont(QFont("DejaVu Sans Mono", 10));
    edit_->setMarginsFont(QFont("DejaVu Sans Mono", 9));
    edit_->setTabWidth(2);
    edit_->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    errorMarker_ = edit_->markerDefine(QsciScintilla::Background, 1);
    edit_->setMarkerBackgroundColor(QColor(255, 200, 200), errorMarker_);
    // The connections use edit_ as their context, so they end with the widget.
    QObject::connect(edit_, &QsciScintilla::modificationChanged, edit_, [this](bool) { Changed(); });
    QObject::connect(edit_, &QsciScintilla::cursorPositionChanged, edit_, [this](int, int) { Changed(); });
    QObject::connect(edit_, &QsciScintilla::selectionChanged, edit_, [this] { Changed(); });
    QObject::connect(edit_, &QsciScintilla::marginClicked, edit_,
                     [this](int, int line, Qt::KeyboardModifiers) {
                       if (OnGutterClick) OnGutterClick(line + 1);
                     });
  }
  // The parent widget may delete the editor first; the QPointer is then null and this delete does
  // nothing.
  ~TPlainEditorPage() override { delete edit_.data(); }

  QWidget* Widget() override { return edit_; }

  // Replaces the text with the file's and leaves fileName_ alone, which SetFileName() sets. When
  // reading fails, the old text stays and LastError() has the reason.
  bool LoadFile(const QString& path) override {
    QByteArray bytes;
    if (!platform::ReadEditableFile(path, bytes, error_)) return false;
    // Stateless makes a sequence cut off at the end of the file count as an error instead of being
    // held for a further call. One bad sequence, such as E9 followed by a blank, makes the whole
    // file Latin-1. Latin-1 gives one character per byte, and latin1_ makes SaveFile() write the
    // same encoding back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    latin1_ = utf8.hasError();
    if (latin1_) text = QString::fromLatin1(bytes);
    edit_->setText(text);
    // Must follow setText(), which itself counts as a modification.
    edit_->setModified(false);
    forcedModified_ = false;
    return true;
  }

  // An empty path means the page's own file. Saving under another path does not change fileName_.
  // If writing fails, both modified marks stay set, so the page still counts as unsaved.
  bool SaveFile(const QString& path) override {
    const QString target = path.isEmpty() ? fileName_ : path;
    if (target.isEmpty()) {
      error_ = "No file name.";
      return false;
    }
    const QByteArray bytes = latin1_ ? edit_->text().toLatin1() : edit_->text().toUtf8();
    if (!platform::ReplaceFileBytes(target, bytes, error_, platform::LinkHandling::WriteThrough)) return false;
    edit_->setModified(false);
    forcedModified_ = false;
    // Needed because clearing forcedModified_ sends no signal: a page marked modified only by that
    // flag would otherwise still look unsaved.
    Changed();
    return true;
  }

  QString LastError() const override { return error_; }
  void SetFileName(const QString& path) override { fileName_ = path; }
  QString FileName() const override { return fileName_; }
  QString ShortName() const override { return QFileInfo(fileName_).fileName(); }
  void NewText(bool isUnit) override { edit_->setText(isUnit ? UnitTemplate() : ProgramTemplate()); }
  QString Text() const override { return edit_->text(); }
  void SetText(const QString& text) override { edit_->setText(text); }

  bool Modified() const override { return forcedModified_ || edit_->isModified(); }
  // QScintilla only clears its modified state; a page marked modified by the window (a new
  // unit) keeps a flag of its own until it is saved.
  void SetModified(bool modified) override {
    forcedModified_ = modified;
    if (!modified) edit_->setModified(false);
    Changed();
  }
  bool ReadOnly() const override { return edit_->isReadOnly(); }
  void SetReadOnly(bool readOnly) override { edit_->setReadOnly(readOnly); }
  bool InsertMode() const override { return !edit_->overwriteMode(); }
  void UseAssemblyHighlighter() override {}
  void SetReloadMode(int) override {}
  void SetHighlightPairs(bool) override {}
  void SetHighlightBrackets(bool) override {}
  void CheckFileChanged() override {}

  int CaretLine() const override {
    int l = 0, c = 0;
    edit_->getCursorPosition(&l, &c);
    return l + 1;
  }
  int CaretColumn() const override {
    int l = 0, c = 0;
    edit_->getCursorPosition(&l, &c);
    return c + 1;
  }
  void GotoLineColumn(int line, int column) override {
    edit_->setCursorPosition(std::max(0, line - 1), std::max(0, column - 1));
    edit_->ensureLineVisible(std::max(0, line - 1));
    const int first = edit_->firstVisibleLine();
    const int visible = edit_->SendScintilla(QsciScintilla::SCI_LINESONSCREEN);
    const int want = std::max(0, line - 1 - visible / 2);
    if (want != first) edit_->setFirstVisibleLine(want);
  }
  QString WordAtCursor() const override {
    int l = 0, c = 0;
    edit_->getCursorPosition(&l, &c);
    return edit_->wordAtLineIndex(l, c);
  }
  QString SelectedText() const override { return edit_->selectedText(); }
  bool HasSelection() const override { return edit_->hasSelectedText(); }
  void SetErrorLine(int line) override {
    edit_->markerDeleteAll(errorMarker_);
    errorLine_ = line;
    if (line > 0) edit_->markerAdd(line - 1, errorMarker_);
  }
  int ErrorLine() const override { return errorLine_; }

  bool CanUndo() const override { return edit_->isUndoAvailable(); }
  bool CanRedo() const override { return edit_->isRedoAvailable(); }
  bool CanPaste() const override { return !edit_->isReadOnly() && edit_->SendScintilla(QsciScintilla::SCI_CANPASTE); }
  void Undo() override { edit_->undo(); }
  void Redo() override { edit_->redo(); }
  void Cut() override { edit_->cut(); }
  void Copy() override { edit_->copy(); }
  void Paste() override { edit_->paste(); }
  void DeleteSelection() override { edit_->removeSelectedText(); }
  void SelectAll() override { edit_->selectAll(true); }
  void CommentCode() override {}
  void UncommentCode() override {}
  void GotoPairWord() override { edit_->moveToMatchingBrace(); }
  void SelectPairWord() override { edit_->selectToMatchingBrace(); }
  // Opens no dialog here; it stores the text that DoSearchReplace() then looks for.
  void ShowSearchDialog(bool, const QString& text) override { search_ = text; }
  void DoSearchReplace(bool, bool backwards) override {
    // The flags mean plain text, any case, parts of words too, and wrapping round at the end. The
    // search starts from the caret and selects what it finds, so a repeated forward search goes on
    // to the next match.
    if (!search_.isEmpty()) edit_->findFirst(search_, false, false, false, true, !backwards);
  }
  void IncrementalSearchStep() override {}

private:
  void Changed() {
    // The callback may be unset, and calling an empty std::function throws.
    if (OnStateChanged) OnStateChanged();
  }

  QPointer<QsciScintilla> edit_;
  QString fileName_;
  QString error_;
  QString search_;
  bool latin1_ = false;
  bool forcedModified_ = false;
  int errorMarker_ = 0;
  int errorLine_ = 0;
};

}  // namespace

std::unique_ptr<IEditorPage> CreatePlainEditorPage(QWidget* parent) {
  return std::make_unique<TPlainEditorPage>(parent);
}
