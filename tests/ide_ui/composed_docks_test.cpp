// The docks of the composed main window: the first-start layout, what a build and a search
// show, and "DockInfo.ini" bringing every dock back, the joined ones too.
//
// The cases run in order in one process with one configuration folder: the first sees a first
// start, the later ones the layout stored by the earlier.
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidget>

#include "FindText.h"
#include "ScriptedPrompter.h"
#include "composed_window.h"
#include "frmMessage.h"
#include "Registry.h"
#include "unWatchRAM.h"

namespace {

bool Shown(TfrmMain& w, const char* window) {
  QDockWidget* d = composed::Dock(w, window);
  return d && d->isVisible();
}

}  // namespace

class ComposedDocksTest : public QObject {
  Q_OBJECT
private slots:
  void firstStartBuildAndSearch() {
    composed::Session s;
    QVERIFY(s.shown);
    TfrmMain* w = s.w.get();
    // First start: the explorer at the left; messages, search results, converter and the
    // debug windows hidden.
    QVERIFY(Shown(*w, "frmCodeExplorer"));
    for (const char* hidden : {"frmMessage", "frmFind", "frmConvertor", "frmProjectSetup", "frmWatchValues",
                               "frmWatchRAM", "frmEditRegisters", "frmWatchClock", "frmHistory", "frmViewBreakPoints"})
      QVERIFY2(!Shown(*w, hidden), hidden);
    composed::ScreenShot("layout-default");

    // A build shows the messages in the bottom area with all four columns in view.
    w->Build();
    QVERIFY(w->Builds().Compiled);
    QTRY_VERIFY(Shown(*w, "frmMessage"));
    QCOMPARE(w->dockWidgetArea(composed::Dock(*w, "frmMessage")), Qt::BottomDockWidgetArea);
    auto* list = w->Messages()->findChild<QTreeWidget*>();
    QVERIFY(list);
    QHeaderView* header = list->header();
    QCOMPARE(header->sectionSize(0), 150);
    QCOMPARE(header->sectionSize(1), 100);
    QCOMPARE(header->sectionSize(2), 350);
    QVERIFY(header->sectionSize(3) >= 300);
    QVERIFY2(header->sectionViewportPosition(3) + 300 <= header->viewport()->width(),
             qPrintable(QString("the Unit column ends at %1 of %2")
                            .arg(header->sectionViewportPosition(3) + 300)
                            .arg(header->viewport()->width())));
    QVERIFY(!Shown(*w, "frmFind"));
    composed::ScreenShot("layout-after-build");

    // A search fills the results and shows them.
    auto* find = w->findChild<TFindTextFrm*>();
    QVERIFY(find);
    find->ShowWindow();
    find->RadioGroup4[1]->setChecked(true);
    find->QLCombo2->setEditText("begin");
    find->Search();
    find->hide();
    QTRY_VERIFY(Shown(*w, "frmFind"));
    QCOMPARE(w->dockWidgetArea(composed::Dock(*w, "frmFind")), Qt::BottomDockWidgetArea);
    composed::ScreenShot("layout-after-search");
    QVERIFY(w->close());
  }

