// The composed main window with real keys and clicks: user tools found on PATH, the project
// setup's clock box, F1 from every window and the Help menu's web commands, the editor
// options dialog with every setting, "AutoComplete.act" after typing a template, the
// transparency note, and printing (line numbers, selection, PDF, nothing written).
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <sys/stat.h>

#include "IdeClasses.h"
#include "IdeOptions.h"
#include "IniFile.h"
#include "NumberText.h"
#include "OptionsStore.h"
#include "SPHTMLHelp.h"
#include "ScriptedPrompter.h"
#include "ToolsFile.h"
#include "composed_window.h"
#include "dlgOptons.h"
#include "OptionsAutoCompletePage.h"
#include "OptionsEditorPage.h"
#include "frmProjectSetup.h"
#include "unPrintPreview.h"

namespace {

// Runs `inspect` on the modal window of object name `name` once it is up (polled while the
// caller's exec runs); answers a flag that tells whether it was found.
std::shared_ptr<bool> WhenModal(const QString& name, std::function<void(QWidget*)> inspect, int timeoutMs = 5000) {
  // Heap state, copied as pointers into the lambda: this function returns before the timer first
  // fires, so nothing here may live on its stack. The caller reads the flag only after its
  // blocking exec has ended.
  auto found = std::make_shared<bool>(false);
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  poll->setInterval(30);
  QObject::connect(poll, &QTimer::timeout, [=] {
    // activeModalWidget gives the modal window on top, so a dialog opened from another dialog is
    // matched by its own name while the outer one is still open. The timer is stopped before
    // inspect runs, because inspect spins the event loop and would otherwise be entered again.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name && modal->isVisible()) {
      poll->stop();
      *found = true;
      QTest::qWait(50);
      inspect(modal);
    } else if (clock->elapsed() > timeoutMs) {
      poll->stop();
    }
    // Reached after a match and after a timeout alike. The timer is still inside its own signal,
    // so it goes through deleteLater; the clock has no such tie and is deleted at once.
    if (!poll->isActive()) {
      poll->deleteLater();
      delete clock;
    }
  });
  poll->start();
  return found;
}

void ClickCentre(QWidget* w) { composed::Click(w, w->rect().center()); }

// Ink (non-white pixels) of a page image.
int Ink(const QImage& image) {
  // Only pixels darker than grey 160 of 255 count, so pale anti-aliased edges and light tints are
  // left out.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) ++n;
  return n;
}

// The first page of a print onto an image; `width` gets the ink's horizontal extent.
QImage PrintedPage(TEditorPrinter& printer, QsciScintilla& ed, long start, long end, int* width = nullptr) {
  QImage page(800, 1100, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  printer.PrintOnto(p, ed, start, end, [] { return false; });
  // Painting has to be finished before the pixels are read and the image leaves the function.
  p.end();
  if (width) {
    // Starting with lo past the right edge and hi at -1 makes a blank page end with hi < lo, which
    // gives 0. Otherwise the result is a distance between columns: ink from column 100 to 140
    // gives 40.
    int lo = page.width(), hi = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 160) lo = std::min(lo, x), hi = std::max(hi, x);
    *width = hi < lo ? 0 : hi - lo;
  }
  return page;
}

QString UserFile(const QString& name) { return QString::fromStdString(UserSettingsFile(name.toStdString())); }

}  // namespace

// Each test slot installs its prompter first, then builds its own main window; the settings files
// a slot needs are written before composed::Make. Preferences and the print preview block in exec,
// so WhenModal is armed before the key press that opens them, and results are checked after the
// press returns. Settings files and the help service are shared by the slots, which is why cleanup
// resets them.
class ToolsHelpPrintOptionsTest : public QObject {
  Q_OBJECT
private slots:
  // QtTest calls this after each test slot and each data row, also when a check has failed.
  // Removing a file that was not created does no harm, so the list need not match what a slot
  // wrote.
  void cleanup() {
    QFile::remove(UserFile("Tools.ini"));
    QFile::remove(UserFile("settings.ini"));
    QFile::remove(UserFile("options.ini"));
    QFile::remove(UserFile("AutoComplete.act"));
    HelpService().CloseAll();
  }

