/*
 * Prints the text of a Scintilla editor with header and footer lines, onto a printer, into a PDF
 * or into the preview. PrintEditor goes over the pages twice, first to count them and then to
 * draw; both passes run the page loop of PrintOnto, which lets formatPage take its space before
 * Scintilla fills the rest. The dialog keeps printer_ for the preview and copies its settings into
 * a new printer for each job. SetEditor has to come first, since without an editor the preview
 * stays empty and the print commands return at once. JoinPrinting creates the dialogs and ties
 * them to the "actPrint" command.
 */
#include "unPrintPreview.h"

#include <QMainWindow>
#include <Qsci/qsciscintilla.h>

#include <memory>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QDateTime>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QToolBar>
#include <QVBoxLayout>

#include "EditorPage.h"
#include "IdeOptions.h"
#include "IniFile.h"
#include "Prompter.h"
#include "dlgPageSetUp.h"
#include "IdeShell.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEditorPrinter::TEditorPrinter() : QsciPrinter(QPrinter::HighResolution) {
  // The order is left, top, right, bottom.
  setPageMargins(QMarginsF(25, 25, 15, 25), QPageLayout::Millimeter);
  setWrapMode(QsciScintilla::WrapWord);
}

// Runs before the text of a page is formatted and shrinks `area` by the header and footer lines,
// also when nothing is drawn. Otherwise the counting pass and skipped pages would break at other
// places than drawn ones.
void TEditorPrinter::formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) {
  // Must stay above the early return, or pages without header and footer would not be counted.
  if (counting_) counted_ = std::max(counted_, pagenr);
  const std::vector<THeaderFooterLine> header = BuildPrintHeader(Setup);
  const std::vector<THeaderFooterLine> footer = BuildPrintFooter(Setup);
  if (header.empty() && footer.empty()) return;
  QFont font("Verdana", 8);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int lh = painter.fontMetrics().lineSpacing();
  // An indent of 2 mm in device pixels: at 600 dpi, 2.0 / 25.4 * 600 gives 47.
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
        // `drawing` is false for pages before the first one wanted; the counting pass needs the
        // heights alone.
        if (drawing && !counting_) {
          painter.drawText(r, align[p] | Qt::AlignVCenter, parts[p]);
          DrawnTexts.push_back(parts[p]);
        }
      }
    }
  };
  draw(header, area.top());
  // The last footer line ends at the bottom edge. With 20-pixel lines, two header lines and one
  // footer line, an area from 0 to 999 has its footer at 979 and keeps 40 to 979 for the text.
  draw(footer, area.bottom() - static_cast<int>(footer.size()) * lh);
  // Font and pen go back before Scintilla draws with the same painter.
  painter.restore();
  area.setTop(area.top() + static_cast<int>(header.size()) * lh);
  area.setBottom(area.bottom() - static_cast<int>(footer.size()) * lh);
}

