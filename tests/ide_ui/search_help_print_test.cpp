// Search and replace dialogs, find in files (Where rule, one row per file, a long folder walk
// that shows progress and stops on Cancel or when hidden), the help requests, printing with
// page-number footers and the preview's zoom and page setup.
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "IniFile.h"
#include "QtTestMain.h"
#include "SPHTMLHelp.h"
#include "dlgPageSetUp.h"
#include "dlgSearchText.h"
#include "FindText.h"
#include "unPrintPreview.h"

namespace {

// Checks the search dialogs, find in files, the help service and printing by setting their
// controls in code and reading the results back. This helper puts the test files in place and
// makes their folders first; a failed open ends the helper and marks the test as failed. Dialogs
// and walks that run their own event processing are answered by timers started beforehand.
// Settings pass from one find window to the next through an INI file written when the first is
// destroyed.
void Write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

}  // namespace

class SearchHelpPrintTest : public QObject {
  Q_OBJECT
private slots:
  void searchDialogMovesTheTextToTheTop() {
    TTextReplaceDialog d;
    TSearchSettings s;
    s.Text = "c";
    // The searched text is the last of three entries. After OK it stands first and is not listed
    // twice, while "z", which is new, is put in front of "y".
    s.TextHistory = "a\r\nb\r\nc";
    s.ReplaceText = "z";
    s.ReplaceTextHistory = "y";
    s.WholeWords = true;
    d.SetSettings(s);
    QCOMPARE(d.windowTitle(), QString("Replace text"));
    QVERIFY(d.cbSearchWholeWords->isChecked());
    QVERIFY(d.cbRegularExpression->isVisible() || !d.isVisible());
    // exec() does not return until the dialog is closed, so the click is queued beforehand and
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, &d, [&d] { d.btnOK->click(); });
    QCOMPARE(d.exec(), int(QDialog::Accepted));
    TSearchSettings out;
    d.GetSettings(out);
    QCOMPARE(out.TextHistory, QString("c\r\na\r\nb"));
    QCOMPARE(out.ReplaceTextHistory, QString("z\r\ny"));
    QCOMPARE(out.Text, QString("c"));
    QVERIFY(out.WholeWords);
    // Cancel changes nothing.
    TTextSearchDialog c;
    c.SetSettings(s);
    QTimer::singleShot(0, &c, [&c] { c.btnCancel->click(); });
    c.exec();
    c.GetSettings(out);
    QCOMPARE(out.TextHistory, QString("a\r\nb\r\nc"));
    QCOMPARE(c.windowTitle(), QString("Search Text"));
  }

  void findInFilesWhereRuleRowsAndHistory() {
    QTemporaryDir dir;
    Write(dir.path() + "/a.apas", "x\nx\nneedle\nx\nx\nx\nneedle\n");
    Write(dir.path() + "/b.apas", "nothing");
    // Declared before the find windows that hold a pointer to it, so it is destroyed after them.
    TfrmFind results;
    const std::string ini = (dir.path() + "/findfiles.ini").toStdString();
    {
      TFindTextFrm f(&results, ini);
      f.BuildEnabled = [] { return false; };
      // The second file does not exist; the search has to pass over it without a row.
      f.FilesOf = [&](int) { return std::vector<std::string>{(dir.path() + "/a.apas").toStdString(), "/no/such.apas"}; };
      f.ShowWindow();
      // Without a project the choice falls on the folder search, and the group of choices is
      // locked. With one, the first choice is taken and the folder field is locked instead.
      QVERIFY(f.RadioGroup4[2]->isChecked());
      QVERIFY(!f.RadioGroup4[0]->parentWidget()->isEnabled());
      QVERIFY(f.QLCombo3->isEnabled());
      f.BuildEnabled = [] { return true; };
      f.ShowWindow();
      QVERIFY(f.RadioGroup4[0]->isChecked());
      QVERIFY(!f.QLCombo3->isEnabled());
      QVERIFY(!f.Button1->isEnabled());  // no text yet
      f.QLCombo2->setEditText("NEEDLE");
      QVERIFY(f.Button1->isEnabled());
      f.Search();
      QCOMPARE(results.RowCount(), 1);
      QCOMPARE(results.RowText(0, 0), QString("3/1"));
      QCOMPARE(results.RowText(0, 1), dir.path() + "/a.apas");
      QCOMPARE(results.RowText(0, 2), QString());
      // A folder search with the mask.
      f.RadioGroup4[2]->setChecked(true);
      f.QLCombo3->setEditText(dir.path() + "/");
      f.QLCombo6->setEditText("*.apas");
      f.CheckBox4->setChecked(true);
      f.QLCombo2->setEditText("needle");
      f.Search();
      QCOMPARE(results.RowCount(), 1);
      // Both .apas files were searched, although b.apas has no hit and so no row.
      QCOMPARE(f.FilesSearched(), 2);
      f.hide();
    }
    // Destroying the window wrote the histories and settings.
    const platform::IniFile written(ini);
    // The newest text comes first. The two spellings are separate entries, so the history does
    // tell letter case apart.
    QCOMPARE(QString::fromStdString(written.ReadString("INI_SECTION_FIND", "FF0", "")), QString("needle"));
    QCOMPARE(QString::fromStdString(written.ReadString("INI_SECTION_FIND", "FF1", "")), QString("NEEDLE"));
    QCOMPARE(QString::fromStdString(written.ReadString("INI_SECTION_FIND_SETTINGS", "FS6", "")), QString("2"));
    QCOMPARE(QString::fromStdString(written.ReadString("INI_SECTION_FIND_SETTINGS", "FS2", "")), QString("1"));
    // A second window on the same INI file must come up with the text and choices the first one
    // left.
    TFindTextFrm again(&results, ini);
    QCOMPARE(again.QLCombo2->currentText(), QString("needle"));
    QVERIFY(again.CheckBox4->isChecked());
    QVERIFY(again.RadioGroup4[2]->isChecked());
  }

  void longFolderWalkShowsProgressAndStops() {
    QTemporaryDir dir;
    // The remainders by 10 and by 7 spread the 1000 files over 70 folders, two levels down, so the
    // walk is long enough to be stopped part way.
    for (int i = 0; i < 1000; ++i)
      Write(QString("%1/d%2/e%3/f%4.apas").arg(dir.path()).arg(i % 10).arg(i % 7).arg(i), "some text\n");
    TfrmFind results;
    // The first round stops the walk with Cancel, the second by hiding the window.
    for (const bool hide : {false, true}) {
      TFindTextFrm f(&results, (dir.path() + "/ff.ini").toStdString());
      f.show();
      f.RadioGroup4[2]->setChecked(true);
      f.QLCombo3->setEditText(dir.path());
      f.QLCombo6->setEditText("*.apas");
      f.CheckBox5->setChecked(true);
      f.QLCombo2->setEditText("text");
      QString seen;
      // While the walk runs, events run: the window shows the count, then Cancel (or hiding) stops it.
      QTimer poll;
      // A timer with interval 0 fires whenever events are processed, so it gets its turn during
      // the walk.
      poll.setInterval(0);
      QObject::connect(&poll, &QTimer::timeout, &f, [&] {
        // Acts once, after 50 files: the recorded text is no longer empty on later ticks. If the
        // walk did not process events, the text would stay empty and the check after the search
        // would fail.
        if (f.FilesSearched() >= 50 && seen.isEmpty()) {
          seen = f.Progress->text();
          QVERIFY(!f.Button1->isEnabled());
          if (hide)
            f.hide();
          else
            f.Button2->click();
        }
      });
      poll.start();
      f.Search();
      poll.stop();
      QVERIFY(seen.startsWith("Files searched: "));
      QVERIFY2(f.FilesSearched() < 1000, qPrintable(QString::number(f.FilesSearched())));
      // Each file contains "text", so the rows must equal the files counted, even after an early
      // stop.
      QVERIFY(results.RowCount() == f.FilesSearched());
      QVERIFY(!f.Searching());
    }
  }

  void helpKeywordsIndexAndNoFolder() {
    QTemporaryDir exe;
    THelpService none;
    none.Load((exe.path() + "/").toStdString());
    // Without a help folder the requests return false and no window is made, so the caller can
    // tell that nothing was shown.
    QVERIFY(!none.ShowKeyword("Colors"));
    QVERIFY(!none.ShowContents());
    QVERIFY(none.Window() == nullptr);
    Write(exe.path() + "/help/contents.html", "<html><body>Contents</body></html>");
    Write(exe.path() + "/help/options.html", "<html><body><a name=\"colors\"></a>Colors page</body></html>");
    // A line maps a keyword to a page with an optional anchor. "Gone" names a page that was not
    // written, to reach the fallback.
    Write(exe.path() + "/help/keywords.txt", "Colors=options.html#colors\nGone=missing.html\n");
    // A new service is loaded, since the first one was loaded before the folder existed.
    THelpService help;
    help.Load((exe.path() + "/").toStdString());
    QVERIFY(help.ShowKeyword("Colors"));
    QVERIFY(help.Window());
    QVERIFY(help.Window()->CurrentSource().endsWith("options.html#colors"));
    QVERIFY(help.ShowKeyword("Gone"));  // a missing page: the index
    QVERIFY(help.Window()->Browser->toPlainText().contains("No topic for \"Gone\""));
    QVERIFY(help.Window()->Browser->toPlainText().contains("Colors"));
    help.CloseAll();
    QVERIFY(help.Window() == nullptr);
    // The shipped help answers every keyword the IDE asks.
    THelpIndex shipped;
    QVERIFY(shipped.Load(std::string(KESTREL_BIN_DIR) + "/help"));
    // One keyword is asked in two spellings, as both letter cases have to find a topic.
    for (const char* k : {"Colors", "Terminal", "Keyboard Shortcuts", "keyboard shortcuts", "delay_ms"})
      QVERIFY2(!shipped.Lookup(k).empty(), k);
  }

  void printedPagesCarryPageNumbersAndZoom() {
    QsciScintilla ed;
    QString text;
    // 150 lines are enough to need at least two pages, which the page number checks depend on.
    for (int i = 1; i <= 150; ++i) text += QString("line %1 of the unit\n").arg(i);
    ed.setText(text);
    TPageSetupDlg setup;
    TPageSetup s;
    // The path has 80 characters, 69 and the 11 of "/unit1.apas". It is printed as 60 letters,
    // three dots and the file name, 74 in all, so the name stays readable.
    s.HeaderLeft = std::string(69, 'p') + "/unit1.apas";
    s.HeaderRight = "today";
    setup.SetSetup(s);
    TfrmPrintPreview preview(&setup);
    preview.SetEditor(&ed, setup.Setup());
    TEditorPrinter& printer = preview.Printer();
    QTemporaryDir dir;
    // Output goes to a PDF file, so the test needs no printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + "/out.pdf");
    const int pages = printer.PrintEditor(ed);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // Counts exact matches among the texts drawn in the latest printing. The list starts afresh
    // with each one, otherwise the count of 0 below could not hold after the first.
    auto count = [&](const QString& t) { return int(std::count(printer.DrawnTexts.begin(), printer.DrawnTexts.end(), t)); };
    for (int p = 1; p <= pages; ++p) QCOMPARE(count(QString("%1/%2").arg(p).arg(pages)), 1);
    QCOMPARE(count("quorPascal compiler for AVR by Veltrona"), pages);
    QCOMPARE(count(QString::fromStdString(std::string(60, 'p') + ".../unit1.apas")), pages);  // the shortened path
    QVERIFY(QFileInfo(dir.path() + "/out.pdf").size() > 0);

    // The preview's page setup: unchecked, no footers; checked again, they are back.
    setup.checkHead->setChecked(false);
    // The changed check box takes effect through this call, so it comes before each new printing.
    preview.ApplyPageSetup();
    printer.PrintEditor(ed);
    QCOMPARE(count(QString("1/%1").arg(pages)), 0);
    setup.checkHead->setChecked(true);
    preview.ApplyPageSetup();
    printer.PrintEditor(ed);
    QCOMPARE(count(QString("1/%1").arg(pages)), 1);
    QCOMPARE(count("quorPascal compiler for AVR by Veltrona"), pages);

    // Zoom: in +50, out -50 down to 10.
    QCOMPARE(preview.Zoom(), 100);
    preview.ZoomOut();
    QCOMPARE(preview.Zoom(), 50);
    preview.ZoomOut();
    // 50 less 50 would be 0, so the lower limit of 10 applies.
    QCOMPARE(preview.Zoom(), 10);
    preview.ZoomOut();
    QCOMPARE(preview.Zoom(), 10);
    preview.Action("Zoom in")->trigger();
    // The step is added to the limited value, 10 and 50, so zooming in does not return to the
    // earlier 50.
    QCOMPARE(preview.Zoom(), 60);
  }
};

KESTREL_QTEST_MAIN(SearchHelpPrintTest)
#include "search_help_print_test.moc"
