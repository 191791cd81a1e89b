#include "unPrintPreview.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QDateTime>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryFile>
#include <QToolBar>
#include <QVBoxLayout>

#include "EditorPage.h"
#include "IdeOptions.h"
#include "IniFile.h"
#include "dlgPageSetUp.h"
#include "frmMain.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEditorPrinter::TEditorPrinter() : QsciPrinter(QPrinter::HighResolution) {
  setPageMargins(QMarginsF(25, 25, 15, 25), QPageLayout::Millimeter);
  setWrapMode(QsciScintilla::WrapWord);
}

void TEditorPrinter::formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) {
  if (counting_) counted_ = std::max(counted_, pagenr);
  const std::vector<THeaderFooterLine> header = BuildPrintHeader(Setup);
  const std::vector<THeaderFooterLine> footer = BuildPrintFooter(Setup);
  if (header.empty() && footer.empty()) return;
  QFont font("Verdana", 8);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int lh = painter.fontMetrics().lineSpacing();
  const int indent = static_cast<int>(2.0 / 25.4 * painter.device()->logicalDpiX());
  auto draw = [&](const std::vector<THeaderFooterLine>& lines, int top) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const QRect r(area.left() + indent, top + static_cast<int>(i) * lh, area.width() - 2 * indent, lh);
      const THeaderFooterLine& l = lines[i];
      // The header's path is shortened the same way wherever the setup came from.
      const std::string left = &lines == &header && i == 2 ? ShortenHeaderPath(l.Left) : l.Left;
      const QString parts[3] = {Q(ExpandPageMacros(left, pagenr, pageCount_)), Q(ExpandPageMacros(l.Center, pagenr, pageCount_)),
                                Q(ExpandPageMacros(l.Right, pagenr, pageCount_))};
      const int align[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
      for (int p = 0; p < 3; ++p) {
        if (parts[p].isEmpty()) continue;
        if (drawing && !counting_) {
          painter.drawText(r, align[p] | Qt::AlignVCenter, parts[p]);
          DrawnTexts.push_back(parts[p]);
        }
      }
    }
  };
  draw(header, area.top());
  draw(footer, area.bottom() - static_cast<int>(footer.size()) * lh);
  painter.restore();
  area.setTop(area.top() + static_cast<int>(header.size()) * lh);
  area.setBottom(area.bottom() - static_cast<int>(footer.size()) * lh);
}

int TEditorPrinter::PrintEditor(QsciScintilla& editor, int fromLine, int toLine) {
  // Line numbers: the editor's number margin, for the print only.
  const int margin = editor.marginWidth(0);
  if (!Setup.LineNumbers) editor.setMarginWidth(0, 0);
  editor.SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, Setup.Color ? 0 /*normal*/ : 2 /*black on white*/);
  // First the pages are counted (nothing drawn), so that every footer can name their number.
  {
    QTemporaryFile scratch;
    if (scratch.open()) {
      TEditorPrinter counter;
      counter.Setup = Setup;
      counter.counting_ = true;
      counter.setOutputFormat(QPrinter::PdfFormat);
      counter.setOutputFileName(scratch.fileName());
      counter.setPageLayout(pageLayout());
      counter.setWrapMode(wrapMode());
      counter.printRange(&editor, fromLine, toLine);
      pageCount_ = std::max(1, counter.counted_);
    }
  }
  DrawnTexts.clear();
  printRange(&editor, fromLine, toLine);
  editor.setMarginWidth(0, margin);
  return pageCount_;
}

// ---------------------------------------------------------------- preview

