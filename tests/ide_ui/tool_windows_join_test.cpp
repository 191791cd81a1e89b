// The tool windows joined to the main window answer its commands.
#include <QAction>

#include "QtTestMain.h"
#include "ToolWindows.h"
#include "frmConvertor.h"
#include "frmAscii.h"
#include "frmMain.h"

class ToolWindowsJoinTest : public QObject {
  Q_OBJECT
private slots:
  void commandsShowTheWindows() {
    TfrmMain w;
    JoinToolWindows(w);
    auto* convert = w.findChild<TfrmConvertor*>();
    auto* ascii = w.findChild<TfrmAscii*>();
    QVERIFY(convert && ascii);
    QVERIFY(!convert->isVisible());
    w.Action("actConvert")->trigger();
    QVERIFY(convert->isVisible());
    w.Action("actAsciiChart")->trigger();
    QVERIFY(ascii->isVisible());
    w.Action("actAsciiChart")->trigger();
    QVERIFY(!ascii->isVisible());
  }
};

KESTREL_QTEST_MAIN(ToolWindowsJoinTest)
#include "tool_windows_join_test.moc"