  // What the user arranged comes back, the joined docks too; hidden ones stay hidden.
  void dockInfoRestoresEveryDock() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    prompter.SetDefaultAnswer(PromptButton::No);
    {
      auto w = composed::Make();
      QVERIFY(composed::Show(*w));
      composed::Dock(*w, "frmCodeExplorer")->hide();
      composed::Dock(*w, "frmFind")->show();
      QDockWidget* messages = composed::Dock(*w, "frmMessage");
      messages->show();
      w->addDockWidget(Qt::TopDockWidgetArea, messages);
      QDockWidget* convert = composed::Dock(*w, "frmConvertor");
      convert->show();
      convert->setFloating(true);
      convert->move(w->geometry().topRight() + QPoint(20, 40));
      QDockWidget* watch = composed::Dock(*w, "frmWatchValues");
      watch->show();
      w->addDockWidget(Qt::LeftDockWidgetArea, watch);
      QApplication::processEvents();
      QVERIFY(w->close());
    }
    auto w = composed::Make();
    QVERIFY(composed::Show(*w));
    QVERIFY(!Shown(*w, "frmCodeExplorer"));
    QVERIFY(Shown(*w, "frmFind"));
    QVERIFY(Shown(*w, "frmMessage"));
    QCOMPARE(w->dockWidgetArea(composed::Dock(*w, "frmMessage")), Qt::TopDockWidgetArea);
    QVERIFY(Shown(*w, "frmConvertor"));
    QVERIFY(composed::Dock(*w, "frmConvertor")->isFloating());
    QVERIFY(Shown(*w, "frmWatchValues"));
    QCOMPARE(w->dockWidgetArea(composed::Dock(*w, "frmWatchValues")), Qt::LeftDockWidgetArea);
    for (const char* hidden : {"frmProjectSetup", "frmWatchRAM", "frmEditRegisters", "frmHistory"})
      QVERIFY2(!Shown(*w, hidden), hidden);
    // The check marks follow.
    QVERIFY(w->Action("actConvert")->isChecked());
    QVERIFY(!w->Action("actViewCodeExplorer")->isChecked());
    composed::ScreenShot("layout-restored");
  }

  // The RAM dock opens wide enough for its address column, eight byte columns and the ASCII
  // column the first time (no stored layout), beside the messages of a build; with a stored
  // layout ("DockInfo.ini") it keeps the width the layout gives it.
  void ramDockFirstWidthAndStoredWidth() {
    QFile::remove(QString::fromStdString(platform::UserConfigDir("kestrel")) + "/DockInfo.ini");
    int first = 0;
    auto buildAndDebug = [](TfrmMain& w) {
      QVERIFY(composed::FocusEditor(w));
      composed::Press(QKeySequence("Ctrl+F9"));
      QVERIFY(w.Builds().Compiled);
      QTRY_VERIFY(Shown(w, "frmMessage"));
      QVERIFY(composed::FocusEditor(w));
      composed::Press(QKeySequence("F9"));
      QVERIFY(w.Debugging());
    };
    {
      composed::Session s;
      QVERIFY(s.shown);
      TfrmMain& w = *s.w;
      buildAndDebug(w);
      QVERIFY(composed::FocusEditor(w));
      composed::Press(QKeySequence("Ctrl+Shift+F6"));
      QTRY_VERIFY(Shown(w, "frmWatchRAM"));
      QTest::qWait(50);
      auto* ram = w.findChild<TfrmWatchRAM*>();
      QVERIFY(ram);
      QHeaderView* columns = ram->Grid()->horizontalHeader();
      // The grid's viewport lies right of its address column.
      const int wanted = 8 * columns->sectionSize(0) + columns->sectionSize(16);
      QVERIFY2(ram->Grid()->viewport()->width() >= wanted,
               qPrintable(QString("%1 of %2 pixels").arg(ram->Grid()->viewport()->width()).arg(wanted)));
      composed::ScreenShot("ram-dock-first-width");
      // The user narrows it; the layout keeps that.
      QDockWidget* dock = composed::Dock(w, "frmWatchRAM");
      first = dock->width();
      QDockWidget* messages = composed::Dock(w, "frmMessage");
      w.resizeDocks({dock, messages}, {dock->width() - 150, messages->width() + 150}, Qt::Horizontal);
      QTest::qWait(50);
      QVERIFY(dock->width() < first - 100);
      QVERIFY(w.close());
    }
    composed::Session s;
    QVERIFY(s.shown);
    TfrmMain& w = *s.w;
    QVERIFY(w.DockLayoutRestored());
    QVERIFY(Shown(w, "frmWatchRAM"));
    QTest::qWait(50);
    const int restored = composed::Dock(w, "frmWatchRAM")->width();
    QVERIFY(restored < first - 100);
    buildAndDebug(w);
    QTest::qWait(50);
    QCOMPARE(composed::Dock(w, "frmWatchRAM")->width(), restored);
  }
};

KESTREL_QTEST_MAIN(ComposedDocksTest)
#include "composed_docks_test.moc"