namespace {

// For one print, the editor's first margin shows line numbers (Scintilla prints only a
// number margin) or nothing; put back as it was afterwards.
class TPrintMargins {
public:
  // Holds a reference to the editor, which must outlive this object; the destructor restores what
  // is saved here, on early exits from the page loop too.
  TPrintMargins(QsciScintilla& ed, bool lineNumbers) : ed_(ed) {
    for (int m = 0; m < kMargins; ++m) {
      types_[m] = ed.marginType(m);
      widths_[m] = ed.marginWidth(m);
    }
    if (lineNumbers) {
      ed.setMarginType(0, QsciScintilla::NumberMargin);
      // The width is measured from a sample text one digit longer than the highest line number:
      // 250 lines give "0250".
      ed.setMarginWidth(0, QString("0%1").arg(std::max(1, ed.lines())));
    } else {
      for (int m = 0; m < kMargins; ++m)
        if (types_[m] == QsciScintilla::NumberMargin) ed.setMarginWidth(m, 0);
    }
  }
  ~TPrintMargins() {
    for (int m = 0; m < kMargins; ++m) {
      ed_.setMarginType(m, types_[m]);
      ed_.setMarginWidth(m, widths_[m]);
    }
  }

private:
  static constexpr int kMargins = 5;
  QsciScintilla& ed_;
  QsciScintilla::MarginType types_[kMargins];
  int widths_[kMargins];
};

// Scintilla prints whole lines; a part of a line (a selection) is printed from a scratch
// editor that holds just those characters with their styles.
std::unique_ptr<QsciScintilla> Excerpt(QsciScintilla& ed, long start, long end) {
  auto x = std::make_unique<QsciScintilla>();
  using B = QsciScintillaBase;
  // The bytes are copied as they are, so both editors must read them in the same code page.
  x->SendScintilla(B::SCI_SETCODEPAGE, ed.SendScintilla(B::SCI_GETCODEPAGE));
  x->SendScintilla(B::SCI_SETTABWIDTH, ed.SendScintilla(B::SCI_GETTABWIDTH));
  for (unsigned long st = 0; st <= B::STYLE_MAX; ++st) {
    char font[256] = {};
    if (ed.SendScintilla(B::SCI_STYLEGETFONT, st, font) > 0 && font[0]) x->SendScintilla(B::SCI_STYLESETFONT, st, font);
    for (const auto& [get, set] : {std::pair{B::SCI_STYLEGETFORE, B::SCI_STYLESETFORE}, {B::SCI_STYLEGETBACK, B::SCI_STYLESETBACK},
                                   {B::SCI_STYLEGETSIZEFRACTIONAL, B::SCI_STYLESETSIZEFRACTIONAL},
                                   {B::SCI_STYLEGETWEIGHT, B::SCI_STYLESETWEIGHT}, {B::SCI_STYLEGETITALIC, B::SCI_STYLESETITALIC},
                                   {B::SCI_STYLEGETUNDERLINE, B::SCI_STYLESETUNDERLINE},
                                   {B::SCI_STYLEGETEOLFILLED, B::SCI_STYLESETEOLFILLED}})
      x->SendScintilla(set, st, ed.SendScintilla(get, st));
  }
  // Has the layout of Scintilla's text range structure, which the message below reads through a
  // plain pointer; the order and types of the members must stay.
  struct {
    struct {
      long cpMin, cpMax;
    } chrg;
    char* text;
  } range{{start, end}, nullptr};
  // Styled text takes two bytes per position, the character byte and its style, and ends with two
  // zeros. Positions 10 to 14 need 4 * 2 + 2 = 10 bytes.
  std::vector<char> cells(static_cast<size_t>(end - start) * 2 + 2, 0);
  range.text = cells.data();
  ed.SendScintilla(B::SCI_GETSTYLEDTEXT, 0UL, static_cast<void*>(&range));
  // The length counts bytes of the styled text without the two closing zeros, so 8 for four
  // positions.
  x->SendScintilla(B::SCI_ADDSTYLEDTEXT, static_cast<unsigned long>((end - start) * 2), cells.data());
  return x;
}

}  // namespace

int TEditorPrinter::PrintOnto(QPainter& painter, QsciScintilla& editor, long start, long end,
                              const std::function<bool()>& newPage) {
  const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // A negative or too large end means the end of the text, and start is then held between 0 and
  // that end.
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0L, end);
  if (start >= end) return 0;
  const auto lineStart = [&](long pos) {
    return editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, editor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
  };
  // A range can be printed in place when it starts at a line start and ends at a line start or at
  // the end of the text. In "ab\ncd\n" the range 3 to 6 qualifies, while 1 to 3 starts inside the
  // first line and goes through the excerpt.
  if (start != lineStart(start) || (end != length && end != lineStart(end))) {
    std::unique_ptr<QsciScintilla> part = Excerpt(editor, start, end);
    // The excerpt is printed from 0 to its end, which passes the test above, so the call nests
    // once.
    return PrintOnto(painter, *part, 0, -1, newPage);
  }
  // Lives until the function returns, so the margins stay changed for the whole page loop.
  const TPrintMargins margins(editor, Setup.LineNumbers);
  editor.SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, Setup.Color ? 0 /*normal*/ : 2 /*black on white*/);
  // SCI_FORMATRANGE takes these settings from the editor and not from the printer, so they are
  // handed over before each print.
  editor.SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, magnification());
  editor.SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, static_cast<unsigned long>(wrapMode()));
  const QRect page(0, 0, painter.device()->width(), painter.device()->height());
  const int first = fromPage(), last = toPage();
  int pageNumber = 1, drawn = 0;
  // Pages before `first` are formatted without drawing, because only formatting tells where the
  // next page starts. For pages 3 to 4, pages 1 and 2 are measured, 3 and 4 are drawn, and the
  // loop stops at 5 with a result of 2.
  for (long pos = start; pos < end; ++pageNumber) {
    if (last > 0 && pageNumber > last) break;
    const bool render = first == 0 || pageNumber >= first;
    if (render) {
      // The painter already stands on a first sheet, so a new one is asked for from the second
      // drawn page on. A refusal ends the print with the pages drawn so far.
      if (drawn > 0 && newPage && !newPage()) break;
      ++drawn;
    }
    // A fresh copy for each page, since formatPage shrinks it.
    QRect area = page;
    formatPage(painter, render, area, pageNumber);
    // Answers the position after the last character that fitted, which is where the next page
    // starts.
    const long next = editor.SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, render, &painter, area, pos, end);
    if (next <= pos) break;  // nothing fitted: never loop for ever
    pos = next;
  }
  return drawn;
}

