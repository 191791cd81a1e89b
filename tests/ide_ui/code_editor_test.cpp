// The code editor page: styles from the scanner, files and reloads, gutter and line colours,
// comment commands, search and incremental search, the parse with its code tree, pairs and
// the code assistant, and the code explorer.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QListWidget>
#include <QTabWidget>
#include <QSignalSpy>
#include <QThread>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "CompletionPopup.h"
#include "SearchDialogs.h"
#include "SynHighlighterPas.h"
#include "TreeText.h"
#include "frmProcList.h"
#include "shell_fixture.h"
#include "ToolWindows.h"
#include "unCodeEditor.h"
#include "unCodeExplorer.h"

using namespace shell_fixture;

namespace {

// The style of every byte as the Pascal scanner gives it, line by line with the range kept.
std::vector<int> ExpectedStyles(const std::string& text) {
  // One scanner serves the whole text and its range is reset only once, so a comment or asm block
  // left open on one line carries into the next. SetLine must therefore be called in line order.
  TSynPasSyn scanner;
  std::vector<int> styles;
  std::size_t start = 0;
  scanner.ResetRange();
  // The bound includes text.size() so that an empty last line is scanned too. For "a\n" the first
  // pass ends at 1 and sets start to 2, which equals the size; the second pass scans an empty line
  // and leaves by the break.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    scanner.SetLine(text.substr(start, end - start), 0);
    for (; !scanner.GetEol(); scanner.Next()) {
      int style = 0;
      // A style number is the index of the token's attribute in the scanner's own list, which is
      // the numbering the editor has to use for the two vectors to agree.
      for (int i = 0; i < scanner.AttrCount(); ++i)
        if (scanner.Attribute(i) == scanner.GetTokenAttribute()) style = i;
      for (std::size_t k = 0; k < scanner.GetToken().size(); ++k) styles.push_back(style);
    }
    if (last) break;
    // The placeholder keeps both vectors aligned: the editor stores a style for the line break
    // byte as well, and SameStyles skips entries below zero.
    styles.push_back(-1);  // the line break: any style
    start = end + 1;
  }
  return styles;
}

std::vector<int> ActualStyles(QsciScintilla* e) {
  // Scintilla styles text lazily, as it is needed for display. Colouring from 0 to -1, the end of
  // the document, forces the whole text through the lexer before the styles are read.
  e->SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
  std::vector<int> styles;
  const long length = e->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  for (long i = 0; i < length; ++i) styles.push_back(static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, i)));
  return styles;
}

// The sizes must match first, since the loop indexes both vectors by the length of the expected
// one. The comparison is one-sided: only want may hold -1 as a wildcard.
bool SameStyles(const std::vector<int>& want, const std::vector<int>& got) {
  if (want.size() != got.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] >= 0 && want[i] != got[i]) return false;
  return true;
}

// Calls the timer's handler directly instead of waiting for the typing delay to run out. The spy
// is connected before that call so that the finishing signal can't be missed. Afterwards a parser
// result exists and neither a parse nor the timer is pending, so tests may read the tree at once.
void WaitForParse(TfrmCodeEditor& page) {
  QSignalSpy done(&page, &TfrmCodeEditor::ParseFinished);
  page.Timer1Timer();
  QVERIFY(done.wait(10000));
  QVERIFY(!page.ParseRunning() && page.Parser() && !page.Timer1->isActive());
}

// Records what the search dialog is asked and answers OK with the settings as they are.
class FakeDialogs final : public ISearchDialogs {
public:
  // Only the two texts are overwritten; the other settings reach the search as they stood.
  // Returning true acts as the OK button, so the caller goes straight on to search or replace.
  bool Execute(bool replace, TSearchSettings& settings, QWidget*) override {
    lastReplace = replace;
    settings.Text = text;
    settings.ReplaceText = with;
    ++shown;
    return true;
  }
  QString text, with;
  bool lastReplace = false;
  int shown = 0;
};

}  // namespace

class CodeEditorTest : public QObject {
  Q_OBJECT
  ScriptedPrompter prompter;
  // Declared after the prompter because members are built in order and destroyed in reverse: the
  // scope gets a finished object and is gone before it.
  PrompterScope scope{prompter};

private slots:
  // Qt Test calls this before each test function, so the message counts checked in a test start
  // from zero although all tests share one prompter.
  void init() { prompter.Clear(); }