TfrmPrintPreview::TfrmPrintPreview(TPageSetupDlg* pageSetup, QWidget* parent) : QDialog(parent), pageSetup_(pageSetup) {
  setObjectName("frmPrintPreview");
  setWindowTitle("Print preview");
  PrintPreview = new QPrintPreviewWidget(&printer_, this);
  PrintPreview->setObjectName("PrintPreview");
  connect(PrintPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter*) {
    if (editor_) printer_.PrintEditor(*editor_);
  });
  auto* bar = new QToolBar(this);
  bar->setObjectName("ToolBar");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto add = [&](const QString& text, std::function<void()> f) {
    QAction* a = bar->addAction(text);
    a->setToolTip(text);
    a->setObjectName(text);
    connect(a, &QAction::triggered, this, [f] { f(); });
    return a;
  };
  add("First page", [this] { PrintPreview->setCurrentPage(1); });
  add("Previous page", [this] { PrintPreview->setCurrentPage(std::max(1, PrintPreview->currentPage() - 1)); });
  add("Next page", [this] { PrintPreview->setCurrentPage(std::min(PrintPreview->pageCount(), PrintPreview->currentPage() + 1)); });
  add("Last page", [this] { PrintPreview->setCurrentPage(PrintPreview->pageCount()); });
  bar->addSeparator();
  add("Zoom out", [this] { ZoomOut(); });
  add("Zoom in", [this] { ZoomIn(); });
  bar->addSeparator();
  add("Print", [this] {
    if (!editor_) return;
    QPrintDialog d(&printer_, this);
    d.setMinMax(1, 500);
    d.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection);
    if (d.exec() != QDialog::Accepted) return;
    int from = -1, to = -1;
    if (d.printRange() == QAbstractPrintDialog::Selection && editor_->hasSelectedText()) {
      int i1 = 0, i2 = 0;
      editor_->getSelection(&from, &i1, &to, &i2);
    }
    printer_.PrintEditor(*editor_, from, to);
    PrintPreview->updatePreview();
  });
  add("printer setup", [this] {
    QPageSetupDialog d(&printer_, this);
    if (d.exec() == QDialog::Accepted) PrintPreview->updatePreview();
  });
  add("page setup", [this] {
    if (pageSetup_ && pageSetup_->exec() == QDialog::Accepted) ApplyPageSetup();
  });
  bar->addSeparator();
  add("Close", [this] { reject(); });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(bar);
  v->addWidget(PrintPreview, 1);
  resize(900, 700);
}

QAction* TfrmPrintPreview::Action(const QString& hint) const { return findChild<QAction*>(hint); }

void TfrmPrintPreview::SetEditor(QsciScintilla* editor, const TPageSetup& setup) {
  editor_ = editor;
  printer_.Setup = setup;
  PrintPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
  PrintPreview->setZoomFactor(zoom_ / 100.0);
  PrintPreview->updatePreview();
}

void TfrmPrintPreview::ApplyPageSetup() {
  if (!pageSetup_) return;
  printer_.Setup = pageSetup_->Setup();
  PrintPreview->updatePreview();
}

void TfrmPrintPreview::ZoomIn() {
  zoom_ = ::ZoomIn(zoom_);
  PrintPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
  PrintPreview->setZoomFactor(zoom_ / 100.0);
}

void TfrmPrintPreview::ZoomOut() {
  zoom_ = ::ZoomOut(zoom_);
  PrintPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
  PrintPreview->setZoomFactor(zoom_ / 100.0);
}

int TfrmPrintPreview::PageCount() const { return PrintPreview->pageCount(); }

// ---------------------------------------------------------------- joining

void JoinPrinting(TfrmMain& main) {
  auto* pageSetup = new TPageSetupDlg(&main);
  auto* preview = new TfrmPrintPreview(pageSetup, &main);
  const std::string settings = UserSettingsFile("settings.ini");
  pageSetup->JvXPCheckbox1->setChecked(platform::IniFile(settings).ReadBool("frmMain", "Color_Print", true));
  QObject::connect(pageSetup, &QDialog::accepted, pageSetup, [pageSetup, settings] {
    platform::IniFile ini(settings);
    ini.WriteBool("frmMain", "Color_Print", pageSetup->JvXPCheckbox1->isChecked());
    ini.UpdateFile();
  });
  main.SetActionHandler("actPrint", [&main, pageSetup, preview] {
    IEditorPage* page = main.ActiveEditor();
    QsciScintilla* ed = page ? qobject_cast<QsciScintilla*>(page->Widget()) : nullptr;
    if (!ed && page && page->Widget()) ed = page->Widget()->findChild<QsciScintilla*>();
    if (!ed) return;
    pageSetup->Edit1->setText(page->FileName());
    pageSetup->Edit2->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    preview->SetEditor(ed, pageSetup->Setup());
    preview->exec();
  });
}