int TEditorPrinter::PrintEditor(QsciScintilla& editor, long start, long end) {
  // First the pages are counted (nothing drawn), so that every footer can name their number.
  {
    // The counting printer needs some output to paint on; this file is deleted when the block
    // ends.
    QTemporaryFile scratch;
    if (scratch.open()) {
      TEditorPrinter counter;
      // The page range isn't copied, so the count covers the whole text given: printing pages 3 to
      // 4 of 10 still names 10 as the total.
      CopySettingsTo(counter);
      counter.counting_ = true;
      counter.setOutputFormat(QPrinter::PdfFormat);
      counter.setOutputFileName(scratch.fileName());
      QPainter painter;
      if (painter.begin(&counter)) {
        counter.PrintOnto(painter, editor, start, end, [&counter] { return counter.newPage(); });
        painter.end();
      }
      pageCount_ = std::max(1, counter.counted_);
    }
  }
  // PrintOnto appends the texts while it draws, so those of the print before must go first.
  DrawnTexts.clear();
  QPainter painter;
  if (!painter.begin(this)) return 0;
  const int pages = PrintOnto(painter, editor, start, end, [this] { return newPage(); });
  painter.end();
  return pages;
}

// Output format, file name and page range are left out on purpose of the caller, who sets them for
// each job; QPrinter itself can't be copied.
void TEditorPrinter::CopySettingsTo(TEditorPrinter& job) const {
  job.Setup = Setup;
  job.setPageLayout(pageLayout());
  job.setWrapMode(wrapMode());
  job.setMagnification(magnification());
  job.setColorMode(colorMode());
}

// ---------------------------------------------------------------- preview

TfrmPrintPreview::TfrmPrintPreview(TPageSetupDlg* pageSetup, QWidget* parent) : QDialog(parent), pageSetup_(pageSetup) {
  setObjectName("frmPrintPreview");
  setWindowTitle("Print preview");
  PrintPreview = new QPrintPreviewWidget(&printer_, this);
  PrintPreview->setObjectName("PrintPreview");
  // The printer passed in is printer_ itself, so PrintEditor paints the preview's pages through
  // the same code as a real print.
  connect(PrintPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter*) {
    if (editor_) printer_.PrintEditor(*editor_);
  });
  auto* bar = new QToolBar(this);
  bar->setObjectName("ToolBar");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto add = [&](const QString& text, std::function<void()> f) {
    QAction* a = bar->addAction(text);
    a->setToolTip(text);
    // Action() finds the button by this name, so changing a text changes the name to look it up
    // by.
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
  add("Print", [this] { Print(); });
  add("Print to File (PDF)", [this] { PrintToPdf(); });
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
  // Both functions can be replaced from outside; these are the defaults that ask the system and
  // the user.
  HasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
  AskPrint = [this](TEditorPrinter& job, TPrintChoice& choice) {
    // The dialog changes the job's printer, so cancelling leaves the preview's printer untouched.
    QPrintDialog d(&job, this);
    d.setMinMax(1, 500);
    d.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection);
    if (d.exec() != QDialog::Accepted) return false;
    choice.Range = d.printRange() == QAbstractPrintDialog::Selection   ? TPrintRange::Selection
                   : d.printRange() == QAbstractPrintDialog::PageRange ? TPrintRange::Pages
                                                                       : TPrintRange::All;
    choice.FromPage = d.fromPage();
    choice.ToPage = d.toPage();
    return true;
  };
}

void TfrmPrintPreview::Print() {
  if (!editor_) return;
  // An empty HasPrinter counts as a printer being there, whereas an empty AskPrint below cancels
  // the print.
  if (HasPrinter && !HasPrinter()) {
    const PromptButton b = Prompter().Message(PromptKind::Confirmation, "Print",
                                              "No printer is installed. Print to a PDF file instead?",
                                              {PromptButton::Yes, PromptButton::No});
    if (b == PromptButton::Yes) PrintToPdf();
    return;
  }
  TEditorPrinter job;
  printer_.CopySettingsTo(job);
  job.setOutputFormat(QPrinter::NativeFormat);
  TPrintChoice choice;
  if (!AskPrint || !AskPrint(job, choice)) return;
  PrintJob(job, choice, job.outputFileName().isEmpty() ? "the printer \"" + job.printerName() + "\"" : "\"" + job.outputFileName() + "\"");
}

