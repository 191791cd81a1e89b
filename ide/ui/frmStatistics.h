#pragma once
// "Statistics": memory use, routine sizes and places, placed variables and the encoded
// program of the project's last build, read anew from its ".dbg" at every showing.
#include <QDialog>
#include <string>

#include "Statistics.h"

class QTabWidget;
class QTreeWidget;
class QPlainTextEdit;
class QChartView;
class QChart;

// The routines as bars over their ROM addresses, one row each, in one colour.
class TRoutinePlaces : public QWidget {
  Q_OBJECT
public:
  explicit TRoutinePlaces(QWidget* parent = nullptr);
  void SetRoutines(std::vector<TStatisticsRoutine> routines);
  const std::vector<TStatisticsRoutine>& Routines() const { return routines_; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  std::vector<TStatisticsRoutine> routines_;
};

class TfrmStatistics : public QDialog {
  Q_OBJECT
public:
  explicit TfrmStatistics(QWidget* parent = nullptr);
  void SetDbgFile(const std::string& path) { dbgFile_ = path; }
  void SetDeviceName(const std::string& name) { device_ = name; }
  // Empties the pages and fills them from the ".dbg" (the error and warning boxes included).
  void Reload();

  const TStatistics& Data() const { return stats_; }
  QTabWidget* Pages() const { return pages_; }
  QTreeWidget* GprList() const { return gpr_; }
  QTreeWidget* SfrList() const { return sfr_; }
  QPlainTextEdit* RomListing() const { return rom_; }
  QChart* RomChart() const;
  QChart* RamChart() const;
  QChart* SizesChart() const;
  TRoutinePlaces* PlacesChart() const { return places_; }

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Clear();
  void FillCharts();

  std::string dbgFile_, device_;
  TStatistics stats_;
  QTabWidget* pages_;
  QChartView* romView_;
  QChartView* ramView_;
  QChartView* sizesView_;
  TRoutinePlaces* places_;
  QTreeWidget* gpr_;
  QTreeWidget* sfr_;
  QPlainTextEdit* rom_;
};
