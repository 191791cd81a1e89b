// The "Preferences" dialog: tools, colour schemes, templates, auto-correct, help keyword,
// apply writing the settings files; and the main window taking the options over.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "IniFile.h"
#include "OptionsStore.h"
#include "OptionsWindows.h"
#include "QtTestMain.h"
#include "ScriptedPrompter.h"
#include "SynHighlighterPas.h"
#include "ToolsFile.h"
#include "dlgOptons.h"
#include "OptionsAutoCompletePage.h"
#include "OptionsAutoCorrectPage.h"
#include "OptionsColorsPage.h"
#include "OptionsEditorPage.h"
#include "OptionsOutputPages.h"
#include "OptionsSearchPathPage.h"
#include "OptionsToolsPage.h"
#include "shell_fixture.h"
#include "unCodeEditor.h"
#include "SPHTMLHelp.h"
#include "unCodeExplorer.h"
#include <QTextBrowser>
#include "SynLexerAdapter.h"

using namespace shell_fixture;

namespace {

std::string S(const QString& s) { return s.toStdString(); }

struct Env {
  QTemporaryDir exe, config;
  TOptionsStore store;
  Env() {
    store.SetFolders(S(exe.path()), S(config.path()));
    Write(exe.path() + "/quorDream.col", "[Comment]\nForeground=255\n");
    Write(exe.path() + "/vessa.col", "[Comment]\nForeground=0\n");
  }
  void WriteTools(int count) {
    std::vector<TTool> tools;
    for (int i = 1; i <= count; ++i)
      tools.push_back({"/opt/t" + std::to_string(i), "", 0, "T" + std::to_string(i)});
    WriteToolsFile(store.UserFile("Tools.ini"), tools);
  }
  std::unique_ptr<TfrmOptionsDlg> Dialog() {
    auto d = std::make_unique<TfrmOptionsDlg>(store);
    if (!QTest::qWaitFor([&] { return d->SchemeScanDone(); }, 5000)) qWarning("the scheme scan did not end");
    return d;
  }
};

QStringList ToolNames(TfrmOptionsDlg& d) {
  QStringList out;
  for (const TTool& t : d.Tools()) out << QString::fromStdString(t.Name);
  return out;
}

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT
private slots:
  void defaultsAndFlags() {
    Env e;
    auto d = e.Dialog();
    QVERIFY(d->EditorPage->RadioGroup1[0]->isChecked());
    QCOMPARE(d->EditorPage->JvSpinEdit1->value(), 3);
    QCOMPARE(d->ColorsPage->cbColorScheme->currentText(), QString("quorDream"));
    QVERIFY(d->Check("CBSourceLines")->isChecked());
    QVERIFY(!d->Check("CheckBox15")->isEnabled());
    d->EditorPage->RadioGroup1[2]->setChecked(true);
    d->Apply();
    QVERIFY(d->Applied());
    QCOMPARE(d->OptionFlags() & (ofReloadAsk | ofReloadAlways | ofReloadNever), uint32_t(ofReloadNever));
    // The files of an apply.
    QVERIFY(QFileInfo::exists(QString::fromStdString(e.store.UserFile("options.ini"))));
    QVERIFY(QFileInfo::exists(QString::fromStdString(e.store.UserFile("Tools.ini"))));
    QVERIFY(QFileInfo::exists(QString::fromStdString(e.store.UserFile("quorDream.col"))));
    QCOMPARE(Read(QString::fromStdString(e.store.UserFile("AutoComplete.act"))), QByteArray());
    QCOMPARE(LoadIdeOptions(e.store.UserFile("options.ini")).ReloadIndex, 2);
    // Unchecking auto save disables its interval.
    d->Check("CheckBox11")->setChecked(false);
    QVERIFY(!d->EditorPage->JvSpinEdit1->isEnabled());
  }

  void schemeScanListsBothFolders() {
    Env e;
    Write(e.config.path() + "/mine.col", "");
    auto d = e.Dialog();
    QStringList names = d->SchemeNames();
    names.sort();
    QCOMPARE(names, (QStringList{"mine", "quorDream", "vessa"}));
  }

