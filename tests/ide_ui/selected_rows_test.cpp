// The lists that colour their rows keep every row readable, selected or not, in the default
// colour scheme and in a dark one, with the list focused and with the keyboard elsewhere
// (after a failed build the first error is selected while the page has the focus).
#include <QTreeView>
#include <QTreeWidget>

#include "FindText.h"
#include "SelectionContrast.h"
#include "composed_window.h"
#include "frmMessage.h"
#include "frmProcList.h"
#include "unCodeEditor.h"
#include "unAVRSimulator.h"
#include "unMessages.h"
#include "unWatchValues.h"

namespace {

std::unique_ptr<TErrorStructure> Message(int code, uint8_t kind, const char* text, const char* file) {
  auto m = std::make_unique<TErrorStructure>();
  m->Code = code;
  m->Kind = kind;
  m->Position = MakePosition(10, 3);
  m->Text = text;
  m->FileName = file;
  return m;
}

// Sets the application's colour scheme for the life of the object.
struct Scheme {
  QPalette old = QApplication::palette();
  explicit Scheme(bool dark) {
    if (dark) QApplication::setPalette(selection_contrast::DarkPalette());
  }
  ~Scheme() { QApplication::setPalette(old); }
};

}  // namespace

class SelectedRowsTest : public QObject {
  Q_OBJECT
private slots:
  void selectedRowsAreReadable_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("focused");
    QTest::newRow("default scheme, list focused") << false << true;
    QTest::newRow("default scheme, focus elsewhere") << false << false;
    QTest::newRow("dark scheme, list focused") << true << true;
    QTest::newRow("dark scheme, focus elsewhere") << true << false;
  }
  void selectedRowsAreReadable() {
    QFETCH(bool, dark);
    QFETCH(bool, focused);
    Scheme scheme(dark);
    composed::Session s;
    QVERIFY(s.shown);
    // The keyboard goes to the list, or stays in the page.
    auto check = [&](QAbstractItemView* view, const QModelIndex& index, const char* what) {
      QWidget* dock = view->window() == s.w.get() ? view->parentWidget() : nullptr;
      while (dock && !qobject_cast<QDockWidget*>(dock)) dock = dock->parentWidget();
      if (dock) dock->show();
      if (focused)
        QVERIFY(composed::FocusOn(view));
      else
        QVERIFY(composed::FocusEditor(*s.w));
      for (const QString& problem : {selection_contrast::SelectedRowProblem(view, index),
                                     selection_contrast::UnselectedRowProblem(view, index)})
        QVERIFY2(problem.isEmpty(), qPrintable(QString(what) + " row " + QString::number(index.row()) + ": " + problem));
    };

    // Messages: an error row (red), a hint (navy), a status row (green), a warning (purple).
    TfrmMessage* messages = s.w->Messages();
    messages->AddMessage(Message(3, 0, "Undeclared identifier 'nothing'", "blink.apas"), true);
    messages->AddMessage(Message(8, 1, "Variable 'i' is declared but never used", "blink.apas"), true);
    messages->AddMessage(Message(100, 3, "Success", ""), false);
    messages->AddMessage(Message(101, 2, "Used ROM: 150 words  (4%)", "Used RAM (global vars): 2 bytes  (0%)"), false);
    for (int row = 0; row < messages->RowCount(); ++row)
      check(messages->List(), messages->List()->model()->index(row, 0), "messages");

    // The results of a search in files.
    auto* results = s.w->findChild<TfrmFind*>();
    QVERIFY(results);
    TFindHit hit;
    hit.Line = 7;
    hit.Column = 3;
    hit.File = "/work/blink.apas";
    results->AddHit(hit);
    check(results->SearchResults, results->SearchResults->model()->index(0, 0), "find results");

    // The code tree of the page (kinds in their colours), shown in the code explorer.
    auto* page = dynamic_cast<TfrmCodeEditor*>(s.w->ActiveEditor());
    QVERIFY(page);
    page->SetText("program p;\nconst k = 1;\nvar v: byte;\nfunction F(a: byte): byte;\nbegin\nend;\n"
                  "procedure P(var b: byte);\nbegin\nend;\nbegin\nend.\n");
    page->Timer1Timer();
    QTreeWidget* tree = page->TreeView1;
    QTRY_VERIFY_WITH_TIMEOUT(!page->ParseRunning() && !page->Timer1->isActive() &&
                                 !tree->findItems("k = 1", Qt::MatchRecursive).isEmpty(),
                             10000);
    tree->expandAll();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->foreground(0).style() != Qt::NoBrush) check(tree, tree->indexFromItem(*it), "code tree");

    // The procedures list.
    QVERIFY(composed::FocusEditor(*s.w));
    composed::Press(QKeySequence("Ctrl+L"));
    auto* procs = s.w->findChild<TfrmProcsList*>();
    QVERIFY(procs && procs->isVisible() && procs->List()->topLevelItemCount() == 3);
    for (int row = 0; row < 3; ++row) check(procs->List(), procs->List()->model()->index(row, 0), "procedures list");
    procs->close();

    // The watches: a value that changed is drawn in its own colour.
    auto* watches = s.w->findChild<TfrmWatchValues*>();
    QVERIFY(watches);
    TAVRSimulator sim;
    for (const auto& [name, address] : {std::pair{"alpha", 0x60}, std::pair{"gamma", 0x61}}) {
      auto v = std::make_unique<TWatchClass>();
      v->Name = name;
      const std::string decorated = std::string("main_global_") + name;
      v->DecoratedName = decorated;
      v->Address = v->DisplayAddress = address;
      v->Size = 1;
      sim.Variables().Add(decorated, std::move(v));
    }
    watches->SetSimulator(&sim);
    watches->SetVariables(&sim.Variables());
    QVERIFY(watches->AddWatchByName("alpha") && watches->AddWatchByName("gamma"));
    sim.ClearChangeMarks();
    sim.WriteData(0x61, 7);
    watches->Repaint();
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) check(watches->Tree(), watches->TreeModel()->index(row, column), "watches");
    // The simulator goes before the window: the watches let go of it.
    watches->actRemoveAllExecute();
    watches->SetVariables(nullptr);
    watches->SetSimulator(nullptr);
  }
};

KESTREL_QTEST_MAIN(SelectedRowsTest)
#include "selected_rows_test.moc"
