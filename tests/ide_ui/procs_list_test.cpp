// The procedures list: filtering by typed name, Enter jumping in the editor it came from.
#include <QLineEdit>
#include <QTreeWidget>

#include "QtTestMain.h"
#include "frmProcList.h"

class ProcsListTest : public QObject {
  Q_OBJECT
private slots:
  void filtersAndJumps() {
    TfrmProcsList w;
    auto editor = std::make_unique<QWidget>();
    QList<int> jumps;
    std::vector<tooltexts::ProcEntry> entries = {{"Init", 3}, {"Main", 9}, {"MyInit", 12}};
    w.SetElements(entries, editor.get(), [&](int line) { jumps << line; });
    entries.clear();  // the list keeps its own copy
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.List()->topLevelItemCount(), 3);
    QTest::keyClicks(w.List(), "ini");
    QCOMPARE(w.Filter()->text(), QString("ini"));
    QCOMPARE(w.List()->topLevelItemCount(), 2);
    QCOMPARE(w.List()->topLevelItem(1)->text(0), QString("MyInit"));
    QCOMPARE(w.List()->topLevelItem(1)->text(2), QString("12"));
    QTest::keyClick(w.List(), Qt::Key_Down);
    QTest::keyClick(w.List(), Qt::Key_Down);
    QCOMPARE(w.List()->currentItem()->text(0), QString("MyInit"));
    // Backspace on the filter, and on an empty one, shows more and then all.
    for (int i = 0; i < 4; ++i) QTest::keyClick(w.List(), Qt::Key_Backspace);
    QCOMPARE(w.Filter()->text(), QString());
    QCOMPARE(w.List()->topLevelItemCount(), 3);
    // Enter with an empty list does nothing.
    QTest::keyClicks(w.List(), "zz");
    QCOMPARE(w.List()->topLevelItemCount(), 0);
    QTest::keyClick(w.List(), Qt::Key_Return);
    QVERIFY(jumps.isEmpty());
    QVERIFY(w.isVisible());
    QTest::keyClick(w.List(), Qt::Key_Backspace);
    QTest::keyClick(w.List(), Qt::Key_Backspace);
    QTest::keyClicks(w.List(), "main");
    QTest::keyClick(w.List(), Qt::Key_Return);
    QCOMPARE(jumps, QList<int>({9}));
    QVERIFY(!w.isVisible());
  }

  void aClosedEditorIsNotJumpedTo() {
    TfrmProcsList w;
    auto editor = std::make_unique<QWidget>();
    int jumps = 0;
    w.SetElements({{"Init", 3}}, editor.get(), [&](int) { ++jumps; });
    w.show();
    editor.reset();
    QTest::keyClick(w.List(), Qt::Key_Return);
    QCOMPARE(jumps, 0);
    QCOMPARE(w.List()->topLevelItem(0)->text(0), QString("Init"));
  }
};

KESTREL_QTEST_MAIN(ProcsListTest)
#include "procs_list_test.moc"
