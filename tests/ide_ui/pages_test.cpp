// Editor pages and file commands, projects, builds and tools of the main window.
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <sys/stat.h>

#include "FileSizeLimit.h"

#include "ExternalTools.h"
#include "IniFile.h"
#include "Registry.h"
#include "frmMessage.h"
#include "frmProgress.h"
#include "frmWizard.h"
#include "shell_fixture.h"
#include "unMessages.h"

using namespace shell_fixture;

// Runs the main window through page, project, build and tool commands and checks the page list,
// the files on disk and the messages shown. The tests share one scripted prompter, which stands in
// for the user: an answer is queued first, then the command that asks is called, then the recorded
// messages are compared. Each test makes its own window with MakeMain, and tests that touch files
// put them in a temporary folder. Build tests work on a copy of the blink sample and hook into the
// build driver, or replace the launcher, to act in the middle of a run or to record what would be
// started.
class PagesTest : public QObject {
  Q_OBJECT
  ScriptedPrompter prompter;
  // Declared after the prompter it refers to: members are built in this order and destroyed in
  // reverse, so the scope ends while the prompter still exists.
  PrompterScope scope{prompter};

private slots:
  // Qt Test calls this before each test function. Several tests compare the whole message list or
  // its first entry, so messages left from an earlier test would make them fail.
  void init() { prompter.Clear(); }

  // Follows the caption counter: the first new page is Unit2, opening Alpha uses up 3, and the
  // next new page is Unit4 although it is the third page.
  void newPagesCountFromTwoAndOpeningTwiceActivates() {
    QTemporaryDir dir;
    auto w = MakeMain();
    w->NewUnit();
    QCOMPARE(w->PageCaption(0), QString("Unit2"));
    const QString a = Write(dir.path() + "/Alpha.apas", "unit Alpha;");
    w->OpenFile(a);
    w->NewUnit();
    QCOMPARE(w->PageCaption(2), QString("Unit4"));  // opening a file advances the counter too
    QVERIFY(w->Page(0)->Modified());
    QCOMPARE(w->Page(0)->Text(), QString("unit ;\n\nimplementation\n\nend."));
    // The same path in other letter case must find the page already open at index 1. If it were
    // taken for a different file, a fourth page would appear. The recent list takes the path as it
    // was given here, not the one the page was opened with.
    w->OpenFile(dir.path() + "/ALPHA.apas");
    QCOMPARE(w->PageCount(), 3);
    QCOMPARE(w->ActivePageIndex(), 1);
    QCOMPARE(w->RecentFiles().first(), dir.path() + "/ALPHA.apas");
    // A missing file: a page with the program template, captioned without extension, unnamed.
    w->OpenFile(dir.path() + "/later.apas");
    // Unlike a new unit, which gets the unit template and a numbered caption, this page is named
    // after the path asked for. The page stays without a file name, so nothing ties it to a file
    // that does not exist.
    QCOMPARE(w->PageCaption(3), QString("later"));
    QVERIFY(w->ActiveEditor()->FileName().isEmpty());
    QCOMPARE(w->ActiveEditor()->Text(), QString("program ;\n\nbegin\n\nend."));
    // Ctrl+Tab goes round.
    w->UpdateActions();
    // A disabled QAction ignores trigger(), so the actions are updated by hand first. The active
    // page is the last one, index 3 of 4, so the next one is index 0.
    w->Action("actNextTab")->trigger();
    QCOMPARE(w->ActivePageIndex(), 0);
  }

  // CloseActivePage returns 0 when the page is gone and 2 when it stays, whether the user
  // cancelled or the save failed.
  void closeQuestionsCancelAndFailedSaveKeepThePage() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString a = Write(dir.path() + "/a.apas", "unit a;");
    w->OpenFile(a);
    // The changed text is what makes the close ask; the freshly opened page would have nothing to
    // save.
    w->ActiveEditor()->SetText("unit a; { changed }");
    prompter.Answer(PromptButton::Cancel);
    QCOMPARE(w->CloseActivePage(), 2);
    QCOMPARE(prompter.Messages().last(), "Do you want to save changes to " + a);
    QCOMPARE(w->PageCount(), 1);

    // Yes saves into its own file, through a temporary file renamed into place.
    prompter.Answer(PromptButton::Yes);
    QCOMPARE(w->CloseActivePage(), 0);
    QCOMPARE(Read(a), QByteArray("unit a; { changed }"));