  void toolsAddRemoveAndNames() {
    Env e;
    e.WriteTools(5);
    ScriptedPrompter p;
    PrompterScope scope(p);
    auto d = e.Dialog();
    QCOMPARE(d->ToolsPage->ToolsListView->topLevelItemCount(), 5);
    d->ToolsPage->AddTool();
    QCOMPARE(p.Messages(), QStringList{"Only five tools are currently supported"});
    QCOMPARE(p.Log().size(), 1);  // no file dialog
    QCOMPARE(p.Unexpected(), 0);

    e.WriteTools(3);
    d->PrepareShow();
    d->ToolsPage->ToolsListView->setCurrentItem(d->ToolsPage->ToolsListView->topLevelItem(1));
    d->ToolsPage->RemoveTool();
    QCOMPARE(ToolNames(*d), (QStringList{"T1", "T3"}));
    d->Apply();
    const auto tools = ReadToolsFile(e.store.UserFile("Tools.ini"));
    QCOMPARE(int(tools.size()), 2);
    // Removing the last and adding a new one: empty parameters, no shortcut, named after the file.
    d->ToolsPage->ToolsListView->setCurrentItem(d->ToolsPage->ToolsListView->topLevelItem(1));
    d->ToolsPage->RemoveTool();
    p.AnswerFile("/usr/bin/avrdude");
    d->ToolsPage->AddTool();
    const auto now = d->Tools();
    QCOMPARE(int(now.size()), 2);
    QCOMPARE(QString::fromStdString(now[1].Name), QString("avrdude"));
    QCOMPARE(QString::fromStdString(now[1].Parameters), QString());
    QCOMPARE(int(now[1].ShortCut), 0);
  }

  void storedNameStaysAndShortcuts() {
    Env e;
    WriteToolsFile(e.store.UserFile("Tools.ini"), {{"/c/P/upload.exe", "", 0, "Loader"}});
    ScriptedPrompter p;
    PrompterScope scope(p);
    QObject owner;  // the main window's actions share a parent
    QAction find("Find", &owner), tool("T1", &owner);
    find.setShortcut(QKeySequence("Ctrl+F"));
    auto d = e.Dialog();
    d->ToolAction = [&](int row) { return row == 0 ? &tool : nullptr; };
    QCOMPARE(ToolNames(*d), QStringList{"Loader"});
    d->PrepareShow();
    QCOMPARE(ToolNames(*d), QStringList{"Loader"});
    QCOMPARE(d->ToolsPage->Edit4->text(), QString("Loader"));
    QVERIFY(tool.isVisible());
    // A shortcut typed in lower case shows in upper case and reaches the action at once.
    d->ToolsPage->Edit5->setFocus();
    d->ToolsPage->Edit5->selectAll();
    QTest::keyClicks(d->ToolsPage->Edit5, "shift+f9");
    QCOMPARE(d->ToolsPage->Edit5->text(), QString("SHIFT+F9"));
    QCOMPARE(tool.shortcut(), QKeySequence("Shift+F9"));
    // One that another command has is refused: none, and the box.
    d->ToolsPage->Edit5->selectAll();
    QTest::keyClicks(d->ToolsPage->Edit5, "ctrl+f");
    emit d->ToolsPage->Edit5->editingFinished();
    QCOMPARE(p.Messages(), QStringList{"Invalid shortcut."});
    QCOMPARE(tool.shortcut(), QKeySequence());
    QCOMPARE(int(d->Tools()[0].ShortCut), 0);
  }