  void stylesFollowThePascalScannerAndABraceRestylesTheLinesBelow() {
    TfrmCodeEditor page(nullptr);
    const std::string text = "program p;\n{$R+} var a: byte; // c\nbegin\n  a := $1F + %101;\n  asm\n    ldi r16, 1\n  end;\nend.";
    page.SetText(QString::fromStdString(text));
    QVERIFY(SameStyles(ExpectedStyles(text), ActualStyles(page.SynEdit1)));
    // An unclosed "{" on line 2 turns every line below into comment.
    page.SynEdit1->insertAt("{ ", 2, 0);
    const std::string opened = page.Text().toStdString();
    QVERIFY(SameStyles(ExpectedStyles(opened), ActualStyles(page.SynEdit1)));
    // Line numbers here count from zero, so 7 is the final "end.", five lines below the inserted
    // brace. No "}" follows the insertion, so the comment state has to travel all the way down.
    const long lastLine = page.SynEdit1->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 7);
    QCOMPARE(static_cast<int>(page.SynEdit1->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, lastLine)), 1);  // Comment
    page.SynEdit1->undo();
    QCOMPARE(page.Text().toStdString(), text);
    QVERIFY(SameStyles(ExpectedStyles(text), ActualStyles(page.SynEdit1)));
  }

  void loadSaveKeepEncodingLineEndsAndFailedSavesChangeNothing() {
    QTemporaryDir dir;
    // The byte E9 followed by a quote is not valid UTF-8, so the loader has to fall back to
    // Latin-1, and the save has to write the same single byte back.
    const QString latin = Write(dir.path() + "/l.apas", QByteArray("x := 'caf\xe9';\r\nend.\r\n"));
    TfrmCodeEditor page(nullptr);
    QVERIFY(page.LoadFile(latin));
    page.SetFileName(latin);
    QCOMPARE(page.Text(), QString::fromLatin1("x := 'caf\xe9';\r\nend.\r\n"));
    // Position (2, 0) is the empty line after the last line break. insert leaves the caret in
    // front of the "y", so the new line goes between them and the file ends in CR LF CR LF y. The
    // bare newline command also shows that the editor took over the file's line ends.
    page.SynEdit1->setCursorPosition(2, 0);
    page.SynEdit1->insert("y");
    page.SynEdit1->SendScintilla(QsciScintilla::SCI_NEWLINE);
    QVERIFY(page.Modified());
    // An empty name saves to the file the page already has.
    QVERIFY(page.SaveFile(""));
    QCOMPARE(Read(latin), QByteArray("x := 'caf\xe9';\r\nend.\r\n\r\ny"));  // Latin-1 and CR LF kept
    QVERIFY(!page.Modified());
    // Save As re-targets the window.
    const QString other = dir.path() + "/sub/Other.apas";
    QDir().mkpath(dir.path() + "/sub");
    QVERIFY(page.SaveFile(other));
    QCOMPARE(page.FileName(), other);
    QCOMPARE(page.ShortName(), QString("Other.apas"));
    QCOMPARE(page.LowerName(), QString("other.apas"));
    // A save that fails leaves name, modified state and date as they were.
    page.SynEdit1->insert("z");
    const qint64 date = page.FileDate;
    // The parent folders don't exist, so the write can't succeed. The page must change its name,
    // flag and date only after a successful write, or the user would lose track of the unsaved
    // "z".
    QVERIFY(!page.SaveFile(dir.path() + "/missing/folder/x.apas"));
    QCOMPARE(page.FileName(), other);
    QVERIFY(page.Modified());
    QCOMPARE(page.FileDate, date);
    QVERIFY(!page.LastError().isEmpty());
  }

  void dateStampsSeeEveryWriteAndReadOnlyFiles() {
    QTemporaryDir dir;
    const QString f = Write(dir.path() + "/a.apas", "one");
    // The stamp is read while the file is read-only, so taking it must not need write access.
    // Write permission is given back before the second write.
    QFile(f).setPermissions(QFileDevice::ReadOwner);
    const qint64 first = TfrmCodeEditor::FileDateStamp(f);
    QVERIFY(first != 0);
    // The pause lets the file system's clock move on, so that two writes in quick succession get
    // different times. The stamp must be finer than a second for the check below to hold.
    QThread::msleep(20);
    QFile(f).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Write(f, "two");
    QVERIFY(TfrmCodeEditor::FileDateStamp(f) != first);  // within the same second
    // Zero is the answer for a file that doesn't exist, which is why an existing file's stamp is
    // checked against zero above.
    QCOMPARE(TfrmCodeEditor::FileDateStamp(dir.path() + "/none"), qint64(0));
  }

  void reloadModes() {
    QTemporaryDir dir;
    const QString f = Write(dir.path() + "/a.apas", "first");
    TfrmCodeEditor page(nullptr);
    page.LoadFile(f);
    page.SetFileName(f);
    auto change = [&](const QByteArray& text) {
      // Without the pause the new write could carry the same stamp as the last one seen, and
      // CheckFileDate would find no change.
      QThread::msleep(15);
      Write(f, text);
    };
    // Never: never reloaded, never asked.
    page.ReloadMode = 2;
    change("second");
    page.CheckFileDate();
    QCOMPARE(page.Text(), QString("first"));
    QCOMPARE(prompter.Log().size(), 0);
    // Always, unmodified: reloaded without a question, as one undo step.
    page.ReloadMode = 1;
    // Nothing is written between the two checks: this one picks up "second", which the Never mode
    // passed over. That mode must therefore not record the new stamp as already seen.
    page.CheckFileDate();
    QCOMPARE(page.Text(), QString("second"));
    QVERIFY(!page.Modified());
    page.Undo();
    QCOMPARE(page.Text(), QString("first"));
    // Brings "second" back, so that the edit below gives "mine second" and leaves the page with
    // unsaved text.
    page.Redo();
    // Always, but with unsaved edits: asked; No keeps the edits and the change is not asked again.
    page.SynEdit1->insertAt("mine ", 0, 0);
    change("third");
    // The answer is queued before the check, because the question is asked and answered inside
    // CheckFileDate.
    prompter.Answer(PromptButton::No);
    page.CheckFileDate();
    QCOMPARE(prompter.Messages().size(), 1);
    QCOMPARE(prompter.Messages().last(), QString("\"a.apas\" date/time has changed.\r\n\r\nDo you want to reload the file?"));
    QCOMPARE(prompter.Log().last().caption, QString("quorPascal for AVR"));  // the application's title
    QCOMPARE(page.Text(), QString("mine second"));
    page.CheckFileDate();
    QCOMPARE(prompter.Messages().size(), 1);
    // Ask, Yes: reloaded.
    page.ReloadMode = 0;
    change("fourth");
    prompter.Answer(PromptButton::Yes);
    // Yes discards the unsaved "mine second" along with the old file text.
    page.CheckFileDate();
    QCOMPARE(page.Text(), QString("fourth"));
  }

  void gutterImagesAndLineColours() {
    TfrmCodeEditor page(nullptr);
    QString text;
    for (int i = 1; i <= 20; ++i) text += QString("line %1\n").arg(i);
    page.SetText(text);
    page.SynEdit1->setCursorPosition(2, 0);  // line 3
    QCOMPARE(page.GutterText(7), QString(QChar(0x2022)));
    QCOMPARE(page.GutterText(10), QString("10"));
    QCOMPARE(page.GutterText(3), QString("3"));
    page.ExecutableLines.AddMark(4, 0);
    page.ExecutableLines.AddMark(6, 0);
    page.Breakpoints.AddMark(6, 1);
    page.Breakpoints.AddMark(8, 1);
    page.ExecutableLines.AddMark(9, 0);
    page.Breakpoints.AddMark(9, 1);
    page.SetExecutionLine(9);
    page.SetErrorLine(12);
    struct Want { int line, image; unsigned markers; };
    // Markers: images 0-4, then 5 execution (blue), 6 maroon, 7 red.
    const Want want[] = {{4, 0, 1u << 0}, {6, 3, (1u << 3) | (1u << 7)}, {8, 4, (1u << 4) | (1u << 6)},
                         {9, 1, (1u << 1) | (1u << 5)}, {12, -1, 1u << 6}, {5, -1, 0}};
    for (const Want& w : want) {
      QCOMPARE(page.GutterImage(w.line), w.image);
      // The page counts lines from 1 and Scintilla from 0, hence the subtraction.
      QCOMPARE(static_cast<unsigned>(page.SynEdit1->markersAtLine(w.line - 1)), w.markers);
    }
    // A line beyond the end is ignored; -1 removes the execution point.
    page.SetExecutionLine(500);
    QCOMPARE(page.ExecutionLine, 9);
    page.SetExecutionLine(-1);
    QCOMPARE(page.GutterImage(9), 3);
    // Marks keep their line numbers while the text changes.
    page.SynEdit1->insertAt("new\n", 0, 0);
    QCOMPARE(static_cast<unsigned>(page.SynEdit1->markersAtLine(3)), 1u << 0);
    // The debugger sets whole lists through the page interface.
    IEditorPage& p = page;
    p.SetExecutableLines({2});
    p.SetBreakpointLines({2, 3});
    QCOMPARE(static_cast<unsigned>(page.SynEdit1->markersAtLine(1)), (1u << 3) | (1u << 7));
    QCOMPARE(static_cast<unsigned>(page.SynEdit1->markersAtLine(2)), (1u << 4) | (1u << 6));
    QCOMPARE(static_cast<unsigned>(page.SynEdit1->markersAtLine(3)), 0u);
  }

  void commentAndUncomment() {
    TfrmCodeEditor page(nullptr);
    struct Case {
      const char* text;
      int l1, c1, l2, c2;  // selection; l1 = -1: none, the caret on line l2
      const char* after;
      bool modified;
    };
    const Case cases[] = {
        {"{a := 1;}", 0, 0, 0, 9, "a := 1;", true},
        {"{a := 1;", 0, 0, 0, 8, "{a := 1;", false},
        {"  //   a := 1;", -1, 0, 0, 0, "   a := 1;", true},
        {"  a := 1;", -1, 0, 0, 0, "  a := 1;", false},
    };
    // Braces are removed only as a pair: the second case lacks the "}" and stays as it is,
    // unmodified. In the third case the two blanks before the "//" go with it, while the three
    // after it stay. The fourth has nothing to remove and must not count as an edit.
    for (const Case& c : cases) {
      page.SetText(c.text);
      // Both the page's flag and the editor's are cleared, so that loading the case's text can't
      // pass for a change made by UncommentCode.
      page.SetModified(false);
      page.SynEdit1->setModified(false);
      if (c.l1 >= 0) page.SynEdit1->setSelection(c.l1, c.c1, c.l2, c.c2);
      else page.SynEdit1->setCursorPosition(c.l2, 0);
      page.UncommentCode();
      QCOMPARE(page.Text(), QString(c.after));
      QCOMPARE(page.Modified(), c.modified);
    }
    // A selection holding "}" is commented line by line, and uncommented again.
    page.SetText("a := 1; { x }\nb := 2;\n");
    // The selection ends at column 0 of the empty third line, so that line is not part of the
    // block and gets no "//".
    page.SynEdit1->setSelection(0, 0, 2, 0);
    // Wrapping this text in braces would end the comment at the inner "}" and leave "b := 2;" as
    // live code, so line comments are used. Without a "}" in the selection, as in the next case,
    // one pair of braces is enough.
    page.CommentCode();
    QCOMPARE(page.Text(), QString("//a := 1; { x }\n//b := 2;\n"));
    page.SynEdit1->setSelection(0, 0, 2, 0);
    page.UncommentCode();
    QCOMPARE(page.Text(), QString("a := 1; { x }\nb := 2;\n"));
    page.SetText("a := 1;");
    page.SynEdit1->setSelection(0, 0, 0, 7);
    page.CommentCode();
    QCOMPARE(page.Text(), QString("{a := 1;}"));
    page.SynEdit1->setCursorPosition(0, 3);
    // With no selection the whole caret line is commented from its start, wherever the caret
    // stands in it, and braces already there don't matter.
    page.CommentCode();
    QCOMPARE(page.Text(), QString("//{a := 1;}"));
    page.Undo();
    QCOMPARE(page.Text(), QString("{a := 1;}"));
  }

  void replaceAllWithoutQuestionsInOneUndoStep() {
    auto dialogs = std::make_unique<FakeDialogs>();
    // SetSearchDialogs takes ownership. The raw pointer is kept for changing the answers and stays
    // valid until the dialogs are replaced at the end of the test.
    FakeDialogs* fake = dialogs.get();
    SetSearchDialogs(std::move(dialogs));
    TfrmCodeEditor page(nullptr);
    page.SetText("x := x + X; { x }");
    fake->text = "x";
    fake->with = "yy";
    page.ShowSearchDialog(true, "x");
    QVERIFY(fake->lastReplace);
    // All four matches change, the capital X and the one inside the comment included. The
    // replacement runs without a single prompt, and the one Undo below must bring all four back.
    QCOMPARE(page.Text(), QString("yy := yy + yy; { yy }"));
    QCOMPARE(prompter.Log().size(), 0);
    page.Undo();
    QCOMPARE(page.Text(), QString("x := x + X; { x }"));
    // A plain search from the start, then Find Next from the caret; nothing found collapses.
    fake->text = "x";
    page.ShowSearchDialog(false, "x");
    QCOMPARE(page.SynEdit1->selectedText(), QString("x"));
    int l = 0, c = 0;
    page.SynEdit1->getCursorPosition(&l, &c);
    // The first match covers column 0, so the caret lands behind it at 1. The next search starts
    // there, finds the x at column 5 and leaves the caret at 6.
    QCOMPARE(c, 1);
    page.DoSearchReplace(false, false);
    page.SynEdit1->getCursorPosition(&l, &c);
    QCOMPARE(c, 6);
    // SearchSettings gives access to the settings shared by all searches, so the search text can
    // be changed without opening the dialog again.
    SearchSettings().Text = "absent";
    page.DoSearchReplace(false, false);
    QVERIFY(!page.SynEdit1->hasSelectedText());
    SetSearchDialogs(nullptr);
  }

  void incrementalSearchKeys() {
    auto w = MakeMain();
    JoinEditorWindows(*w);
    w->NewUnit();
    auto* page = dynamic_cast<TfrmCodeEditor*>(w->ActiveEditor());
    QVERIFY(page);
    page->SetText("xa yb ab AB b");
    w->Action("actIncrementalSearch")->trigger();
    QVERIFY(w->IncrementalSearch().Active);
    // The keys go to the editor itself, so the search has to catch them before they become text.
    // After "a" the match is at offset 1; adding "b" moves it on to the "ab" at offset 6.
    QTest::keyClick(page->SynEdit1, Qt::Key_A);
    QTest::keyClick(page->SynEdit1, Qt::Key_B);
    QCOMPARE(w->IncrementalSearch().Text, QString("ab"));
    QCOMPARE(page->SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART), 6L);
    QCOMPARE(w->StatusText(1), QString("Searching for:ab"));
    // Arrows, function keys and Enter add nothing; minus adds "_".
    QTest::keyClick(page->SynEdit1, Qt::Key_Right);
    QTest::keyClick(page->SynEdit1, Qt::Key_F5);
    QTest::keyClick(page->SynEdit1, Qt::Key_Return);
    QCOMPARE(w->IncrementalSearch().Text, QString("ab"));
    QTest::keyClick(page->SynEdit1, Qt::Key_Backspace);
    QCOMPARE(w->IncrementalSearch().Text, QString("a"));
    // Shortening the text to "a" goes back to offset 1. The search must restart from where it
    // began, because going on from 6 would stay on the later match.
    QCOMPARE(page->SynEdit1->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART), 1L);
    QTest::keyClick(page->SynEdit1, Qt::Key_Minus);
    QCOMPARE(w->IncrementalSearch().Text, QString("a_"));
    QCOMPARE(page->Text(), QString("xa yb ab AB b"));  // the text never changes
    QTest::keyClick(page->SynEdit1, Qt::Key_Escape);
    QVERIFY(!w->IncrementalSearch().Active);
  }

  void parseGivesTreePairsAndFindDeclaration() {
    TfrmCodeEditor page(nullptr);
    page.SetText(
        "program p;\n"                     // 1
        "uses u1;\n"                       // 2
        "const N = 10;\n"                  // 3
        "var g: byte;\n"                   // 4
        "procedure a(x: byte);\n"          // 5
        "var loc: word;\n"                 // 6
        "begin\n"                          // 7
        "  loc := x;\n"                    // 8
        "end;\n"                           // 9
        "function b: byte; begin end;\n"   // 10
        "begin\n"                          // 11
        "  a(1);\n"                        // 12
        "end.");                           // 13
    WaitForParse(page);
    QVERIFY(page.Parser()->ErrorList.empty());
    QTreeWidget* tree = page.TreeView1;
    // The order is fixed: the uses clause, the main program with the globals, then the routines as
    // they stand in the source. The tests pick nodes by these positions.
    QCOMPARE(tree->topLevelItemCount(), 4);  // uses, main, a, b
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("uses"));
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QString("u1"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("main"));
    QCOMPARE(page.CodeTreeText(),
             QString("uses\r\n\tu1\r\nmain\r\n\tvariables\r\n\t\tg\r\n\tconstants\r\n\t\tN = 10\r\n"
                     "a\r\n\tvariables\r\n\t\tx\r\n\t\tloc\r\nb\r\n"));
    // Colours: a value parameter purple, a local blue, a function maroon.
    QTreeWidgetItem* aNode = tree->topLevelItem(2);
    // Child 0 of a routine is its "variables" group, so the second index picks the entry: 0 is the
    // parameter x and 1 is the local loc.
    QCOMPARE(aNode->child(0)->child(0)->foreground(0).color(), QColor(128, 0, 128));
    QCOMPARE(aNode->child(0)->child(1)->foreground(0).color(), QColor(0, 0, 255));
    QCOMPARE(tree->topLevelItem(3)->foreground(0).color(), QColor(128, 0, 0));
    // Go to element.
    tree->setCurrentItem(aNode->child(0)->child(1));
    page.GotoTreeElement();
    // Lines and columns count from 1 here. In "var loc: word;" the name starts at column 5, so the
    // caret goes to the name and not to the start of the line.
    QCOMPARE(page.CaretLine(), 6);
    QCOMPARE(page.CaretColumn(), 5);
    // Pairs: begin (line 7) to its end (line 9).
    page.GotoLineColumn(7, 1);
    page.GotoPairWord();
    QCOMPARE(page.CaretLine(), 9);
    // The caret now stands on the "end", so the selection is made backwards to its "begin". It
    // takes in both words but not the semicolon.
    page.SelectPairWord();
    QCOMPARE(page.SynEdit1->selectedText(), QString("begin\n  loc := x;\nend"));
    page.SelectPairWord();  // with a selection: nothing
    QCOMPARE(page.SynEdit1->selectedText(), QString("begin\n  loc := x;\nend"));
    // Find Declaration: a local, a routine.
    page.GotoLineColumn(8, 4);
    page.FindDeclaration();
    QCOMPARE(page.CaretLine(), 6);
    QCOMPARE(page.CaretColumn(), 5);
    page.GotoLineColumn(12, 3);
    page.FindDeclaration();
    QCOMPARE(page.CaretLine(), 5);
    // For a routine the caret goes to the word "procedure" in column 1, not to the name as it does
    // for a variable.
    QCOMPARE(page.CaretColumn(), 1);
    // Completion inside "a": its parameter and local first.
    page.GotoLineColumn(8, 3);
    page.ShowCompletion();
    QVERIFY(page.CompletionInserts.size() > 18);
    // Names from the innermost scope come first, then the used unit and the constant. Only these
    // four positions are fixed; the rest of the list is merely checked for length.
    QCOMPARE(page.CompletionInserts.mid(0, 4), QStringList({"x", "loc", "u1", "N"}));
    // Parameter hint of a(.
    page.SynEdit1->insertAt("  a(", 12, 0);
    // Puts the caret directly after the "(" in front of the old "end.". No comma lies before it,
    // so the hint marks parameter 0.
    page.SynEdit1->setCursorPosition(12, 4);
    page.ShowParamHint();
    QCOMPARE(page.HintText, QString("x:  byte"));
    QCOMPARE(page.HintIndex, 0);
  }

  void completionPopupFiltersAndInserts() {
    // The colour number keeps red in its low byte: 136 is hex 88 and becomes #880000. A negative
    // number closes the colour, "\style{+B}" and "\style{-B}" open and close bold, and "\column{}"
    // splits the text in two, dropping the blanks beside it.
    QCOMPARE(CompletionColumnsHtml("\\color{136} function  \\color{-136} \\column{} \\style{+B}Lo\\style{-B}(Argument: Byte..LongInt): byte;"),
             QStringList({"<span style=\"color:#880000;\"> function  </span>",
                          "<span style=\"font-weight:bold;\">Lo</span>(Argument: Byte..LongInt): byte;"}));
    TfrmCodeEditor page(nullptr);
    page.SetText("program p;\nvar delta: byte;\nbegin\n  De\nend.");
    page.show();
    WaitForParse(page);
    page.SynEdit1->setCursorPosition(3, 4);
    page.ShowCompletion();
    TCompletionPopup* popup = page.CompletionPopup();
    QVERIFY(popup && popup->isVisible());
    // The "De" before the caret already filters the list without regard to case, so "delta"
    // matches. The program's own variable comes ahead of the built-in routines.
    QCOMPARE(popup->Listed(), QStringList({"delta", "Delay_cyc", "Delay_us", "Delay_ms", "Dec"}));
    QTest::keyClick(popup->List(), Qt::Key_L);  // typing goes on in the text and filters
    QCOMPARE(popup->Listed(), QStringList({"delta", "Delay_cyc", "Delay_us", "Delay_ms"}));
    QTest::keyClick(popup->List(), Qt::Key_Down);
    QTest::keyClick(popup->List(), Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    // Accepting an entry replaces the typed "Del" as a whole. Inserting at the caret would give
    // "DelDelay_cyc".
    QCOMPARE(page.SynEdit1->text(3), QString("  Delay_cyc\n"));
  }

  void treeNodesAreReusedByPosition() {
    TfrmCodeEditor page(nullptr);
    page.SetText("program p;\nprocedure a; var i: byte; begin end;\nprocedure b; var j: byte; begin end;\n"
                 "procedure c; var k: byte; begin end;\nbegin end.");
    WaitForParse(page);
    QTreeWidget* tree = page.TreeView1;
    // A program without a uses clause still gets the uses node, so the five are uses, main, a, b
    // and c, and the routines start at index 2.
    QCOMPARE(tree->topLevelItemCount(), 5);
    tree->topLevelItem(2)->setExpanded(true);   // a
    tree->topLevelItem(3)->setExpanded(false);  // b
    // Selecting from the start of one line to the start of the next removes procedure a with its
    // line break. b then moves into the expanded node at index 2 and c into the collapsed one at
    // 3.
    page.SynEdit1->setSelection(1, 0, 2, 0);
    page.SynEdit1->removeSelectedText();
    WaitForParse(page);
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->topLevelItem(2)->text(0), QString("b"));
    QVERIFY(tree->topLevelItem(2)->isExpanded());  // the node keeps its state, not its name
    QCOMPARE(tree->topLevelItem(3)->text(0), QString("c"));
    QVERIFY(!tree->topLevelItem(3)->isExpanded());
  }

  void labelTreeOfAnAssemblyFile() {
    QTemporaryDir dir;
    const QString f = Write(dir.path() + "/p.asm", "\r\nmain:\r\n  nop\r\nmain_L_0:\r\n  rjmp main_L_0\r\nL_end_main:\r\n  ret\r\n");
    TfrmCodeEditor page(nullptr);
    page.UseAssemblyHighlighter();
    page.LoadFile(f);
    page.SetFileName(f);
    // For assembly text the label tree is built inside this call, so it can be read at once
    // without waiting for ParseFinished.
    page.Timer1Timer();
    QTreeWidget* tree = page.TreeView1;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("main:"));
    // The labels main_L_0 and L_end_main go below the routine they belong to, leaving one
    // top-level node.
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QString("L_end_main:"));
    QCOMPARE(tree->topLevelItem(0)->foreground(0).color(), QColor(128, 0, 0));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    page.GotoTreeElement();
    QCOMPARE(page.CaretLine(), 4);
  }

  void editDuringAParseGetsItsOwnParseAndClosingMidParseIsSafe() {
    auto page = std::make_unique<TfrmCodeEditor>(nullptr);
    QString big = "program p;\n";
    // Three thousand procedures keep the first parse busy long enough for the edit and the second
    // timer call to arrive while it runs.
    for (int i = 0; i < 3000; ++i) big += QString("procedure r%1; var v: byte; begin v := %1; end;\n").arg(i);
    big += "begin end.";
    page->SetText(big);
    page->Timer1Timer();
    QVERIFY(page->ParseRunning());
    page->SynEdit1->insertAt("procedure late; begin end;\n", 1, 0);
    page->Timer1Timer();  // while the first parse runs
    // The result of the first parse lacks "late", so the wait ends only once a parse of the edited
    // text has delivered it. It is expected at index 1 because it was inserted before r0.
    QTRY_VERIFY_WITH_TIMEOUT(page->Parser() && !page->ParseRunning() && !page->Timer1->isActive() &&
                                 page->Parser()->ElementList()[1]->Name == "late",
                             10000);
    // A page closed while its parse runs.
    page->Timer1Timer();
    QVERIFY(page->ParseRunning());
    page.reset();
    // Events go on for a while after the page is gone, so anything the parse still delivers would
    // hit the destroyed page here.
    QTest::qWait(200);
  }

  void codeExplorerTreesAndExpandCollapse() {
    QTemporaryDir dir;
    // The number of leading tabs is the depth. The line "bad" has three tabs directly below the
    // top-level "Files", which skips levels, so neither it nor "never" is loaded.
    Write(dir.path() + "/shortcuts.txt", "Editing\n\tCtrl+Space\tcompletion\n\tCtrl+D\nFiles\n\t\t\tbad\nnever\n");
    Write(dir.path() + "/built_in.txt", "Routines\n\tDelay_ms\n");
    TfrmCodeExplorer explorer(dir.path());
    QCOMPARE(explorer.PageControl1->count(), 3);
    QCOMPARE(explorer.PageControl1->tabText(1), QString("QHelp"));
    QCOMPARE(explorer.TreeView1->topLevelItemCount(), 2);  // loading stopped at the bad line
    QCOMPARE(explorer.TreeView1->topLevelItem(0)->childCount(), 2);
    QVERIFY(explorer.TreeView1->topLevelItem(0)->isExpanded());
    QVERIFY(explorer.TreeView1->topLevelItem(0)->font(0).bold());
    QCOMPARE(explorer.TreeView2->topLevelItem(0)->child(0)->text(0), QString("Delay_ms"));
    QString help;
    explorer.OnHelp = [&help](const QString& k) { help = k; };
    emit explorer.TreeView2->itemDoubleClicked(explorer.TreeView2->topLevelItem(0)->child(0), 0);
    QCOMPARE(help, QString("Delay_ms"));

    TfrmCodeEditor page(nullptr);
    page.SetText("program p;\nprocedure a; var i: byte; begin end;\nbegin end.");
    WaitForParse(page);
    explorer.ShowCodeTree(page.TreeView1);
    // The explorer shows the page's own tree widget and not a copy, so expanding it there changes
    // the page's tree, as the checks below rely on.
    QCOMPARE(explorer.ShownCodeTree(), page.TreeView1);
    // Starting from a fully collapsed tree makes the first toggle an expansion and the second a
    // collapse.
    page.TreeView1->collapseAll();
    explorer.ExpandOrCollapseAll();
    QVERIFY(page.TreeView1->topLevelItem(2)->isExpanded());
    explorer.ExpandOrCollapseAll();
    QVERIFY(!page.TreeView1->topLevelItem(2)->isExpanded());
  }

  void joinedMainWindowShowsTheActiveTreeAndExportsHtml() {
    QTemporaryDir dir;
    auto w = MakeMain();
    JoinEditorWindows(*w);
    w->NewUnit();
    w->UpdateActions();
    QVERIFY(!w->Action("actCodeToHTML")->isEnabled());  // an unnamed page has nowhere to write
    const QString f = Write(dir.path() + "/m.apas", "program m;\nbegin\nend.\n");
    w->OpenFile(f);
    auto* page = dynamic_cast<TfrmCodeEditor*>(w->ActiveEditor());
    QVERIFY(page);
    auto* explorer = w->findChild<TfrmCodeExplorer*>("frmCodeExplorer");
    QVERIFY(explorer);
    QCOMPARE(explorer->ShownCodeTree(), page->TreeView1);
    w->UpdateActions();
    QVERIFY(w->Action("actCodeToHTML")->isEnabled());
    w->Action("actCodeToHTML")->trigger();
    // "m.apas" gives "m.html".
    const QString htmlFile = dir.path() + "/m.html";
    const QByteArray html = Read(htmlFile);
    QVERIFY(html.contains("<b>") || html.contains("font-weight: bold"));
    QVERIFY(html.contains("program"));
    QCOMPARE(w->ActiveEditor()->FileName(), htmlFile);
    // The procedures list (one, of the tool windows) shows the declarations of the page.
    JoinToolWindows(*w);
    // The active page is looked up again because the export opened the HTML file in a page and
    // made it the active one.
    auto* procPage = dynamic_cast<TfrmCodeEditor*>(w->ActiveEditor());
    procPage->SetText("program m;\nprocedure Init; begin end;\nbegin\nend.");
    WaitForParse(*procPage);
    w->UpdateActions();
    w->Action("actFrmList")->trigger();
    auto* procs = w->findChild<TfrmProcsList*>();
    QVERIFY(procs && procs->isVisible());
    QCOMPARE(w->findChildren<TfrmProcsList*>().size(), 1);
    // Unlike the code tree, this list has no uses node, so main comes first.
    QCOMPARE(procs->List()->topLevelItemCount(), 2);
    QCOMPARE(procs->List()->topLevelItem(0)->text(0), QString("main"));
    QCOMPARE(procs->List()->topLevelItem(1)->text(0), QString("Init"));
    procs->hide();
    // Closing the page takes its tree out of the explorer.
    w->SetActivePage(1);
    // Zero means that the page was closed. Other pages remain open, so the explorer has to show
    // one of their trees instead of none.
    QCOMPARE(w->CloseActivePage(), 0);
    QVERIFY(explorer->ShownCodeTree() != nullptr);
  }
};

KESTREL_QTEST_MAIN(CodeEditorTest)
#include "code_editor_test.moc"
