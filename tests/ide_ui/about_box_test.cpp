// The about box and its link labels.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "IniFile.h"
#include "QLActiveLabel.h"
#include "QtTestMain.h"
#include "ScriptedPrompter.h"
#include "aboutfrm.h"

// Checks that a link label's context action, its shown text and its click all work from the one
// address it holds. Three tests build their own dialog; the last drives a bare label through a
// replaced opener, so no browser or mail program starts. That opener is shared by all labels,
// which is why the test that sets it also clears it.
class AboutBoxTest : public QObject {
  Q_OBJECT
private slots:
  void eachLinkCopiesItsOwnAddress() {
    TAboutF a;
    for (TQLActiveLabel* link : {a.EmailLink(), a.WebLink(), a.ForumLink()}) {
      QCOMPARE(link->actions().size(), 1);
      QCOMPARE(link->actions()[0]->text(), QString("Copy link to clipboard"));
      link->actions()[0]->trigger();
      QCOMPARE(QApplication::clipboard()->text(), link->Address());
    }
    QVERIFY(a.EmailLink()->Address().startsWith("mailto:"));
    QVERIFY(a.WebLink()->Address() != a.ForumLink()->Address());
  }

  void addressesComeFromSettings() {
    QTemporaryDir dir;
    const std::string ini = (dir.path() + "/settings.ini").toStdString();
    // The file must be written by UpdateFile before LoadAddresses runs, because the dialog is
    // given only the path and not this object.
    platform::IniFile f(ini);
    f.WriteString("About", "Web", "https://kestrel.invalid/");
    QVERIFY(f.UpdateFile());
    TAboutF a;
    a.LoadAddresses(ini);
    QCOMPARE(a.WebLink()->Address(), QString("https://kestrel.invalid/"));
    QCOMPARE(a.WebLink()->text(), QString("https://kestrel.invalid/"));
  }

  void showingFillsTheDescriptionAndAKeyCloses() {
    TAboutF a;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    QCOMPARE(a.windowTitle(), QString("About quorPascal for AVR"));
    QVERIFY(a.Description()->toPlainText().startsWith(
        "quorPascal, Veltrona Pascal compiler\nfor Atmel AVR microcontrollers\nVersion: 4.0.0.2\n\nDevelopment team:"));
    // Space stands for a key press in general here: it hides the dialog and leaves Accepted as its
    // result.
    QTest::keyClick(&a, Qt::Key_Space);
    QVERIFY(!a.isVisible());
    QCOMPARE(a.result(), int(QDialog::Accepted));
  }

  void clickingOpensOnlyWebAndMailAddresses() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    QStringList opened;
    // The lambda holds a reference to the local list, so the opener is cleared again before the
    // checks below, which could leave the function early.
    TQLActiveLabel::SetOpener([&](const QString& a) {
      opened << a;
      return true;
    });
    TQLActiveLabel l;
    l.resize(100, 20);
    l.SetAddress("https://www.example.com/");
    QTest::mouseClick(&l, Qt::LeftButton);
    l.SetAddress("file:///bin/sh");
    QTest::mouseClick(&l, Qt::LeftButton);
    l.SetAddress("");
    QTest::mouseClick(&l, Qt::LeftButton);
    // An inactive label ignores the click altogether: the fourth address reaches neither the
    // opened list nor the messages.
    l.SetActive(false);
    l.SetAddress("https://www.example.com/x");
    QTest::mouseClick(&l, Qt::LeftButton);
    TQLActiveLabel::SetOpener({});
    QCOMPARE(opened, QStringList({"https://www.example.com/"}));
    QCOMPARE(p.Messages(), QStringList({"Naredba file:///bin/sh nije poznata. Kod greske: 0",
                                        "Polje  \"Address\" nije odredjeno!"}));
  }
};

KESTREL_QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