  void userToolGivenByBareNameRunsFromPathAndAMissingOneNamesTheFolders() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    QTemporaryDir dir;
    const QString bin = dir.path() + "/bin", out = dir.path() + "/out.txt";
    QVERIFY(QDir().mkpath(bin));
    // The script joins its arguments with spaces and writes them to out.txt, so the file shows the
    // parameters after the macros were replaced.
    composed::Write(bin + "/kestrel-probe-tool", ("#!/bin/sh\necho \"$@\" > '" + out + "'\n").toUtf8());
    ::chmod((bin + "/kestrel-probe-tool").toLocal8Bit().constData(), 0755);
    const QByteArray oldPath = qgetenv("PATH");
    // The new folder goes first and the old PATH stays behind it. The message check below relies
    // on both: it expects this folder right after the bracket and then a comma, so a second folder
    // must follow.
    qputenv("PATH", (bin + ":" + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    // The tool is named without a folder, so it can only be found through PATH. Its two macros
    // must arrive as the project's device name and clock.
    TTool found{"kestrel-probe-tool", "%CHIP_NAME %CLOCK", TextToShortCut("Shift+Ctrl+F7"), "Probe"};
    TTool missing{"kestrel-no-such-tool", "", TextToShortCut("Shift+Ctrl+F8"), "Missing"};
    QVERIFY(WriteToolsFile(UserSettingsFile("Tools.ini"), {found, missing}));

    auto w = composed::Make({composed::CopyBlink(dir.path())});
    QVERIFY(composed::Show(*w));
    QVERIFY(composed::FocusEditor(*w));
    composed::Press(QKeySequence("Ctrl+Shift+F7"));
    // The tool is a process of its own, so its output needs a wait. The shell creates the file
    // empty before echo writes to it, so the wait is for a size above 0 and not for the file to
    // exist.
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 5000), "the tool on PATH did not run");
    QCOMPARE(QString(composed::Read(out)).trimmed(),
             QString::fromStdString(w->ProjectInfo().DeviceName) + " " +
                 QString::fromStdString(platform::FloatToText(w->ProjectInfo().Clock)));
    // With no message so far, the single one counted after the next key must come from the missing
    // tool.
    QCOMPARE(prompter.Messages().size(), 0);

