// Shots of the search dialogs, find in files, the help window and printing.
#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QRadioButton>

#include "FindText.h"
#include "SynLexerAdapter.h"
#include "RenderRegistry.h"
#include "SPHTMLHelp.h"
#include "SynHighlighterPas.h"
#include "dlgPageSetUp.h"
#include "dlgSearchText.h"
#include "unPrintPreview.h"

KESTREL_SHOT("TextSearchDialog") {
  auto* d = new TTextSearchDialog;
  TSearchSettings s;
  s.Text = "PORTB";
  // Earlier search texts travel as one string with CR LF between them, so this gives two entries.
  s.TextHistory = "PORTB\r\ndelay_ms";
  d->SetSettings(s);
  return d;
}

KESTREL_SHOT("TextReplaceDialog") {
  auto* d = new TTextReplaceDialog;
  TSearchSettings s;
  s.Text = "count";
  s.ReplaceText = "total";
  d->SetSettings(s);
  return d;
}

KESTREL_SHOT("FindTextFrm-running") {
  // The results window has to exist first because the search form's constructor takes it. No
  // search runs here: the progress text below is written straight into the label.
  auto* results = new TfrmFind;
  auto* f = new TFindTextFrm(results, (ShotContext().scratch + "/findfiles.ini").toStdString());
  f->QLCombo2->setEditText("delay_ms");
  f->RadioGroup4[2]->setChecked(true);
  f->QLCombo3->setEditText(ShotContext().sourceDir + "/Defs/");
  f->Progress->setText("Files searched: 412");
  // Makes the search form the owner, so deleting the form also frees the results; Qt::Window keeps
  // the results a separate window instead of a widget drawn inside the form.
  results->setParent(f, Qt::Window);
  return f;
}

KESTREL_SHOT("frmFind") {
  auto* r = new TfrmFind;
  r->AddHit({"/home/user/blink/blink.apas", 12, 3});
  r->AddHit({"/home/user/blink/leds.apas", 40, 17});
  r->resize(720, 160);
  return r;
}

KESTREL_SHOT("frmHelp-Colors") {
  auto* w = new THelpWindow;
  w->ShowFile(QString(KESTREL_SOURCE_DIR) + "/ide/help/options.html#colors");
  return w;
}

KESTREL_SHOT("PageSetupDlg") {
  auto* d = new TPageSetupDlg;
  d->Edit1->setText("/home/user/projects/blink/blink.apas");
  d->Edit2->setText("17/12/2026 07:50");
  return d;
}

KESTREL_SHOT("frmPrintPreview") {
  static TSynPasSyn pas;  // not a widget: outlives the shot
  static TPageSetupDlg* setupPtr = nullptr;
  auto* edp = new QsciScintilla;
  QsciScintilla& ed = *edp;
  ed.setLexer(new TSynLexerAdapter(pas, &ed));
  QFile f(ShotContext().sourceDir + "/examples/blink/blink.apas");
  // If the example can't be opened, readAll returns nothing and the preview is built from an empty
  // editor.
  f.open(QIODevice::ReadOnly);
  QString text = QString::fromUtf8(f.readAll());
  // Three copies give the preview a longer text to lay out.
  ed.setText(text + text + text);
  ed.setMarginType(0, QsciScintilla::NumberMargin);
  ed.setMarginWidth(0, "0000");
  setupPtr = new TPageSetupDlg;
  TPageSetupDlg& setup = *setupPtr;
  setup.Edit1->setText(ShotContext().sourceDir + "/examples/blink/blink.apas");
  setup.Edit2->setText("17/12/2026 07:50");
  auto* p = new TfrmPrintPreview(&setup);
  // The preview's constructor needs the setup dialog, so ownership can only be handed over
  // afterwards. Qt::Dialog keeps it a window of its own.
  setup.setParent(p, Qt::Dialog);
  ed.setParent(p);
  // Without an explicit hide, Qt would show the editor as a child widget on top of the preview as
  // soon as the preview is shown.
  ed.hide();
  p->SetEditor(&ed, setup.Setup());
  p->ZoomOut();
  return p;
}
