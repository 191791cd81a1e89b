#pragma once
// Printing a source page: the printer paints header and footer (built by the same rules for
// the print command and the preview's page setup) around the editor's text, and the "Print
// preview" window shows the pages with its tool bar (pages, zoom, print, printer setup, page
// setup, close).
#include <Qsci/qsciprinter.h>

#include <QDialog>
#include <vector>

#include "PageSetup.h"

class QAction;
class QPrintPreviewWidget;
class QsciScintilla;
class TfrmMain;
class TPageSetupDlg;

class TEditorPrinter : public QsciPrinter {
public:
  TEditorPrinter();
  TPageSetup Setup;
  // Prints the editor's text (lines from..to from 0, -1 for all) on this printer's pages
  // (the preview draws through it too); answers the number of pages.
  int PrintEditor(QsciScintilla& editor, int fromLine = -1, int toLine = -1);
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

private:
  TEditorPrinter printer_;
  TPageSetupDlg* pageSetup_;
  QsciScintilla* editor_ = nullptr;
  int zoom_ = 100;
};

// Joins printing to the main window: "&Print..." (Ctrl+P) shows the preview of the active page;
// "Print in &color" is kept in "settings.ini" as "Color_Print".
void JoinPrinting(TfrmMain& main);