    composed::Press(QKeySequence("Ctrl+Shift+F8"));
    QCOMPARE(prompter.Messages().size(), 1);
    const QString message = prompter.Messages().first();
    // Only the start is compared, since the folders listed after the first depend on the machine's
    // PATH.
    QVERIFY2(message.startsWith("Cannot run \"kestrel-no-such-tool\": no executable file of that name was found in the "
                                "folders of PATH (" + bin + ", "),
             qPrintable(message));
    // The environment belongs to the whole process, so the slots that follow would otherwise
    // search the temporary folder too.
    qputenv("PATH", oldPath);
  }

  void clockBoxTakesCompleteValuesAndRefusesWhatTheBuildRefuses() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    QTemporaryDir dir;
    auto w = composed::Make({composed::CopyBlink(dir.path())});
    QVERIFY(composed::Show(*w));
    QDockWidget* dock = composed::Dock(*w, "frmProjectSetup");
    QVERIFY(dock);
    dock->show();
    auto* setup = qobject_cast<TfrmProjectSetup*>(dock->widget());
    QVERIFY(setup);
    // A "0" in a Qt input mask is a digit that may stay blank. Typing the dot jumps to the
    // decimals, so "12." leaves the third whole digit empty, and completeness here depends on the
    // six decimals.
    QCOMPARE(setup->meDeviceClock->inputMask(), QString("000.000000"));
    const double before = w->ProjectInfo().Clock;
    // Home and then Shift+End select the whole content, so the typed text replaces it. A failing
    // QVERIFY in here leaves only the lambda; the slot goes on, already marked as failed.
    auto retype = [&](const QString& text) {
      QVERIFY(composed::FocusOn(setup->meDeviceClock));
      composed::Key(Qt::Key_Home);
      composed::Key(Qt::Key_End, Qt::ShiftModifier);
      composed::Type(text);
    };
    // Half typed: nothing changes; the sixth decimal completes it.
    retype("12.00000");
    QCOMPARE(w->ProjectInfo().Clock, before);
    composed::Type("1");
    // QCOMPARE allows doubles a relative difference of about 1 in 10^12. 12.000001 and 12 differ
    // by about 8 in 10^8, so the last decimal really is checked.
    QCOMPARE(w->ProjectInfo().Clock, 12.000001);
    QVERIFY(setup->lblClockMessage->text().isEmpty());
    // Values the build refuses stay out of the project, with the build's words.
    retype("25.000000");
    // The text is complete but over the limit: the project keeps the last accepted value, not the
    // one it had when the slot began.
    QCOMPARE(w->ProjectInfo().Clock, 12.000001);
    QCOMPARE(setup->lblClockMessage->text(), QString("Device clock cannot be over 20MHz."));
    composed::Shot(dock, "project-setup-refused-clock");
    retype("0.000000");
    QCOMPARE(setup->lblClockMessage->text(), QString("Device clock cannot be zero."));
    QCOMPARE(w->ProjectInfo().Clock, 12.000001);
    // Leaving the box shows the project's clock again.
    QVERIFY(composed::FocusEditor(*w));
    // The box still held the refused "0.000000" when it lost the focus, so this text must have
    // been put back from the project.
    QCOMPARE(setup->ClockText(), QString("12.000001"));
    // Five decimals are still blank, so this is an unfinished entry. Leaving the box must drop it
    // and not read it as 8.5.
    retype("8.5");
    QVERIFY(composed::FocusEditor(*w));
    QCOMPARE(setup->ClockText(), QString("12.000001"));
    QCOMPARE(w->ProjectInfo().Clock, 12.000001);
  }

  void f1ReachesTheHelpFromEveryWindowAndWebCommandsFollowTheirSettings() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    // Only WebPage gets an address. The checks of the Help menu at the end of the slot depend on
    // the other two commands having none.
    composed::Write(UserFile("settings.ini"), "[Help]\nWebPage=https://example.org/\n");
    QTemporaryDir dir;
    auto w = composed::Make({composed::CopyBlink(dir.path())});
    QVERIFY(composed::Show(*w));
    QVERIFY(HelpService().Available());
    // Waits up to two seconds for a visible help window whose source contains the page name. The
    // window is fetched again at each try, as it may not exist until F1 has been handled.
    auto helpShows = [](const QString& page) {
      return QTest::qWaitFor(
          [&] { return HelpService().Window() && HelpService().Window()->isVisible() && HelpService().Window()->CurrentSource().contains(page); },
          2000);
    };
    // The serial terminal, a window of its own.
    w->Action("actTerminal")->trigger();
    // The terminal is looked up among the application's top-level widgets by object name, and a
    // hidden window of that name does not count.
    QWidget* terminal = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->objectName() == "frmTerminal" && t->isVisible()) terminal = t;
    QVERIFY(terminal);
    QVERIFY(composed::FocusOn(terminal->findChild<QLineEdit*>("SendEdit")));
    composed::Key(Qt::Key_F1);
    QVERIFY2(helpShows("terminal.html"), qPrintable(HelpService().Window() ? HelpService().Window()->CurrentSource() : "no help"));
    terminal->close();
    // Closed between the steps so that the next F1 has to bring up the help itself instead of
    // finding it already open.
    HelpService().CloseAll();
    // A floating panel: the code explorer's keys tree.
    QDockWidget* explorer = composed::Dock(*w, "frmCodeExplorer");
    explorer->show();
    // Floating makes the panel a top-level window, so F1 is pressed outside the main window.
    explorer->setFloating(true);
    auto* keys = explorer->widget()->findChild<QTreeWidget*>("TreeView1");
    QVERIFY(keys);
    // A widget on a hidden tab cannot take the focus, so its tab is brought to the front first.
    // The loop is needed because a page's direct parent is the tab widget's inner stack, not the
    // tab widget. Without a tab widget the walk ends at null and the switch is skipped.
    auto* pages = keys->parentWidget();
    while (pages && !qobject_cast<QTabWidget*>(pages)) pages = pages->parentWidget();
    if (auto* tabs = qobject_cast<QTabWidget*>(pages)) tabs->setCurrentWidget(keys);
    QVERIFY(composed::FocusOn(keys));
    composed::Key(Qt::Key_F1);
    QVERIFY(helpShows("keys.html"));
    explorer->setFloating(false);
    HelpService().CloseAll();
    // The main window's editor page: the word at the caret.
    QsciScintilla* text = composed::FocusEditor(*w);
    QVERIFY(text);
    // Lines and columns count from 0, so this is the third line, before its third character.
    text->setCursorPosition(2, 2);  // in "program"
    composed::Key(Qt::Key_F1);
    QVERIFY(helpShows("dialect.html"));
    HelpService().CloseAll();

    // Help menu: only the command with an address is there.
    QVERIFY(QTest::qWaitFor([&] { return w->Action("actWeb")->isVisible(); }, 2000));
    QVERIFY(w->Action("actWeb")->isEnabled());
    // Checked after the wait for the web page command, so a hidden command here does not merely
    // mean that the settings had not been applied yet.
    QVERIFY(!w->Action("actForum")->isVisible());
    QVERIFY(!w->Action("actCheckforUpdate")->isVisible());
    QVERIFY(composed::MenuTexts(w->Menu("Help")).contains("Veltrona Web Page"));
    QCOMPARE(prompter.Unexpected(), 0);
  }

  void editorOptionsDialogOffersEverySettingStoredAndApplied() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    QTemporaryDir dir;
    auto w = composed::Make({composed::CopyBlink(dir.path())});
    QVERIFY(composed::Show(*w));
    QVERIFY(composed::FocusEditor(*w));
    bool sawEditorDialog = false;
    // Armed before F12 is pressed, because that press does not return until the dialog closes.
    // Control then runs from this handler into the nested one for the editor settings, back here
    // to confirm Preferences, and last to the checks of what was stored.
    auto options = WhenModal("frmOptionsDlg", [&](QWidget* top) {
      auto* d = qobject_cast<TfrmOptionsDlg*>(top);
      d->ShowPage("Editor");
      composed::Shot(d, "options-editor-page");
      auto inner = WhenModal("dlgEditorSettings", [&](QWidget* e) {
        sawEditorDialog = true;
        for (const char* name : {"InsertCaret", "OverwriteCaret", "SelectionMode", "RightEdgeColor", "MaxScrollWidth",
                                 "WantTabs", "WantReturns", "Keystrokes", "FontName", "TabWidth", "RightEdge"})
          QVERIFY2(e->findChild<QWidget*>(name), name);
        composed::Shot(e, "editor-options-dialog");
        // Real keys: the insert caret to "Block", columns selection, Tab not wanted.
        QVERIFY(composed::FocusOn(e->findChild<QComboBox*>("InsertCaret")));
        // Three steps down from the default caret reach the entry stored as ctBlock below. Another
        // default or another order of the list would need another count.
        for (int i = 0; i < 3; ++i) composed::Key(Qt::Key_Down);
        QVERIFY(composed::FocusOn(e->findChild<QComboBox*>("SelectionMode")));
        composed::Key(Qt::Key_Down);
        QVERIFY(composed::FocusOn(e->findChild<QCheckBox*>("WantTabs")));
        // Space toggles the box, so this clears it only because WantTabs starts out checked.
        composed::Key(Qt::Key_Space);
        auto* scroll = e->findChild<QSpinBox*>("MaxScrollWidth");
        QVERIFY(composed::FocusOn(scroll));
        // Without the selection the digits would be added to the number already in the box.
        scroll->selectAll();
        composed::Type("300");
        // The key map: a new key for "Delete line".
        auto* keys = e->findChild<QTableWidget*>("Keystrokes");
        // The row is found by the command its combo box holds, so the order of the key map does
        // not matter; -1 means the command is not there.
        int row = -1;
        for (int r = 0; r < keys->rowCount(); ++r)
          if (qobject_cast<QComboBox*>(keys->cellWidget(r, 0))->currentData().toString() == "ecDeleteLine") row = r;
        QVERIFY(row >= 0);
        QCOMPARE(keys->item(row, 1)->text(), QString("Ctrl+Y"));
        QVERIFY(composed::FocusOn(keys));
        keys->setCurrentCell(row, 1);
        // F2 opens the cell's editor, a widget the table creates on the spot. It has the focus
        // then, and that is how the next line gets hold of it.
        composed::Key(Qt::Key_F2);
        QWidget* editor = composed::Focused();
        QVERIFY(editor && editor != keys);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
        // Typed as characters into the cell, not pressed as a key combination. The old text was
        // selected first, so it is replaced, and Return hands the new text to the cell before OK
        // is clicked.
        composed::Type("Shift+Ctrl+K");
        composed::Key(Qt::Key_Return);
        ClickCentre(qobject_cast<QDialogButtonBox*>(e->findChild<QDialogButtonBox*>())->button(QDialogButtonBox::Ok));
      });
      // This click runs the editor dialog's own exec and returns once that dialog is closed, so
      // the inner flag can be read on the next line.
      ClickCentre(d->EditorPage->JvXPButton4);
      QVERIFY(*inner);
      ClickCentre(d->JvXPButton1);
    });
    composed::Press(QKeySequence("F12"));
    QVERIFY(*options);
    QVERIFY(sawEditorDialog);
    // Stored ...
    const TEditorSettings& s = IdeOptionsStore().Options.Editor;
    QCOMPARE(s.InsertCaret, int(ctBlock));
    QCOMPARE(s.SelectionMode, 1);
    QVERIFY(!s.WantTabs);
    QCOMPARE(s.MaxScrollWidth, 300);
    // Exactly one entry: the new key must be there and must not have been added twice.
    QVERIFY(std::count(s.Keystrokes.begin(), s.Keystrokes.end(), TEditorKeystroke{"ecDeleteLine", "Shift+Ctrl+K"}) == 1);
    // The file is read back on its own, since the options in memory could be right without having
    // been written. Carets are stored by name and switches as TRUE or FALSE.
    const platform::IniFile ini(UserSettingsFile("options.ini"));
    QCOMPARE(QString::fromStdString(ini.ReadString("frmOptionsDlg", "SynEdit1_InsertCaret", "")), QString("ctBlock"));
    QCOMPARE(QString::fromStdString(ini.ReadString("frmOptionsDlg", "SynEdit1_WantTabs", "")), QString("FALSE"));
    // ... and applied to the page: block caret, Tab leaves the text, the new key deletes a line.
    QsciScintilla* text = composed::FocusEditor(*w);
    QVERIFY(text);
    QCOMPARE(text->SendScintilla(QsciScintillaBase::SCI_GETCARETSTYLE), long(QsciScintillaBase::CARETSTYLE_BLOCK));
    const QString before = text->text();
    const int lines = text->lines();
    text->setCursorPosition(1, 0);
    // With WantTabs off, Tab moves the focus instead of indenting: the text must stay the same and
    // the focus must be elsewhere. The editor therefore needs the focus back before the next key.
    composed::Key(Qt::Key_Tab);
    QCOMPARE(text->text(), before);
    QVERIFY(composed::Focused() != text);
    QVERIFY(composed::FocusEditor(*w));
    text->setCursorPosition(1, 0);
    // The same combination as the stored "Shift+Ctrl+K"; only the order in which the modifiers are
    // written differs.
    composed::Press(QKeySequence("Ctrl+Shift+K"));
    QCOMPARE(text->lines(), lines - 1);
    QCOMPARE(prompter.Unexpected(), 0);
  }

  // Preferences, and the editor options behind its button, confirmed without a change store
  // what they were given: options.ini, Tools.ini and AutoComplete.act byte for byte. The
  // stored values are chosen where a control could not show them as they are: a font name
  // the system resolves to another family, a gutter shown without line numbers, an
  // auto-correct pair whose correction holds "=", the search folders of the options with a
  // project open and without.
  void unchangedDialogsStoreNothingNew_data() {
    // The rows cover three of the four combinations; a project without the editor dialog is left
    // out.
    QTest::addColumn<bool>("editorOptions");
    QTest::addColumn<bool>("project");
    QTest::newRow("Preferences") << false << false;
    QTest::newRow("Preferences and Editor Options") << true << false;
    QTest::newRow("with a project open") << true << true;
  }
  void unchangedDialogsStoreNothingNew() {
    QFETCH(bool, editorOptions);
    QFETCH(bool, project);
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    QTemporaryDir dir;
    // The slash at the end is part of the stored value, so a dialog that dropped it would show up
    // in the byte comparison.
    const QString folder = dir.path() + "/lib/";
    QVERIFY(QDir().mkpath(folder));
    TIdeOptions o;
    o.ReloadIndex = 2;
    o.Editor.FontName = "Courier New";
    o.Editor.FontSize = 13;
    o.Editor.GutterVisible = true;
    o.Editor.GutterShowLineNumbers = false;
    o.Editor.InsertMode = false;
    o.Editor.MaxUndo = 77;
    o.Editor.RightEdge = 100;
    o.Editor.RightEdgeColor = 0x123456;
    o.Editor.TabWidth = 3;
    o.Editor.ExtraLineSpacing = 2;
    o.Editor.WordWrap = true;
    o.Editor.WantReturns = false;
    o.Editor.SelectionMode = 2;
    o.Editor.InsertCaret = ctHalfBlock;
    o.Editor.OverwriteCaret = ctHorizontalLine;
    o.Editor.MaxScrollWidth = 500;
    o.Editor.Options = eoAutoIndent | eoTabIndent | eoTrimTrailingSpaces;
    // ecUndo appears twice on purpose: one command may have several keys, and a key map held by
    // command alone would lose one of them.
    o.Editor.Keystrokes = {{"ecUndo", "Ctrl+Z"}, {"ecUndo", "Alt+Backspace"}, {"ecDeleteLine", "Shift+Ctrl+K"}};
    o.AutoSaveMinutes = 7;
    // Both halves of the second pair hold "=". Joined by another "=" it would read a==b=x=y, with
    // four places where it could be cut.
    o.AutoCorrect = {{"teh", "the"}, {"a==b", "x=y"}};
    o.ColorScheme = "vessa";
    o.SetChecked("CheckBox2", true);
    o.SetChecked("CheckBox12", false);
    o.SetChecked("CBSourceLines", false);
    o.SetChecked("CheckBoxMessages", true);
    // Three different numbers, so that values swapped between the panels would be noticed.
    o.AlphaPosition = {10, 20, 30};
    o.SearchPaths = {folder.toStdString()};
    QVERIFY(SaveIdeOptions(UserSettingsFile("options.ini"), o));
    QVERIFY(WriteToolsFile(UserSettingsFile("Tools.ini"),
                           {TTool{"/bin/true", "%CHIP_NAME", TextToShortCut("Shift+Ctrl+F7"), "Probe"}}));
    // Four newlines follow "end;": the first ends that line, the second is an empty line of the
    // template, and the last two close the block. The template's own empty line must survive the
    // dialog.
    composed::Write(UserFile("AutoComplete.act"), "[blk | a block]\nbegin\n  |\nend;\n\n\n\n");
    const QStringList files = {"options.ini", "Tools.ini", "AutoComplete.act"};
    // The reference is read back from disk, so the files are compared with what the writers
    // produced. It is taken before the window is made, so a rewrite at start-up would be caught as
    // well.
    QMap<QString, QByteArray> before;
    for (const QString& f : files) before[f] = composed::Read(UserFile(f));

    auto w = composed::Make(project ? QStringList{composed::CopyBlink(dir.path())} : QStringList());
    QVERIFY(composed::Show(*w));
    bool sawEditorDialog = false;
    auto options = WhenModal("frmOptionsDlg", [&](QWidget* top) {
      auto* d = qobject_cast<TfrmOptionsDlg*>(top);
      if (editorOptions) {
        d->ShowPage("Editor");
        auto inner = WhenModal("dlgEditorSettings", [&](QWidget* e) {
          sawEditorDialog = true;
          ClickCentre(e->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
        });
        ClickCentre(d->EditorPage->JvXPButton4);
        QVERIFY(*inner);
      }
      ClickCentre(d->JvXPButton1);
    });
    // The tab bar takes the focus in the rows with a project and in the one without, so F12 is
    // sent the same way in all three.
    QVERIFY(composed::FocusOn(w->TabBar()));
    composed::Press(QKeySequence("F12"));
    QVERIFY(*options);
    // Checks both directions: the editor dialog must appear when the row asks for it and must not
    // when it does not.
    QCOMPARE(sawEditorDialog, editorOptions);
    for (const QString& f : files) {
      const QByteArray after = composed::Read(UserFile(f));
      if (after == before[f]) continue;
      // Name the first line that differs.
      const QList<QByteArray> a = before[f].split('\n'), b = after.split('\n');
      // Stops at the first line that differs or at the end of the shorter file, whose side is then
      // reported as empty. "A\nB" against "A\nC" stops at 1 and reports "B" became "C".
      int i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
      QFAIL(qPrintable(f + ": \"" + (i < a.size() ? a[i] : "") + "\" became \"" + (i < b.size() ? b[i] : "") + "\""));
    }
    // The options in memory must keep the requested font name too, not the family the system chose
    // for it.
    QCOMPARE(IdeOptionsStore().Options.Editor.FontName, std::string("Courier New"));
  }

  // A template's empty last lines stay in "AutoComplete.act" as typed; Ctrl+J inserts the
  // code up to its last line with text, so what follows the keyword is not pushed down.
  void typedTemplateKeepsItsEmptyLinesInTheFileButCtrlJInsertsNone() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    QTemporaryDir dir;
    auto w = composed::Make({composed::CopyBlink(dir.path())});
    QVERIFY(composed::Show(*w));
    QVERIFY(composed::FocusEditor(*w));
    auto options = WhenModal("frmOptionsDlg", [&](QWidget* top) {
      auto* d = qobject_cast<TfrmOptionsDlg*>(top);
      d->ShowPage("AutoComplete");
      ClickCentre(d->AutoCompletePage->JvXPButton15);  // Add
      QVERIFY(composed::FocusOn(d->AutoCompletePage->LabeledEdit3));
      // Only the keyword is filled in. The description stays empty, which is why the header
      // expected below is "[blk | ]".
      composed::Type("blk");
      QVERIFY(composed::FocusOn(d->AutoCompletePage->SynEdit2));
      // With auto-indent on, Return after "  |" would carry the two spaces over and the last line
      // would become "  end;".
      d->AutoCompletePage->SynEdit2->setAutoIndent(false);
      // Selects whatever the template's text box holds, so that the typing replaces it.
      composed::Key(Qt::Key_A, Qt::ControlModifier);
      composed::Type("begin");
      composed::Key(Qt::Key_Return);
      composed::Type("  |");
      composed::Key(Qt::Key_Return);
      composed::Type("end;");
      composed::Key(Qt::Key_Return);
      composed::Key(Qt::Key_Return);
      ClickCentre(d->JvXPButton1);
    });
    composed::Press(QKeySequence("F12"));
    QVERIFY(*options);
    const QByteArray file = composed::Read(UserFile("AutoComplete.act"));
    // Two typed empty lines are two lines, then the two empty lines that end the block.
    QVERIFY2(file.contains("[blk | ]\nbegin\n  |\nend;\n\n\n\n\n"), file.constData());
    // Ctrl+J in a page: "begin", the caret's line, "end;" and then the text that followed
    // the keyword on its line ("x"), with no empty line between.
    QsciScintilla* text = composed::FocusEditor(*w);
    QVERIFY(text);
    const QString first = text->text(0);
    const int lines = text->lines();
    // Return at the very start opens an empty line above the old first line. With "x" and then
    // "blk" typed at its start the line reads "blkx", with the caret between keyword and "x".
    text->setCursorPosition(0, 0);
    composed::Key(Qt::Key_Return);
    text->setCursorPosition(0, 0);
    composed::Type("x");
    text->setCursorPosition(0, 0);
    composed::Type("blk");
    composed::Key(Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(text->text(0).trimmed(), QString("begin"));
    QCOMPARE(text->text(2).trimmed(), QString("end;x"));
    QCOMPARE(text->text(3), first);
    // One line more from Return and two from a template of three lines, so the old first line is
    // now at index 3.
    QCOMPARE(text->lines(), lines + 1 + 2);
    int line = 0, index = 0;
    text->getCursorPosition(&line, &index);
    // The caret stands where the template has its "|": second line, after the two spaces.
    QCOMPARE(line, 1);
    QCOMPARE(index, 2);
    QCOMPARE(prompter.Unexpected(), 0);
  }

  void alphaPageSaysDockedPanelsStayOpaque() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    auto w = composed::Make();
    QVERIFY(composed::Show(*w));
    QDockWidget* messages = composed::Dock(*w, "frmMessage");
    messages->show();
    // The label for docked panels depends on this state, so the panel is docked before Preferences
    // opens.
    messages->setFloating(false);
    auto options = WhenModal("frmOptionsDlg", [&](QWidget* top) {
      auto* d = qobject_cast<TfrmOptionsDlg*>(top);
      // value(0) gives null when no item matches, which the next check catches. Without the
      // recursive flag only top-level items are searched.
      QTreeWidgetItem* alpha = d->TreeView1->findItems("Alpha Blending", Qt::MatchExactly).value(0);
      QVERIFY(alpha);
      // The click may land on another entry, so the page is chosen by setCurrentItem afterwards.
      ClickCentre(d->TreeView1);
      d->TreeView1->setCurrentItem(alpha);
      QCOMPARE(d->CurrentPage(), QString("Alpha Blending"));
      auto* note = d->findChild<QLabel*>("AlphaNote");
      QVERIFY(note && note->isVisible());
      QVERIFY(note->text().contains("docked in the main window stays opaque"));
      auto* docked = d->findChild<QLabel*>("AlphaDockedMessages");
      QVERIFY(docked && docked->isVisible());
      QCOMPARE(docked->text(), QString("Docked now: this panel stays opaque until it floats."));
      composed::Shot(d, "options-alpha-page");
      ClickCentre(d->JvXPButton2);
    });
    composed::Press(QKeySequence("F12"));
    QVERIFY(*options);
  }

  void printPreviewLineNumbersSelectionPdfAndAPrintThatWritesNothing() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    QTemporaryDir dir;
    auto w = composed::Make({composed::CopyBlink(dir.path())});
    QVERIFY(composed::Show(*w));
    QsciScintilla* text = composed::FocusEditor(*w);
    QVERIFY(text);
    // Select "ogra" inside the third line's "program".
    text->setCursorPosition(2, 2);
    for (int i = 0; i < 4; ++i) composed::Key(Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->selectedText(), QString("ogra"));
    const QString pdf = dir.path() + "/all.pdf", selection = dir.path() + "/selection.pdf";
    // Both answers are queued before the preview opens and serve the first "Print": Yes to the
    // offer of a file, then the file name.
    prompter.Answer(PromptButton::Yes).AnswerFile(pdf);  // no printer: "Print to File (PDF)"
    auto shown = WhenModal("frmPrintPreview", [&](QWidget* top) {
      auto* preview = qobject_cast<TfrmPrintPreview*>(top);
      QVERIFY(preview->windowState() & Qt::WindowMaximized);
      // The pages are laid out only after the window is up, so the count may be 0 at first.
      QVERIFY(QTest::qWaitFor([&] { return preview->PageCount() > 0; }, 3000));
      composed::Shot(preview, "print-preview-line-numbers");
      auto* bar = preview->findChild<QToolBar*>("ToolBar");
      auto button = [&](const QString& hint) { return bar->widgetForAction(preview->Action(hint)); };
      // A button the tool bar shows is clicked; one beyond a small screen's width, in the
      // bar's overflow, is triggered as its menu item would.
      auto press = [&](const QString& hint) {
        QWidget* b = button(hint);
        if (b && b->isVisible() && preview->rect().contains(b->mapTo(preview, b->rect().center())))
          ClickCentre(b);
        else
          preview->Action(hint)->trigger();
      };
      QVERIFY(button("Print to File (PDF)"));
      // Line numbers: the same page has more ink with them than without.
      TEditorPrinter& printer = preview->Printer();
      QVERIFY(printer.Setup.LineNumbers);
      const int with = Ink(PrintedPage(printer, *text, 0, -1));
      printer.Setup.LineNumbers = false;
      const int without = Ink(PrintedPage(printer, *text, 0, -1));
      // The printer is a reference to the preview's own, so settings changed for a measurement
      // must be put back before the preview prints again.
      printer.Setup.LineNumbers = true;
      QVERIFY2(with > without + 50, qPrintable(QString("%1 %2").arg(with).arg(without)));
      // The selection prints its characters, not its whole line.
      const auto [start, end] = preview->PrintPositions({TfrmPrintPreview::TPrintRange::Selection});
      int selWidth = 0, lineWidth = 0;
      printer.Setup.LineNumbers = false;
      printer.Setup.PrintHeaderFooter = false;  // only the text's own ink
      PrintedPage(printer, *text, start, end, &selWidth);
      // The whole third line, from its start to the start of the fourth, as the measure for the
      // selection.
      PrintedPage(printer, *text, text->positionFromLineIndex(2, 0), text->positionFromLineIndex(3, 0), &lineWidth);
      printer.Setup.LineNumbers = true;
      printer.Setup.PrintHeaderFooter = true;
      QCOMPARE(end - start, 4L);
      QVERIFY2(selWidth > 0 && selWidth * 2 < lineWidth, qPrintable(QString("%1 %2").arg(selWidth).arg(lineWidth)));

      // "Print" with no printer offers the PDF file.
      preview->HasPrinter = [] { return false; };
      press("Print");
      QVERIFY(QFileInfo(pdf).size() > 0);
      // The print dialog's "Selection" into a file.
      preview->HasPrinter = [] { return true; };
      // Takes the place of the print dialog: it sets up the job, picks the range and answers true
      // to go on. The PDF output format sends the job to a file, so no real printer is needed.
      preview->AskPrint = [&](TEditorPrinter& job, TfrmPrintPreview::TPrintChoice& choice) {
        job.setOutputFormat(QPrinter::PdfFormat);
        job.setOutputFileName(selection);
        choice.Range = TfrmPrintPreview::TPrintRange::Selection;
        return true;
      };
      press("Print");
      QVERIFY(QFileInfo(selection).size() > 0);
      // A print that writes nothing says so; the preview goes on working.
      preview->AskPrint = [&](TEditorPrinter& job, TfrmPrintPreview::TPrintChoice&) {
        job.setOutputFormat(QPrinter::PdfFormat);
        // None of these folders exist, so the file cannot be created.
        job.setOutputFileName(dir.path() + "/no/such/folder/out.pdf");
        return true;
      };
      const int pages = preview->PageCount();
      press("Print");
      QVERIFY2(prompter.Messages().contains("Nothing was printed: \"" + dir.path() + "/no/such/folder/out.pdf\" could not be written."),
               qPrintable(prompter.Messages().join(" | ")));
      // The failed job must leave the preview's pages as they were; the zoom and close steps then
      // show that it still responds.
      QCOMPARE(preview->PageCount(), pages);
      press("Zoom in");
      QCOMPARE(preview->Zoom(), 150);
      // Ends the preview's exec, which lets the Ctrl+P press below return.
      press("Close");
    });
    composed::Press(QKeySequence("Ctrl+P"));
    QVERIFY(*shown);
    QCOMPARE(prompter.Unexpected(), 0);
  }
};

// The class is declared in a .cpp, so moc's output has to be included after it; without that the
// meta-object would be missing when linking.
KESTREL_QTEST_MAIN(ToolsHelpPrintOptionsTest)
#include "tools_help_print_options_test.moc"
