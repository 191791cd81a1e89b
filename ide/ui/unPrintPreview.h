#pragma once
// Printing a source page: the printer paints header and footer (built by the same rules for
// the print command and the preview's page setup) around the editor's text, and the "Print
// preview" window shows the pages with its tool bar (pages, zoom, print, printer setup, page
// setup, close).
#include <Qsci/qsciprinter.h>

#include <QDialog>
#include <functional>
#include <utility>
#include <vector>

#include "PageSetup.h"

class QAction;
class QPrintPreviewWidget;
class QsciScintilla;
class IIdeShell;
class TPageSetupDlg;

class TEditorPrinter : public QsciPrinter {
public:
  TEditorPrinter();
  TPageSetup Setup;
  // Prints the editor's text from position `start` to `end` (-1: the end of the text; a
  // selection prints from its first character to its last, not whole lines) on this
  // printer's pages (the preview draws through it too), with the line numbers in the margin
  // when Setup.LineNumbers is on; answers the number of pages drawn, 0 when nothing was
  // (the printer could not be opened, or the range is empty).
  int PrintEditor(QsciScintilla& editor, long start = 0, long end = -1);
  // The same onto any painter (a page image in a test); `newPage` starts each further page.
  int PrintOnto(QPainter& painter, QsciScintilla& editor, long start, long end, const std::function<bool()>& newPage);
  // A printer for one print job: this one's setup, page layout, wrap and colour.
  void CopySettingsTo(TEditorPrinter& job) const;
  int PageCountOfLastPrint() const { return pageCount_; }
  // The footer and header texts drawn on the pages of the last print, page by page.
  std::vector<QString> DrawnTexts;
  void formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) override;

private:
  int pageCount_ = 0;
  bool counting_ = false;
  int counted_ = 0;
};

class TfrmPrintPreview : public QDialog {
  Q_OBJECT
public:
  TfrmPrintPreview(TPageSetupDlg* pageSetup, QWidget* parent = nullptr);
  // The page to print and its setup; redraws the preview.
  void SetEditor(QsciScintilla* editor, const TPageSetup& setup);
  // Takes the page setup dialog's values (header, footer, line numbers, colour) and redraws.
  void ApplyPageSetup();
  void ZoomIn();
  void ZoomOut();
  int Zoom() const { return zoom_; }
  int PageCount() const;
  TEditorPrinter& Printer() { return printer_; }
  QPrintPreviewWidget* PrintPreview;
  QAction* Action(const QString& hint) const;

  // "Print": the print dialog (pages, range or selection) on the job's printer, then the
  // print. With no printer installed it offers "Print to File (PDF)" instead.
  void Print();
  // "Print to File (PDF)": asks for the file and prints every page into it.
  void PrintToPdf();
  // What was chosen in the print dialog: all pages, the selection, or pages from..to.
  enum class TPrintRange { All, Selection, Pages };
  struct TPrintChoice {
    TPrintRange Range = TPrintRange::All;
    int FromPage = 0, ToPage = 0;
  };
  // The positions a choice prints: the selection's first and last character, else the text
  // (end -1: its end).
  std::pair<long, long> PrintPositions(const TPrintChoice& choice) const;
  // Seams for tests: the print dialog (false: cancelled) and whether a printer is installed.
  std::function<bool(TEditorPrinter& job, TPrintChoice& choice)> AskPrint;
  std::function<bool()> HasPrinter;

private:
  // Prints onto `job`; says so when nothing was written. The preview keeps its own printer.
  bool PrintJob(TEditorPrinter& job, const TPrintChoice& choice, const QString& target);
  TEditorPrinter printer_;
  TPageSetupDlg* pageSetup_;
  QsciScintilla* editor_ = nullptr;
  int zoom_ = 100;
};

// Joins printing to the main window: "&Print..." (Ctrl+P) shows the preview of the active page;
// "Print in &color" is kept in "settings.ini" as "Color_Print".
void JoinPrinting(IIdeShell& shell);