  void schemeNamesNewAndDelete() {
    Env e;
    ScriptedPrompter p;
    PrompterScope scope(p);
    auto d = e.Dialog();
    d->show();
    d->ShowPage("Colors");
    d->ColorsPage->cbColorScheme->lineEdit()->selectAll();
    QTest::keyClicks(d->ColorsPage->cbColorScheme->lineEdit(), "my-scheme");
    QCOMPARE(d->ColorsPage->cbColorScheme->currentText(), QString("myscheme"));
    d->ColorsPage->cbColorScheme->setEditText("../../etc/x");  // a paste is cleaned alike
    QCOMPARE(d->ColorsPage->cbColorScheme->currentText(), QString("etcx"));

    d->ColorsPage->cbColorScheme->insertItem(0, "NewScheme1");
    d->ColorsPage->NewScheme();
    QCOMPARE(d->ColorsPage->cbColorScheme->currentText(), QString("NewScheme2"));
    QFocusEvent out(QEvent::FocusOut);  // leaving the box lists the new name
    QApplication::sendEvent(d->ColorsPage->cbColorScheme->lineEdit(), &out);
    QVERIFY(d->SchemeNames().contains("NewScheme2"));

    d->ColorsPage->cbColorScheme->setEditText("QUORDREAM");
    d->ColorsPage->DeleteScheme();
    QCOMPARE(p.Messages().last(), QString("Cannot erase system section."));

    // A confirmed delete removes the file and the name and selects the default scheme, so
    // the next apply does not write it again.
    d->ColorsPage->cbColorScheme->setEditText("NewScheme2");
    d->Apply();
    const QString file = QString::fromStdString(e.store.UserFile("NewScheme2.col"));
    QVERIFY(QFileInfo::exists(file));
    p.Answer(PromptButton::Yes);
    d->ColorsPage->DeleteScheme();
    QCOMPARE(p.Messages().last(), QString("Are you sure that you want to delete NewScheme2?"));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!d->SchemeNames().contains("NewScheme2"));
    QCOMPARE(d->ColorsPage->cbColorScheme->currentText(), QString("quorDream"));
    d->Apply();
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(p.Unexpected(), 0);
  }

  void attributesEditThePreviewAndSchemesLoad() {
    Env e;
    auto d = e.Dialog();
    // The default scheme was read into the dialog's highlighter.
    QCOMPARE(d->Highlighter().FindAttribute("Comment")->Foreground(), 255);
    QCOMPARE(d->Highlighter().FindAttribute("Assembler")->Style(), uint8_t(fsBold));
    const auto items = d->ColorsPage->lvAttributes->findItems("Reserved Word", Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    d->ColorsPage->lvAttributes->setCurrentItem(items.first());
    d->ColorsPage->CheckBoxItalic->setChecked(true);
    d->ColorsPage->cbForeCombo->setCurrentIndex(d->ColorsPage->cbForeCombo->findText("Red"));
    QVERIFY(d->Highlighter().FindAttribute("Reserved Word")->Style() & fsItalic);
    QCOMPARE(d->Highlighter().FindAttribute("Reserved Word")->Foreground(), 0x0000FF);
    // Choosing another scheme reads it.
    d->ColorsPage->cbColorScheme->setEditText("vessa");
    QCOMPARE(d->Highlighter().FindAttribute("Comment")->Foreground(), 0);
    // ... over the plain colours: the edits made to the scheme shown before are not in it.
    QCOMPARE(d->Highlighter().FindAttribute("Reserved Word")->Foreground(), clNone);
    QCOMPARE(d->Highlighter().FindAttribute("Reserved Word")->Style(), uint8_t(fsBold));
    QCOMPARE(d->Highlighter().FindAttribute("Assembler")->Style(), uint8_t(fsBold));
    // A name with no file yet keeps what is shown (a new scheme starts from it).
    d->ColorsPage->cbColorScheme->setEditText("vessa2");
    QCOMPARE(d->Highlighter().FindAttribute("Comment")->Foreground(), 0);
  }

  void templatesAndCorrections() {
    Env e;
    ScriptedPrompter p;
    PrompterScope scope(p);
    auto d = e.Dialog();
    d->AutoCompletePage->RemoveTemplate();  // no rows: nothing, no question
    QCOMPARE(p.Log().size(), 0);
    d->SetTemplates({{"a", "first", "A;"}, {"b", "second", "B;"}, {"c", "third", "C;"}});
    d->PrepareShow();
    QCOMPARE(d->AutoCompletePage->SynEdit2->text(), QString("A;"));
    p.Answer(PromptButton::Yes);
    d->AutoCompletePage->RemoveTemplate();
    QCOMPARE(p.Messages(), QStringList{"Remove selected item?"});
    auto t = d->Templates();
    QCOMPARE(int(t.size()), 2);
    QCOMPARE(QString::fromStdString(t[0].Keyword), QString("b"));
    QCOMPARE(QString::fromStdString(t[0].Code), QString("B;"));  // the code went with its row
    d->AutoCompletePage->AddTemplate();
    QCOMPARE(QString::fromStdString(d->Templates().back().Code), QString("{put your code here|}"));
    // Trailing blanks go; the two empty lines the text ends with are code.
    d->AutoCompletePage->SynEdit2->setText("x := 1;   \n\n");
    QCOMPARE(QString::fromStdString(d->Templates().back().Code), QString("x := 1;\r\n\r\n"));

    p.Clear();
    d->AutoCorrectPage->AddCorrection();
    QTest::keyClicks(d->AutoCorrectPage->LabeledEdit1, "teh");
    QTest::keyClicks(d->AutoCorrectPage->LabeledEdit2, "the");
    QCOMPARE(d->Options().AutoCorrect.back(), (std::pair<std::string, std::string>{"teh", "the"}));
    d->Check("CheckBox5")->setChecked(false);
    QVERIFY(!d->AutoCorrectPage->CorrectValuesListEditor->isEnabled());
  }

  void helpKeywordOnItsPagesAndAlpha() {
    Env e;
    auto d = e.Dialog();
    QStringList asked;
    d->OnHelp = [&](const QString& k) { asked << k; };
    std::vector<std::pair<int, double>> alpha;
    d->OnAlpha = [&](TAlphaWindow w, double o) { alpha.emplace_back(w, o); };
    d->show();
    for (const char* page : {"Colors", "AutoCorrect", "AutoComplete", "Editor"}) {
      d->ShowPage(page);
      QTest::keyClick(d.get(), Qt::Key_F1);
    }
    QCOMPARE(asked, (QStringList{"Colors", "Colors", "Colors", ""}));
    d->Check("CheckBoxMessages")->setChecked(true);
    d->AlphaPage->Sliders[1]->setValue(100);
    QCOMPARE(alpha.back().first, int(awMessages));
    QCOMPARE(alpha.back().second, 254 / 255.0);
  }

  void searchPathRows() {
    Env e;
    ScriptedPrompter p;
    PrompterScope scope(p);
    auto d = e.Dialog();
    d->SetSearchPaths({S(e.exe.path()) + "/", "/no/such/folder/"});
    QVERIFY(d->SearchPathPage->btnPurgeInvalidPaths->isEnabled());
    const auto missing = d->SearchPathPage->SearchPathListView->findItems("/no/such/folder/", Qt::MatchExactly);
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.first()->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    d->SearchPathPage->PurgeInvalidPaths();
    QCOMPARE(d->SearchPaths(), std::vector<std::string>{S(e.exe.path()) + "/"});
    p.AnswerFile(e.config.path());
    d->SearchPathPage->AddSearchPath();
    QCOMPARE(int(d->SearchPaths().size()), 2);
    d->StandardSearchPaths = {S(e.exe.path())};
    QCOMPARE(d->Options().SearchPaths, std::vector<std::string>{S(e.config.path()) + "/"});
  }

  void mainWindowTakesOverAndExpandsTemplates() {
    QTemporaryDir exe;
    Write(exe.path() + "/AutoComplete.act", "[beg | block]\nbegin\n  |\nend;\n");
    auto main = MakeMain(S(exe.path()) + "/");
    JoinOptionsWindows(*main);
    TfrmOptionsDlg* d = OptionsDialogOf(*main);
    QVERIFY(d);
    QCOMPARE(main->Options().Flags, ComputeOptionFlags(TIdeOptions()));
    main->Files().NewUnit();
    auto* ed = qobject_cast<QsciScintilla*>(main->ActiveEditor()->Widget());
    QVERIFY(ed);
    ed->setText("  beg");
    ed->setCursorPosition(0, 5);
    QVERIFY(ExpandCodeTemplateInActivePage(*main));
    QCOMPARE(ed->text(), QString("  begin\n    \n  end;"));
    int line = 0, index = 0;
    ed->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 4);

    // An applied dialog reaches the main window: auto save off, a tool.
    IdeOptionsStore().Tools.clear();
    QTimer::singleShot(0, [d] {
      d->Check("CheckBox11")->setChecked(false);
      d->accept();
    });
    main->Action("actOptions")->trigger();
    QVERIFY(!(main->Options().Flags & ofAutoSave));
    QVERIFY(!d->Applied());  // taken over
  }

  // The scheme of the options reaches every open page and every page opened later, in the
  // highlighter of the page's language; an applied dialog restyles what is open.
  void schemeReachesOpenAndNewEditorPages() {
    QTemporaryDir exe, dir;
    Write(exe.path() + "/quorDream.col", "[Comment]\nForeground=255\n[String]\nForeground=4660\nBackground=65280\n");
    Write(exe.path() + "/vessa.col", "[Comment]\nForeground=16711680\n[Space]\nBackground=3025448\n");
    // What earlier dialogs of this run applied would come first.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/kestrel/";
    for (const char* f : {"options.ini", "quorDream.col", "vessa.col"}) QFile::remove(config + f);
    auto main = MakeMain(S(exe.path()) + "/");
    JoinEditorWindows(*main);
    JoinOptionsWindows(*main);
    auto styleOf = [](TfrmCodeEditor* page, const char* attribute, int message) {
      const TSynCustomHighlighter& scanner = page->Lexer()->Scanner();
      for (int i = 0; i < scanner.AttrCount(); ++i)
        if (scanner.Attribute(i)->Name() == attribute) return static_cast<int>(page->SynEdit1->SendScintilla(message, i));
      return -1;
    };
    constexpr int fore = QsciScintilla::SCI_STYLEGETFORE, back = QsciScintilla::SCI_STYLEGETBACK;
    main->Files().NewUnit();
    auto* unit = dynamic_cast<TfrmCodeEditor*>(main->ActiveEditor());
    QVERIFY(unit);
    QCOMPARE(styleOf(unit, "Comment", fore), 255);
    // An assembly page: its own comments, and the special comment in the Pascal strings' colours.
    main->OpenFile(Write(dir.path() + "/p.asm", "; c\n;#special\n"));
    auto* listing = dynamic_cast<TfrmCodeEditor*>(main->ActiveEditor());
    QVERIFY(listing && listing != unit);
    QCOMPARE(styleOf(listing, "Comment", fore), 255);
    QCOMPARE(styleOf(listing, "Special Comment", fore), 4660);
    QCOMPARE(styleOf(listing, "Special Comment", back), 65280);

    // Another scheme applied in the dialog restyles both pages.
    TfrmOptionsDlg* d = OptionsDialogOf(*main);
    QVERIFY(QTest::qWaitFor([&] { return d->SchemeScanDone(); }, 5000));
    QTimer::singleShot(0, [d] {
      d->ColorsPage->cbColorScheme->setEditText("vessa");
      d->accept();
    });
    main->Action("actOptions")->trigger();
    QCOMPARE(IdeOptionsStore().Options.ColorScheme, std::string("vessa"));
    QCOMPARE(styleOf(unit, "Comment", fore), 0xFF0000);
    QCOMPARE(styleOf(listing, "Comment", fore), 0xFF0000);
    QCOMPARE(styleOf(unit, "Space", back), 3025448);
    // Beyond the line ends the page takes the blanks' paper.
    QCOMPARE(static_cast<int>(unit->SynEdit1->SendScintilla(back, QsciScintilla::STYLE_DEFAULT)), 3025448);
    // A page opened now opens in the new scheme.
    main->Files().NewUnit();
    auto* fresh = dynamic_cast<TfrmCodeEditor*>(main->ActiveEditor());
    QVERIFY(fresh && fresh != unit);
    QCOMPARE(styleOf(fresh, "Comment", fore), 0xFF0000);
    QCOMPARE(styleOf(fresh, "Space", back), 3025448);
  }

  // F1 hands the help the word at the caret of the page (the editor's keys on no word) and
  // the options dialog's page keyword; an unknown word shows the index; without the help
  // folder F1 shows nothing and says nothing.
  void f1AsksTheHelpForTheCaretWordAndTheDialogPage() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    HelpService().CloseAll();
    auto main = MakeMain();  // the build tree, with its help folder
    JoinEditorWindows(*main);
    JoinOptionsWindows(*main);
    JoinHelp(*main);
    main->show();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    main->Files().NewUnit();
    auto* page = dynamic_cast<TfrmCodeEditor*>(main->ActiveEditor());
    QVERIFY(page);
    page->SetText("program p;\nbegin\n  Delay_ms(5); frobnicate;\n\nend.");
    page->SynEdit1->setFocus();
    auto f1At = [&](int line, int column) {
      page->SynEdit1->setCursorPosition(line, column);
      QTest::keyClick(page->SynEdit1, Qt::Key_F1);
      return HelpService().Window() ? HelpService().Window()->CurrentSource() : QString();
    };
    QVERIFY2(f1At(2, 4).endsWith("builtins.html#delay_ms"), qPrintable(f1At(2, 4)));
    QVERIFY(f1At(3, 0).endsWith("keys.html"));
    f1At(2, 18);
    QVERIFY(HelpService().Window()->Browser->toPlainText().contains("No topic for \"frobnicate\""));
    // The code explorer: a built-in picked in its help tree, and its keyboard page.
    auto* explorer = main->findChild<TfrmCodeExplorer*>("frmCodeExplorer");
    QVERIFY(explorer);
    const auto delay = explorer->TreeView2->findItems("Delay_us", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(delay.size(), 1);
    emit explorer->TreeView2->itemDoubleClicked(delay.first(), 0);
    QVERIFY(HelpService().Window()->CurrentSource().endsWith("builtins.html#delay_us"));
    QCOMPARE(HelpKeywordFor(*main, explorer->TreeView1), QString("Keyboard Shortcuts"));
    // The dialog's Colors page.
    TfrmOptionsDlg* d = OptionsDialogOf(*main);
    QString shown;
    QTimer::singleShot(0, [d, &shown] {
      d->ShowPage("Colors");
      QTest::keyClick(d, Qt::Key_F1);
      shown = HelpService().Window()->CurrentSource();
      d->reject();
    });
    main->Action("actOptions")->trigger();
    QVERIFY2(shown.endsWith("options.html#colors"), qPrintable(shown));
    HelpService().CloseAll();
    QVERIFY(p.Messages().isEmpty());

    // No help folder: nothing at all.
    QTemporaryDir exe;
    auto bare = MakeMain(S(exe.path()) + "/");
    JoinEditorWindows(*bare);
    JoinHelp(*bare);
    bare->show();
    QVERIFY(QTest::qWaitForWindowActive(bare.get()));
    bare->Files().NewUnit();
    auto* other = dynamic_cast<TfrmCodeEditor*>(bare->ActiveEditor());
    other->SetText("Delay_ms");
    other->SynEdit1->setFocus();
    QTest::keyClick(other->SynEdit1, Qt::Key_F1);
    bare->Action("actHelp")->trigger();
    QVERIFY(HelpService().Window() == nullptr);
    QVERIFY(p.Messages().isEmpty());
    HelpService().Load(BinDir());  // as the rest of the run found it
  }
};

KESTREL_QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