void TfrmPrintPreview::PrintToPdf() {
  if (!editor_) return;
  const QString suggested = QString::fromStdString(SuggestedPdfName(pageSetup_ ? pageSetup_->Edit1->text().toStdString() : ""));
  const QString file = Prompter().SaveFileName("Print to File (PDF)", suggested, "PDF files (*.pdf);;All files (*)");
  if (file.isEmpty()) return;
  TEditorPrinter job;
  printer_.CopySettingsTo(job);
  // The format is set explicitly, so a file name without the .pdf ending still gives a PDF.
  job.setOutputFormat(QPrinter::PdfFormat);
  job.setOutputFileName(file);
  PrintJob(job, TPrintChoice{}, "\"" + file + "\"");
}

std::pair<long, long> TfrmPrintPreview::PrintPositions(const TPrintChoice& choice) const {
  if (!editor_ || choice.Range != TPrintRange::Selection) return {0, -1};
  // Only the selected characters, from the first to the last.
  return {editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
          editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
}

// Needs an editor; Print and PrintToPdf return before this point when there is none.
bool TfrmPrintPreview::PrintJob(TEditorPrinter& job, const TPrintChoice& choice, const QString& target) {
  const auto [start, end] = PrintPositions(choice);
  // 0 and 0 stand for no limit and clear what the print dialog left in the job; a limit is set
  // again for a page range alone.
  job.setFromTo(0, 0);
  if (choice.Range == TPrintRange::Pages) job.setFromTo(choice.FromPage, choice.ToPage);
  int pages = 0;
  QString reason;
  // An empty selection arrives as equal positions, such as 7 and 7. The whole text is 0 and -1,
  // which the second test lets through.
  if (start >= end && end >= 0) {
    reason = "nothing is selected.";
  } else {
    const bool pdf = job.outputFormat() == QPrinter::PdfFormat;
    // An old file of that name would otherwise pass the size check below even if this print wrote
    // nothing.
    if (pdf) QFile::remove(job.outputFileName());
    pages = job.PrintEditor(*editor_, start, end);
    if (pages == 0)
      reason = pdf ? target + " could not be written." : target + " could not be opened.";
    else if (pdf && QFileInfo(job.outputFileName()).size() <= 0) {
      pages = 0;
      reason = target + " could not be written.";
    }
  }
  // The preview drew through its own printer, which the job left as it was.
  PrintPreview->updatePreview();
  if (pages > 0) return true;
  Prompter().Error("Nothing was printed: " + reason);
  return false;
}

QAction* TfrmPrintPreview::Action(const QString& hint) const { return findChild<QAction*>(hint); }

void TfrmPrintPreview::SetEditor(QsciScintilla* editor, const TPageSetup& setup) {
  // The pointer isn't owned and is used at each redraw. It and the setup are stored before
  // updatePreview, which makes the widget ask for its pages again.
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
  // The leading :: picks the free function; without it the member's name would hide it. zoom_ is
  // in percent, so 150 becomes a factor of 1.5.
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

void JoinPrinting(IIdeShell& shell) {
  auto* pageSetup = new TPageSetupDlg(&shell.Window());
  auto* preview = new TfrmPrintPreview(pageSetup, &shell.Window());
  const std::string settings = UserSettingsFile("settings.ini");
  pageSetup->JvXPCheckbox1->setChecked(platform::IniFile(settings).ReadBool("frmMain", "Color_Print", true));
  // `settings` is captured by value because this function has returned by the time the dialog is
  // accepted.
  QObject::connect(pageSetup, &QDialog::accepted, pageSetup, [pageSetup, settings] {
    platform::IniFile ini(settings);
    ini.WriteBool("frmMain", "Color_Print", pageSetup->JvXPCheckbox1->isChecked());
    ini.UpdateFile();
  });
  shell.SetActionHandler("actPrint", [&shell, pageSetup, preview] {
    IEditorPage* page = shell.ActiveEditor();
    QsciScintilla* ed = page ? qobject_cast<QsciScintilla*>(page->Widget()) : nullptr;
    // The page's widget may be the editor itself or a container with the editor somewhere inside.
    if (!ed && page && page->Widget()) ed = page->Widget()->findChild<QsciScintilla*>();
    if (!ed) return;
    // The name is filled in before the preview opens, since PrintToPdf builds its suggested file
    // name from this field.
    pageSetup->Edit1->setText(page->FileName());
    pageSetup->Edit2->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    preview->SetEditor(ed, pageSetup->Setup());
    preview->setWindowState(preview->windowState() | Qt::WindowMaximized);
    preview->exec();
  });
}