    // An unnamed page asks with its caption; a save that fails keeps the page and says so.
    w->NewUnit();
    // A regular file is used as if it were a folder, so creating sub.apas below it fails whatever
    // rights the test runs with.
    Write(dir.path() + "/plainfile", "x");
    // Two answers are needed in this order: Yes to the save question, then a file name, because
    // the page has none of its own.
    prompter.Answer(PromptButton::Yes).AnswerFile(dir.path() + "/plainfile/sub.apas");
    QCOMPARE(w->CloseActivePage(), 2);
    QCOMPARE(w->PageCount(), 1);
    // Opening a.apas took number 2, so this page is Unit3. Closing a.apas did not give its number
    // back.
    QVERIFY2(prompter.Messages().contains("Do you want to save changes to Unit3"), qPrintable(prompter.Messages().join("|")));
    QVERIFY(prompter.Messages().contains("File \"" + dir.path() + "/plainfile/sub.apas\" is not saved."));

    // Close All without a project asks page by page; Cancel stops it.
    prompter.Answer(PromptButton::Cancel);
    // The page left by the failed save is still open and still modified, so it is the one asked
    // about here. A result other than 0 tells the caller that pages remain.
    QVERIFY(w->CloseAllPages() != 0);
    QCOMPARE(w->PageCount(), 1);
    QCOMPARE(prompter.Unexpected(), 0);
  }

  // Files that would lose text: one with a NUL byte is refused (the editor would show and
  // save only what stands before it), a FIFO or a file that cannot be read gets no page bound
  // to its name, and a save on a full disk fails loudly, keeps the page modified and leaves
  // the old file whole.
  void hostileFilesNeverLoseText() {
    QTemporaryDir dir;
    auto w = MakeMain();
    // The length is passed because the constructor would otherwise stop at the NUL. It counts 7
    // characters before the NUL, the NUL itself and 12 after it, 20 in all.
    const QByteArray withNul("unit a;\0{ the rest }", 20);
    const QString nul = Write(dir.path() + "/nul.apas", withNul);
    w->OpenFile(nul);
    // The whole list is compared, so a second message would fail the test as well as a missing
    // one.
    QCOMPARE(prompter.Messages(), QStringList({"\"" + nul + "\" holds NUL bytes: it is not a text file and cannot be edited."}));
    QCOMPARE(w->PageCount(), 0);
    QCOMPARE(Read(nul), withNul);

    const QString fifo = dir.path() + "/fifo.apas";
    // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. The
    // kind of file has to be found out before it is read, or the test would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    prompter.Clear();
    w->OpenFile(fifo);
    QCOMPARE(w->PageCount(), 0);
    QCOMPARE(prompter.Messages(), QStringList({"\"" + fifo + "\" is not a regular file."}));

    // The sizes matter: the new text of 900 characters does not fit under the limit of 200 set
    // below, so the write breaks off part way. The 880 old bytes must survive that.
    const QByteArray old(880, 'x');
    const QString a = Write(dir.path() + "/a.apas", old);
    w->OpenFile(a);
    QCOMPARE(w->PageCount(), 1);
    w->ActiveEditor()->SetText(QString(900, 'y'));
    prompter.Clear();
    {
      // The limit is lifted at the closing brace, so it covers the save and nothing that follows.
      ScopedFileSizeLimit full(200);
      QVERIFY(!w->SaveActiveEditor());
    }
    QCOMPARE(Read(a), old);
    // The page has to stay modified after the failed save, otherwise the close below would drop
    // the text without asking.
    QVERIFY(w->ActiveEditor()->Modified());
    QVERIFY(prompter.Messages().contains("File \"" + a + "\" is not saved."));
    // The three are nul.apas, fifo.apas and a.apas; a fourth would be a temporary file left by the
    // failed save. QDir::System is needed for the FIFO to be listed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 3);
    // The close still asks; No drops the edit, and the file is as it was.
    prompter.Answer(PromptButton::No);
    QCOMPARE(w->CloseActivePage(), 0);
    QVERIFY(prompter.Messages().contains("Do you want to save changes to " + a));
    QCOMPARE(Read(a), old);
    QCOMPARE(prompter.Unexpected(), 0);
  }

  // Both the box and the editor have all their text selected, so a cut sent to the wrong one would
  // show as an emptied editor.
  void clipboardActsOnAFocusedBoxBeforeTheEditor() {
    auto w = MakeMain();
    w->show();
    // A widget gets the keyboard focus only in a window that is shown and active, so the test
    // waits for the window before it sets the focus.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->NewUnit();
    w->ActiveEditor()->SetText("editor text");
    w->ActiveEditor()->SelectAll();
    // The main window is the parent and deletes the box.
    auto* box = new QLineEdit("FF", w.get());
    box->show();
    box->setFocus();
    box->selectAll();
    // The focus may arrive later than the call that asks for it, so this waits. Cutting earlier
    // could act on the editor.
    QTRY_COMPARE(QApplication::focusWidget(), box);
    w->UpdateActions();
    w->Action("actCut")->trigger();
    QCOMPARE(box->text(), QString());
    QCOMPARE(w->ActiveEditor()->Text(), QString("editor text"));
    // The editor page is modified, so closing the window asks; No lets it close without a save.
    prompter.Answer(PromptButton::No);
    QVERIFY(w->close());
  }

  // The pages are closed before the project is taken over, so a Cancel leaves both the old page
  // and the empty project model as they were.
  void openingAProjectClosesEveryPageWithItsQuestion() {
    QTemporaryDir dir;
    auto w = MakeMain();
    w->NewUnit();
    const QString app = CopyBlink(dir.path() + "/p");
    prompter.Answer(PromptButton::Cancel);
    w->OpenFile(app);
    QCOMPARE(prompter.Messages(), QStringList{"Do you want to save changes to Unit2"});
    QVERIFY(w->ProjectInfo().ProjectFile.empty());
    QCOMPARE(w->PageCount(), 1);
    // The second try answers No: Unit2 is dropped, and the project's main unit takes its place as
    // page 0.
    prompter.Answer(PromptButton::No);
    w->OpenFile(app);
    QCOMPARE(QString::fromStdString(w->ProjectInfo().ProjectFile), app);
    QCOMPARE(w->PageCaption(0), QString("blink.apas"));
  }

  // Closes the window from inside the build's own progress callback, while BuildProject is still
  // on the call stack. The close has to be refused at that moment, cancel the build and be carried
  // out afterwards.
  void closeDuringABuildCancelsItThenCloses() {
    QTemporaryDir dir;
    auto w = MakeMain();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->OpenFile(CopyBlink(dir.path()));
    // Starts as true so that the check below also fails when the callback does not run during the
    // build, and not just when the close is accepted there.
    bool closedInside = true;
    w->Driver().OnShowProgress = [&](const std::string&, int) {
      if (w->Building() && w->isVisible()) closedInside = w->close();
      w->AutoSaveTick();  // skipped while building
    };
    w->ActiveEditor()->SetText(w->ActiveEditor()->Text() + " ");
    QVERIFY(w->BuildProject(false) != 0);  // cancelled
    QVERIFY(!closedInside);
    // Column 0 of a message row is the position, column 1 the number and column 2 the text. A
    // cancelled build must not report success.
    for (int i = 0; i < w->Messages()->RowCount(); ++i) QVERIFY(w->Messages()->RowTexts(i)[2] != "Success");
    // The postponed close may come only when events run again after BuildProject has returned, so
    // this keeps processing events until the window is gone.
    QTRY_VERIFY(!w->isVisible());
  }

  // The new page counts as modified, so closing the window asks about it. Cancel makes close()
  // return false and keeps the page; No drops the page and lets the window go.
  void exitWithoutProjectAsksAndCancelKeepsRunning() {
    auto w = MakeMain();
    w->show();
    w->NewUnit();
    prompter.Answer(PromptButton::Cancel);
    QVERIFY(!w->close());
    QCOMPARE(w->PageCount(), 1);
    prompter.Answer(PromptButton::No);
    QVERIFY(w->close());
  }

  void saveAllWritesOnlyModifiedWritablePagesAndSaveAsFollowsOtherFiles() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString a = Write(dir.path() + "/a.apas", "A");
    const QString b = Write(dir.path() + "/b.apas", "B");
    const QString asmFile = Write(dir.path() + "/p.asm", "nop");
    w->OpenFile(a);
    w->OpenFile(b);
    w->OpenFile(asmFile);
    QVERIFY(w->ActiveEditor()->ReadOnly());
    // The file now differs from its page, which still holds "B" and is unmodified. A needless
    // write by SaveAllEditors would show as the old text coming back.
    Write(b, "B changed on disk");
    // Page 0 is named directly because the active page is now the read-only p.asm.
    w->Page(0)->SetText("A2");
    QCOMPARE(w->SaveAllEditors(), 0);
    QCOMPARE(Read(a), QByteArray("A2"));
    QCOMPARE(Read(b), QByteArray("B changed on disk"));  // unmodified pages are not written
    // The list of other files is kept without an open project too: a.apas, b.apas and p.asm in the
    // order of opening.
    QVERIFY(w->ProjectInfo().OtherFiles.size() == 3);
    w->SetActivePage(0);
    prompter.AnswerFile(dir.path() + "/renamed.apas");
    QVERIFY(w->SaveActiveEditorAsDialog());
    QCOMPARE(w->PageCaption(0), QString("renamed.apas"));
    // Saving under a new name replaces the entry at index 0 in place, so the project does not go
    // on naming the old file.
    QCOMPARE(QString::fromStdString(w->ProjectInfo().OtherFiles[0]), dir.path() + "/renamed.apas");
  }

  // The device name is valid and stands before the faulty clock. It must not stay in the model
  // when the opening fails, so both the project file and the device name are checked to be empty.
  void projectOpenBadFileLeavesAnEmptyModel() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString bad = Write(dir.path() + "/bad.app", "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=fast\n");
    w->OpenFile(bad);
    QCOMPARE(prompter.Messages(), QStringList{"Error opening \"" + bad + "\": [DeviceClock] Value \"fast\" is not a number of MHz."});
    QVERIFY(w->ProjectInfo().ProjectFile.empty());
    QVERIFY(w->ProjectInfo().DeviceName.empty());
    // A missing project file is reported, while a missing source file gets a new page.
    w->OpenFile(dir.path() + "/none.app");
    QCOMPARE(prompter.Messages().last(), "File \"" + dir.path() + "/none.app\" was not found.");
  }

  // The recent lists in the File and Project submenus and in the drop-downs of the Open and
  // Open Project buttons, newest first; choosing an entry opens it again.
  void recentMenusListAndReopen() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString alpha = Write(dir.path() + "/Alpha.apas", "unit Alpha;");
    const QString app = CopyBlink(dir.path());
    w->OpenFile(alpha);
    w->OpenFile(app);  // opens its main unit too
    const QString blink = dir.path() + "/blink.apas";
    // The project was opened last and opened blink.apas with it, so that unit stands before Alpha.
    QCOMPARE(w->RecentFiles().mid(0, 2), (QStringList{blink, alpha}));
    QCOMPARE(w->RecentProjects().first(), app);
    // Looks the action up by name at each use, because the lists are filled again after an opening
    // and a kept pointer could be out of date.
    auto entry = [&](const QString& name) { return w->findChild<QAction*>(name); };
    for (const QString& prefix : {"Action", "OpenDrop"}) {
      // Checks for null first, since the next lines read the text through the pointers.
      QVERIFY(entry(prefix + "0") && entry(prefix + "1"));
      QCOMPARE(entry(prefix + "0")->text(), "&0: " + blink);
      QCOMPARE(entry(prefix + "1")->text(), "&1: " + alpha);
    }
    for (const QString& name : {"ProjectAction0", "OpenProjectDrop0"}) {
      QVERIFY(entry(name));
      QCOMPARE(entry(name)->text(), "&0: " + app);
    }
    // No page or project setting was changed, so closing needs no answer; it also closes the page
    // of Alpha, which is not part of the sample.
    QCOMPARE(w->CloseProject(), 0);
    QCOMPARE(w->PageCount(), 0);
    entry("OpenProjectDrop0")->trigger();
    QCOMPARE(w->ProjectInfo().ProjectFile, app.toStdString());
    QCOMPARE(w->PageCount(), 1);
    // The lists were filled again: the entry for Alpha is still the second one.
    entry("Action1")->trigger();
    QCOMPARE(w->PageCount(), 2);
    QCOMPARE(w->ActiveEditor()->FileName(), alpha);
  }

  void projectOpenSaveCloseAndCaption() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString app = CopyBlink(dir.path());
    w->OpenFile(app);
    QCOMPARE(w->windowTitle(), QString("quorPascal compiler for AVR - blink.app"));
    QCOMPARE(w->PageCount(), 1);
    QCOMPARE(w->RecentProjects().first(), app);
    QVERIFY(!w->ProjectInfo().Modified);
    // Changing the clock marks the project as modified, which makes CloseProject ask. After Yes,
    // 11.0592 must stand in the file as "11.0592", without padding or lost digits.
    w->ProjectInfo().SetClock(11.0592);
    prompter.Answer(PromptButton::Yes);
    QCOMPARE(w->CloseProject(), 0);
    // A new IniFile object reads the file from disk, so the check does not depend on the window's
    // model.
    QCOMPARE(platform::IniFile(app.toStdString()).ReadString("DeviceClock", "Value", ""), std::string("11.0592"));
    QCOMPARE(w->windowTitle(), QString("quorPascal compiler for AVR"));
    // The last project is still remembered after it was closed. The default "?" cannot be mistaken
    // for a stored path, so a missing key fails the comparison.
    QCOMPARE(platform::IniFile(platform::UserConfigDir("kestrel") + "/settings.ini")
                 .ReadString("frmMain", "Last_Project", "?"),
             app.toStdString());
  }

  // Reopening a project shows the page that was active when it was closed ([TabIndex]), not
  // the last page that opening it opened.
  void reopenedProjectShowsItsStoredPage() {
    QTemporaryDir dir;
    const QString app = CopyBlink(dir.path());
    const QString a = Write(dir.path() + "/a.apas", "unit a;");
    const QString b = Write(dir.path() + "/b.apas", "unit b;");
    {
      // The project file is prepared before the window opens it. The main unit becomes page 0,
      // Value0 page 1 and Value1 page 2, so the stored index 1 means a.apas, while the page opened
      // last would be b.apas.
      platform::IniFile ini(app.toStdString());
      ini.WriteInteger("OtherFiles", "Count", 2);
      ini.WriteString("OtherFiles", "Value0", a.toStdString());
      ini.WriteString("OtherFiles", "Value1", b.toStdString());
      ini.WriteInteger("TabIndex", "Value", 1);
      ini.UpdateFile();
    }
    auto w = MakeMain();
    w->OpenFile(app);
    QCOMPARE(w->PageCount(), 3);
    QCOMPARE(w->ActivePageIndex(), 1);
    QCOMPARE(w->ActiveEditor()->FileName(), a);
    // The tab bar has its own current index, which has to agree with the active page.
    QCOMPARE(w->TabBar()->currentIndex(), 1);
    // The page chosen last is the one the next opening shows.
    w->SetActivePage(2);
    QCOMPARE(w->CloseProject(), 0);
    w->OpenFile(app);
    QCOMPARE(w->ActivePageIndex(), 2);
    QCOMPARE(w->ActiveEditor()->FileName(), b);
  }

  void saveProjectAsCopiesTheCurrentTextAndRefusesItself() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString app = CopyBlink(dir.path());
    w->OpenFile(app);
    w->ActiveEditor()->SetText("program blink; { edited }");
    // Choosing the project's own file is refused with a message before anything is written.
    prompter.AnswerFile(app);
    w->SaveProjectAs();
    QCOMPARE(prompter.Messages().last(), QString("The project cannot be saved onto itself."));
    // The main unit is copied under the new project's name, so copy.app brings copy.apas with it.
    // This older file makes the replace question appear, which the Yes below answers.
    Write(dir.path() + "/copy.apas", "old");
    prompter.AnswerFile(dir.path() + "/copy.app").Answer(PromptButton::Yes);
    w->SaveProjectAs();
    QVERIFY(prompter.Messages().contains("File \"" + dir.path() + "/copy.apas\" already exists.\nDo you want to replace it?"));
    // The edit was made in the editor and not saved by the test, so the copy takes the page's
    // current text.
    QCOMPARE(Read(dir.path() + "/copy.apas"), QByteArray("program blink; { edited }"));
    QCOMPARE(QString::fromStdString(w->ProjectInfo().ProjectFile), dir.path() + "/copy.app");
    // The new main unit opens first; the project's unit list still names blink.apas.
    QCOMPARE(w->PageCount(), 2);
    QCOMPARE(w->Page(0)->FileName(), dir.path() + "/copy.apas");
  }

  void wizardNameRulesAndNewProject() {
    QTemporaryDir dir;
    auto w = MakeMain();
    w->StartUp();
    TfrmWizard& z = *w->Wizard();
    // A digit cannot start the name, so "1abc" becomes "abc"; the dash is not allowed anywhere, so
    // "a-b" becomes "ab".
    const struct { const char* typed; const char* name; } cases[] = {{"1abc", "abc"}, {"a-b", "ab"}};
    for (const auto& c : cases) {
      z.Edit1->clear();
      z.TypeName(c.typed);
      QCOMPARE(z.Edit1->text(), QString(c.name));
    }
    z.Edit1->clear();
    z.TypeName(QString(40, 'x'));
    // Names are cut at 31 characters: of the 40 typed, the last 9 are dropped.
    QCOMPARE(z.Edit1->text().size(), 31);
    z.SetProjectName("blinky");
    z.SetFolder(dir.path());
    // The folder gets a closing slash when it was given without one.
    QCOMPARE(z.Folder(), dir.path() + "/");
    QVERIFY(z.OkEnabled());
    w->ProjectInfo().SetClock(11.0592);
    w->FillProjectWizard();
    // The clock field has a fixed form of three digits, a point and six decimals, so 11.0592 is
    // filled up with zeros on both sides.
    QCOMPARE(z.ClockText(), QString("011.059200"));
  }

  void buildingBlinkForReal() {
    QTemporaryDir dir;
    auto w = MakeMain();
    const QString app = CopyBlink(dir.path());
    w->OpenFile(app);
    w->Build();
    TfrmMessage& m = *w->Messages();
    // The device units are compiled beside their sources in the program folder, which the
    // tests running at the same time share: when another build left them compiled for
    // another clock, they are compiled again, with a hint that says so. It is no fault.
    const QString recompiled = QString("H-%1").arg(hcUnitRecompiled);
    // The numbers are compared and leave out the recompile hint; the full rows serve as the
    // failure text, so a failed run shows what the build said.
    QStringList numbers, rows;
    for (int i = 0; i < m.RowCount(); ++i) {
      rows << m.RowTexts(i).join(" | ");
      if (m.RowTexts(i)[1] != recompiled) numbers << m.RowTexts(i)[1];
    }
    QVERIFY2(numbers == (QStringList{"S-100", "W-101", "W-102"}), qPrintable(rows.join("\n")));
    QVERIFY(w->Compiled);
    w->UpdateActions();
    QCOMPARE(w->StatusText(3), QString("Compiled"));
    QVERIFY(QFile::exists(dir.path() + "/blink.hex"));

    // A broken unit: its first error is selected and opened at its line.
    QString text = w->ActiveEditor()->Text();
    // An assignment to an undeclared name right after "begin" gives an error with a known cause in
    // the main unit.
    text.replace("begin", "begin\n  nosuchthing := 1;");
    w->ActiveEditor()->SetText(text);
    w->Build();
    QVERIFY(!w->Compiled);
    // Recompile hints may stand before the first error, so the row is searched for instead of
    // taken as 0. The bound is checked again before the row is read.
    int error = 0;
    while (error < m.RowCount() && m.RowTexts(error)[1] == recompiled) ++error;
    QVERIFY(error < m.RowCount());
    QCOMPARE(m.RowTexts(error)[1].left(2), QString("E-"));
    QCOMPARE(m.SelectedRow(), error);
    // The message keeps line and column in one position value. The line taken from it must agree
    // with the error mark, the caret and the "line:column" text of the row.
    const int line = PositionLine(m.RowMessage(error)->Position);
    QVERIFY(line > 0);
    QCOMPARE(w->ActiveEditor()->ErrorLine(), line);
    QCOMPARE(w->ActiveEditor()->CaretLine(), line);
    QCOMPARE(m.RowTexts(error)[0], QString("%1:%2").arg(line).arg(PositionColumn(m.RowMessage(error)->Position)));
  }

  void progressPercentPumpAndCancel() {
    auto w = MakeMain();
    TBuildDriver& d = w->Driver();
    const int before = w->Pump().Calls();
    QList<int> shown;
    d.OnShowProgress = [&](const std::string&, int p) { shown << p; };
    bool abort = false;
    // With a total of 200, the steps 0, 50 and 100 are shown as 0, 25 and 50 percent. The event
    // pump runs at steps 0 and 100 but not at 50, so showing progress does not always process
    // events.
    d.OnBuildProgress("x", 0, abort, 200);
    QCOMPARE(w->Pump().Calls(), before + 1);
    d.OnBuildProgress("x", 50, abort, 200);
    QCOMPARE(w->Pump().Calls(), before + 1);
    d.OnBuildProgress("x", 100, abort, 200);
    QCOMPARE(w->Pump().Calls(), before + 2);
    QCOMPARE(shown, (QList<int>{0, 25, 50}));

    // Cancel while building: no "Success". The cancelled build takes away the device units it
    // was compiling: it runs in a program folder of its own.
    QTemporaryDir dir, program;
    auto v = MakeMain(CopyProgramFolder(program.path()));
    v->OpenFile(CopyBlink(dir.path()));
    // Cancels from inside the progress callback, so the request reaches a build that is under way.
    v->Driver().OnShowProgress = [&](const std::string&, int) { v->Progress()->CancelBuild(); };
    QVERIFY(v->BuildProject(true) != 0);
    for (int i = 0; i < v->Messages()->RowCount(); ++i) QVERIFY(v->Messages()->RowTexts(i)[2] != "Success");
    QVERIFY(!v->Compiled);
  }

  void buildAndProgramPassesThreeArguments() {
    QTemporaryDir dir;
    auto w = MakeMain();
    // The folder name has a dash and a space, which would break the path if the command line were
    // split or parsed again on the way.
    const QString sub = dir.path() + "/my-proj dir";
    w->OpenFile(CopyBlink(sub));
    QList<TLaunch> launched;
    // Takes the place of starting a process: it records the launch and returns true, so the window
    // goes on as if the programmer had started.
    w->Launcher = [&](const TLaunch& l, QString&) {
      launched << l;
      return true;
    };
    w->BuildAndProgram();
    QStringList rows;
    for (int i = 0; i < w->Messages()->RowCount(); ++i) rows << w->Messages()->RowTexts(i).join(" | ");
    // Checked before first() is called, which needs a list that is not empty. When the build
    // failed, nothing was asked, so its messages are printed.
    QVERIFY2(!prompter.Messages().isEmpty(), qPrintable("nothing asked; the build said:\n" + rows.join("\n")));
    QCOMPARE(prompter.Messages().first(), QString(kProgrammerNotFound));
    QCOMPARE(launched.size(), 1);
    QCOMPARE(QString::fromStdString(launched[0].Program), QString::fromStdString(BinDir()) + "chipburn");
    // The option letter and its value form one argument, and the path is passed without quotes
    // although it has a space, since the arguments are kept as separate strings.
    QCOMPARE(launched[0].Arguments,
             (std::vector<std::string>{"-w", "-f" + (sub + "/blink.hex").toStdString(), "-pATMEGA16"}));
    w->UpdateActions();
    QCOMPARE(w->StatusText(3), QString("Compiled\\Programmed"));
  }

  void userToolArgumentsReachTheProgramWhole() {
    QTemporaryDir dir;
    const QString out = dir.path() + "/args.txt";
    // The script prints each argument in brackets on its own line, so a split or joined argument
    // shows. It writes to a temporary name and renames it at the end, so the file the test waits
    // for is complete once it exists.
    const QString script = Write(dir.path() + "/tool.sh", QString("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(out).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto w = MakeMain();
    w->OpenFile(CopyBlink(dir.path() + "/a b"));
    TShellOptions o;
    o.Tools[0].FileName = script.toStdString();
    // The quotes group the last two values into one argument and are not passed on. The HEX path
    // has a space and no quotes here, and must still arrive as one argument.
    o.Tools[0].Parameters = "%HEX_FILE_NAME %CHIP_NAME %CLOCK \"%ROW:%COLUMN\"";
    o.Tools[0].Name = "Show";
    w->ApplyOptions(o);
    w->ActiveEditor()->GotoLineColumn(3, 2);
    w->UpdateActions();
    w->Action("actTool1")->trigger();
    // The tool runs as a process of its own, so its output appears some time after the trigger
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    QCOMPARE(QString::fromUtf8(Read(out)),
             "[" + dir.path() + "/a b/blink.hex]\n[ATMEGA16]\n[8]\n[2:3]\n");
    QCOMPARE(w->Action("actTool1")->text(), QString("Show"));
  }
};

KESTREL_QTEST_MAIN(PagesTest)
#include "pages_test.moc"
