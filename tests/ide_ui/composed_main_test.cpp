// The main window as kestrel-ide composes it, driven by real key and mouse events.
#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>

#include "CompletionPopup.h"
#include "FindText.h"
#include "IdeOptions.h"
#include "IniFile.h"
#include "OptionsStore.h"
#include "Paths.h"
#include "ScriptedPrompter.h"
#include "composed_window.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "frmMessage.h"
#include "frmProcList.h"
#include "unCodeEditor.h"

namespace {

// The composed window with the page's code editor at hand.
struct Session : composed::Session {
  using composed::Session::Session;
  TfrmCodeEditor* Page() const { return dynamic_cast<TfrmCodeEditor*>(w->ActiveEditor()); }
};

}  // namespace

class ComposedMainTest : public QObject {
  Q_OBJECT
private slots:
  // Tab and Shift+Tab with a selection shift whole lines by the block indent and never
  // replace the selected text; one Undo takes a shift back.
  void tabShiftsSelectedLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("selection");  // line from, index from, line to, index to
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("selected");
    QTest::newRow("inside one line") << "  a := 1;\n" << QList<int>{0, 2, 0, 3} << false << "    a := 1;\n"
                                     << "a";
    QTest::newRow("unindent inside one line") << "  a := 1;\n" << QList<int>{0, 2, 0, 3} << true << "a := 1;\n"
                                              << "a";
    QTest::newRow("two lines, end at next line start")
        << "a;\nb;\nc;\n" << QList<int>{0, 0, 2, 0} << false << "  a;\n  b;\nc;\n" << "  a;\n  b;\n";
    QTest::newRow("unindent takes what blanks there are")
        << " a;\n   b;\nc;\n" << QList<int>{0, 1, 2, 1} << true << "a;\n b;\nc;\n" << "a;\n b;\nc";
    QTest::newRow("backwards selection") << "x;\ny;\n" << QList<int>{1, 1, 0, 1} << false << "  x;\n  y;\n"
                                         << ";\n  y";
  }
  void tabShiftsSelectedLines() {
    QFETCH(QString, text);
    QFETCH(QList<int>, selection);
    QFETCH(bool, shift);
    QFETCH(QString, expected);
    QFETCH(QString, selected);
    Session s(false);
    s.w->NewUnit();
    s.Page()->SetText(text);
    s.Page()->SetModified(false);
    QsciScintilla* editor = composed::FocusEditor(*s.w);
    QVERIFY(editor);
    // A backwards selection has its anchor after its caret.
    editor->SendScintilla(QsciScintilla::SCI_SETSEL,
                          editor->positionFromLineIndex(selection[0], selection[1]),
                          editor->positionFromLineIndex(selection[2], selection[3]));
    if (shift)
      composed::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    else
      composed::Key(Qt::Key_Tab);
    QCOMPARE(s.Page()->Text(), expected);
    QCOMPARE(editor->selectedText(), selected);
    composed::Press(QKeySequence("Ctrl+Z"));
    QCOMPARE(s.Page()->Text(), text);
  }

  // Every shortcut of the window's commands runs its command while an editor page, a docked
  // window or the window itself has the focus.
  void everyShortcutRunsItsCommand_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("editor page") << "editor";
    QTest::newRow("dock") << "dock";
    QTest::newRow("main window") << "main";
  }
  void everyShortcutRunsItsCommand() {
    QFETCH(QString, where);
    Session s;
    QStringList ran;
    QList<QAction*> keyed;
    for (QAction* a : s.w->Actions()) {
      if (a->shortcut().isEmpty()) continue;
      keyed << a;
      const QString name = a->objectName();
      s.w->SetActionHandler(name, [&ran, name] { ran << name; });
      s.w->SetActionEnabledRule(name, [] { return true; });
    }
    QVERIFY(keyed.size() > 40);
    QDockWidget* explorer = composed::Dock(*s.w, "frmCodeExplorer");
    QVERIFY(explorer);
    auto focus = [&]() -> bool {
      // A toggle may have hidden the dock the keys go to.
      for (QDockWidget* d : s.w->findChildren<QDockWidget*>())
        if (d != explorer) d->hide();
      if (where == "editor") return composed::FocusEditor(*s.w);
      if (where == "main") return composed::FocusOn(s.w->TabBar());
      explorer->show();
      auto* tree = composed::FirstFocusable<QTreeWidget>(explorer->widget());
      return tree && composed::FocusOn(tree);
    };
    QStringList missed;
    for (QAction* a : keyed) {
      QVERIFY2(focus(), qPrintable(where + ": no focus before " + a->objectName()));
      s.w->UpdateActions();
      ran.clear();
      composed::Press(a->shortcut());
      if (!ran.contains(a->objectName())) missed << a->objectName() + " (" + a->shortcut().toString() + ")";
    }
    QVERIFY2(missed.isEmpty(), qPrintable(where + ": " + missed.join(", ")));
  }

  // Auto-correct fixes the word before the caret as a blank or Tab ends it. With a selection
  // the key does something else (Tab shifts the lines, a blank replaces the selection): the
  // correction must not take the selection away first.
  void autoCorrectLeavesASelectionToItsKey_data() {
    QTest::addColumn<int>("from");  // the selection's start; it ends right after "teh"
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tab shifts the line") << 0 << int(Qt::Key_Tab) << "  a teh;\nb;\n";
    QTest::newRow("blank replaces the selection") << 0 << int(Qt::Key_Space) << " ;\nb;\n";
    QTest::newRow("without a selection the word is corrected") << 5 << int(Qt::Key_Space) << "a the ;\nb;\n";
  }
  void autoCorrectLeavesASelectionToItsKey() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(QString, expected);
    Session s(false);
    TOptionsStore& store = IdeOptionsStore();
    const auto kept = store.Options.AutoCorrect;
    store.Options.AutoCorrect = {{"teh", "the"}};
    QVERIFY(store.Flags() & ofAutoCorrect);
    s.w->NewUnit();
    s.Page()->SetText("a teh;\nb;\n");
    QsciScintilla* editor = composed::FocusEditor(*s.w);
    QVERIFY(editor);
    editor->setSelection(0, from, 0, 5);
    composed::Key(Qt::Key(key), Qt::NoModifier);
    const QString text = s.Page()->Text();
    store.Options.AutoCorrect = kept;
    QCOMPARE(text, expected);
  }

  // A project whose main unit is gone opens without a page for it and says which file it
  // looked for where: an empty page there would save made-up text under the unit's name. A
  // main unit stored in another case than the file's is found as units are.
  void missingMainUnitIsSaidAndGetsNoPage() {
    Session s(false);
    QTemporaryDir dir;
    const QString app = composed::CopyBlink(dir.path());
    QVERIFY(QFile::remove(dir.path() + "/blink.apas"));
    s.prompter.AnswerFile(app);
    s.w->Action("actOpenProject")->trigger();
    QCOMPARE(s.prompter.Messages(),
             QStringList{"Main unit \"blink.apas\" was not found in \"" + dir.path() + "/\"."});
    QCOMPARE(s.w->PageCount(), 0);
    QCOMPARE(QString::fromStdString(s.w->ProjectInfo().ProjectFile), app);
    QVERIFY(!QFileInfo::exists(dir.path() + "/blink.apas"));

    s.prompter.Clear();
    composed::Write(dir.path() + "/BLINK.APAS", "program blink;\nbegin\nend.\n");
    s.w->OpenFile(app);
    QVERIFY2(s.prompter.Messages().isEmpty(), qPrintable(s.prompter.Messages().join("|")));
    QCOMPARE(s.w->PageCount(), 1);
    QCOMPARE(s.w->ActiveEditor()->FileName(), dir.path() + "/BLINK.APAS");
  }

  // The editor's context menu is the window's: its commands with their enabled rules.
  void editorContextMenuIsTheWindows() {
    Session s;
    QsciScintilla* editor = composed::FocusEditor(*s.w);
    QVERIFY(editor);
    editor->setCursorPosition(0, 0);
    QStringList texts;
    QMap<QString, bool> enabled;
    const QPoint at(80, 20);
    QVERIFY(composed::ContextMenu(editor, at, [&](QMenu* m) {
      QVERIFY(m);
      QCOMPARE(m->objectName(), QString("PopupActionBar1"));
      texts = composed::MenuTexts(m);
      for (QAction* a : m->actions()) enabled[QString(a->text()).remove('&')] = a->isEnabled();
      composed::ScreenShot("editor-context-menu");
    }));
    QCOMPARE(texts, QStringList({"Add to Watch list", "Find Declaration", "-", "Comment", "Uncomment", "-",
                                 "Goto Delimiter", "Select To Delimiter", "-", "Cut", "Copy", "Paste", "-",
                                 "Select All"}));
    QVERIFY(!enabled["Add to Watch list"]);  // not debugging
    QVERIFY(!enabled["Cut"] && !enabled["Copy"]);
    QVERIFY(enabled["Comment"] && enabled["Select All"] && enabled["Find Declaration"]);
    // With a selection Cut and Copy are offered; the menu's Comment acts on the page.
    // (a right click outside the selection would move the caret: click on it)
    editor->setSelection(0, 0, 0, 7);
    const QString original = s.Page()->Text();
    const long inWord = editor->positionFromLineIndex(0, 3);
    const QPoint onSelection(static_cast<int>(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, inWord)),
                             static_cast<int>(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, inWord)) + 4);
    QVERIFY(composed::ContextMenu(editor, onSelection, [&](QMenu* m) {
      QVERIFY(composed::MenuItem(m, "Cut")->isEnabled());
      QVERIFY(composed::MenuItem(m, "Copy")->isEnabled());
      composed::MenuItem(m, "Comment")->trigger();
    }));
    QVERIFY2(s.Page()->Text().startsWith("{" + original.left(7) + "}"), qPrintable(s.Page()->Text().left(40)));
  }

  // The tab bar's menu: Close and Close All, for the tab clicked.
  void tabBarMenuClosesTheClickedTab() {
    Session s;
    QTemporaryDir dir;
    const QString other = composed::Write(dir.path() + "/other.apas", "unit other;\ninterface\nimplementation\nend.\n");
    s.w->OpenFile(other);
    QCOMPARE(s.w->PageCount(), 2);
    QCOMPARE(s.w->ActivePageIndex(), 1);
    QTabBar* tabs = s.w->TabBar();
    QStringList texts;
    QVERIFY(composed::ContextMenu(tabs, tabs->tabRect(0).center(), [&](QMenu* m) {
      QVERIFY(m);
      QCOMPARE(m->objectName(), QString("PopupActionBar2"));
      texts = composed::MenuTexts(m);
      QCOMPARE(s.w->ActivePageIndex(), 0);
      composed::ScreenShot("tab-bar-menu");
      composed::MenuItem(m, "Close")->trigger();
    }));
    QCOMPARE(texts, QStringList({"Close", "Close All"}));
    QTRY_COMPARE(s.w->PageCount(), 1);
    QCOMPARE(QFileInfo(s.w->ActiveEditor()->FileName()).fileName(), QString("other.apas"));
  }

  // The tab shows a modified page, and loses the mark on save, on undo back to the saved
  // text and on reload.
  void tabShowsModifiedPage() {
    Session s;
    QsciScintilla* editor = composed::FocusEditor(*s.w);
    QVERIFY(editor);
    const QString caption = s.w->PageCaption(0);
    QVERIFY(!s.w->TabMarked(0));
    QCOMPARE(s.w->TabBar()->tabText(0), caption);
    editor->setCursorPosition(0, 0);
    composed::Type("{a}");
    QVERIFY(s.w->TabMarked(0));
    QCOMPARE(s.w->TabBar()->tabText(0), caption + "*");
    composed::Shot(s.w.get(), "modified-tab");
    composed::Press(QKeySequence("Ctrl+S"));
    QVERIFY(!s.w->TabMarked(0));
    QCOMPARE(s.w->TabBar()->tabText(0), caption);
    // Undo back to the saved text.
    composed::Type("b");
    QVERIFY(s.w->TabMarked(0));
    composed::Press(QKeySequence("Ctrl+Z"));
    QVERIFY(!s.w->ActiveEditor()->Modified());
    QVERIFY(!s.w->TabMarked(0));
    // A reload of a modified page.
    composed::Type("c");
    QVERIFY(s.w->TabMarked(0));
    const QString path = s.w->ActiveEditor()->FileName();
    composed::Write(path, "program blink;\nbegin\nend.\n");
    QFile(path).open(QIODevice::ReadWrite);  // (the stamp below decides)
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    s.prompter.Answer(PromptButton::Yes);
    s.w->ActiveEditor()->CheckFileChanged();
    QCOMPARE(s.w->ActiveEditor()->Text(), QString("program blink;\nbegin\nend.\n"));
    QVERIFY(!s.w->TabMarked(0));
  }

  // "." after a name opens the completion list as Ctrl+Space does.
  void dotOpensCompletion() {
    Session s;
    QsciScintilla* editor = composed::FocusEditor(*s.w);
    QVERIFY(editor);
    editor->setCursorPosition(editor->lines() - 1, 0);
    composed::Type("x");
    QVERIFY(!s.Page()->CompletionPopup() || !s.Page()->CompletionPopup()->isVisible());
    composed::Type(".");
    QTRY_VERIFY(s.Page()->CompletionPopup() && s.Page()->CompletionPopup()->isVisible());
    QVERIFY(s.Page()->CompletionPopup()->Listed().contains("Delay_ms"));
    composed::ScreenShot("completion-after-dot");
    composed::Key(Qt::Key_Escape);
    QVERIFY(!s.Page()->CompletionPopup()->isVisible());
  }

  // A file changed on disk is noticed for the page in front when it changes, not only on a
  // page switch.
  void changedFileNoticedForActivePage() {
    Session s;
    const QString path = s.w->ActiveEditor()->FileName();
    composed::Write(path, "program blink;\n{changed}\nbegin\nend.\n");
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    s.prompter.Answer(PromptButton::Yes);
    QTRY_VERIFY(s.w->ActiveEditor()->Text().contains("{changed}"));
    QCOMPARE(s.prompter.Messages().filter("date/time has changed").size(), 1);
    // Answered once, the same change is not asked about again.
    s.Idle();
    QCOMPARE(s.prompter.Messages().filter("date/time has changed").size(), 1);
  }

  // View and Tools toggles keep their check marks equal to their windows' visibility.
  void togglesFollowTheirWindows() {
    Session s;
    QAction* convert = s.w->Action("actConvert");
    QDockWidget* convertDock = composed::Dock(*s.w, "frmConvertor");
    QVERIFY(convertDock);
    QVERIFY(!convertDock->isVisible() && !convert->isChecked());
    convert->trigger();
    QVERIFY(convertDock->isVisible() && convert->isChecked());
    convert->trigger();
    QVERIFY(!convertDock->isVisible() && !convert->isChecked());
    // The dock's own close button.
    convert->trigger();
    convertDock->close();
    s.Idle();
    QVERIFY(!convert->isChecked());

    QAction* ascii = s.w->Action("actAsciiChart");
    auto* chart = s.w->findChild<TfrmAscii*>();
    ascii->trigger();
    QVERIFY(chart->isVisible());
    s.Idle();
    QVERIFY(ascii->isChecked());
    chart->close();  // its own close button
    s.Idle();
    QVERIFY(!ascii->isChecked());
    ascii->trigger();
    s.Idle();
    QVERIFY(chart->isVisible() && ascii->isChecked());
    ascii->trigger();
    s.Idle();
    QVERIFY(!chart->isVisible() && !ascii->isChecked());

    // One procedures list, toggled by Ctrl+L from the editor.
    QCOMPARE(s.w->findChildren<TfrmProcsList*>().size(), 1);
    auto* procs = s.w->findChild<TfrmProcsList*>();
    QVERIFY(composed::FocusEditor(*s.w));
    s.w->UpdateActions();
    composed::Press(QKeySequence("Ctrl+L"));
    QVERIFY(procs->isVisible());
    s.Idle();
    QVERIFY(s.w->Action("actFrmList")->isChecked());
    QTest::keyClick(procs->List(), Qt::Key_Escape);  // the list's own key: it closes
    s.Idle();
    QVERIFY(!procs->isVisible());
    QVERIFY(!s.w->Action("actFrmList")->isChecked());
  }

  // Code To HTML writes the source's name with ".html" in place of its extension.
  void codeToHtmlNamesItsFile() {
    Session s;
    s.w->UpdateActions();
    s.w->Action("actCodeToHTML")->trigger();
    const QString html = s.dir.path() + "/blink.html";
    QVERIFY(QFileInfo::exists(html));
    QVERIFY(!QFileInfo::exists(s.dir.path() + "/blink.apas.html"));
    QCOMPARE(s.w->ActiveEditor()->FileName(), html);
  }
};

KESTREL_QTEST_MAIN(ComposedMainTest)
#include "composed_main_test.moc"
