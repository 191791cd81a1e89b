/*
 * Loads the statistics of a build and shows them as memory charts, routine sizes, a map of
 * routines over the ROM addresses, two register lists and a listing. Each showing of the dialog
 * calls Reload, which empties the pages, loads stats_ and fills them again. FillCharts builds the
 * chart series and axes from stats_, and TRoutinePlaces paints the address map itself from its own
 * copy of the routines. Clear has to come before filling, because the fill steps add to what is
 * there.
 */
#include "frmStatistics.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "Prompter.h"

#include <QPainter>

TRoutinePlaces::TRoutinePlaces(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 260); }

void TRoutinePlaces::SetRoutines(std::vector<TStatisticsRoutine> routines) {
  routines_ = std::move(routines);
  update();
}

// Draws title, frame and axis first, then one row per routine. The name column and the address
// range are measured from the routines, so both must be known before the plot rectangle is set.
void TRoutinePlaces::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  const QFontMetrics fm(bold);
  p.drawText(QRect(0, 4, width(), fm.height()), Qt::AlignHCenter, "Procedures by ROM location");
  p.setFont(font());
  // The starting values also serve an empty list: 40 pixels for names, and a range of 1 so that
  // the scale below never divides by zero.
  int nameWidth = 40, top = 1;
  for (const auto& r : routines_) {
    nameWidth = std::max(nameWidth, fontMetrics().horizontalAdvance(QString::fromStdString(r.name)) + 12);
    // last is the routine's final address, inclusive, so the range ends one past the highest: last
    // 999 gives 1000.
    top = std::max(top, r.last + 1);
  }
  const QRect plot(nameWidth, fm.height() + 14, width() - nameWidth - 20, height() - fm.height() * 3 - 30);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(plot);
  // The address axis: five ticks.
  p.setPen(Qt::black);
  for (int t = 0; t <= 4; ++t) {
    const int x = plot.left() + plot.width() * t / 4;
    p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
    // The labels use whole-number division: a range of 1000 gives 0, 250, 500, 750 and 1000.
    p.drawText(QRect(x - 40, plot.bottom() + 5, 80, fm.height()), Qt::AlignHCenter, QString::number(top * t / 4));
  }
  p.setFont(bold);
  p.drawText(QRect(plot.left(), plot.bottom() + fm.height() + 8, plot.width(), fm.height()), Qt::AlignHCenter,
             "ROM Address");
  p.setFont(font());
  // With no routines the empty frame and axis stay, and the row height is not divided by zero.
  if (routines_.empty()) return;
  // Kept as a fraction so that rounding does not add up: three rows in 200 pixels start at 0, 66
  // and 133.
  const double rowH = double(plot.height()) / double(routines_.size());
  const double scale = double(plot.width()) / double(top);
  for (size_t i = 0; i < routines_.size(); ++i) {
    const auto& r = routines_[i];
    const int y = plot.top() + int(rowH * double(i));
    p.setPen(Qt::black);
    p.drawText(QRect(0, y, nameWidth - 6, int(rowH)), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(r.name));
    // Example: 500 pixels for a range of 1000 give a scale of 0.5, so addresses 100 to 299 start
    // at 50 and are 100 wide. The minimum of one pixel keeps very short routines visible. The bar
    // fills the middle 60 percent of its row.
    const QRectF bar(plot.left() + scale * r.first, y + rowH * 0.2, std::max(1.0, scale * (r.last + 1 - r.first)), rowH * 0.6);
    p.fillRect(bar, QColor(0xD8, 0x6A, 0x3C));
  }
}

namespace {
QChartView* NewChartView(const QString& title, QWidget* parent) {
  auto* chart = new QChart;
  chart->setTitle(title);
  // Hidden by default; FillMemoryChart shows the legend again, as its bars are named there.
  chart->legend()->hide();
  chart->setBackgroundRoundness(0);
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(320, 260);
  return view;
}

QTreeWidget* NewList(QWidget* parent) {
  auto* t = new QTreeWidget(parent);
  t->setColumnCount(2);
  t->setHeaderLabels({"Address", "Register"});
  t->setRootIsDecorated(false);
  t->setColumnWidth(0, 130);
  return t;
}

void ResetChart(QChart* chart) {
  chart->removeAllSeries();
  // Removing the series leaves the axes in place, and without this each reload would add another
  // pair. removeAxis hands ownership back to the caller, hence the delete.
  for (QAbstractAxis* a : chart->axes()) {
    chart->removeAxis(a);
    delete a;
  }
}

// A two-bar memory chart: used and free, each labelled with its name and percentage.
void FillMemoryChart(QChart* chart, const QString& used, long usedValue, const QString& free, long freeValue) {
  // The sum is taken in floating point, so two large counts cannot overflow long.
  const double total = double(usedValue) + double(freeValue);
  // Example: 1500 used and 2596 free make 4096, which gives 36.6% and 63.4%. A total of zero gives
  // "0%" instead of a division by zero.
  auto pct = [total](long v) { return total > 0 ? QString::number(100.0 * double(v) / total, 'f', 1) + "%" : QString("0%"); };
  // One bar set per bar, named with its label and percentage in the legend below.
  auto* series = new QBarSeries;
  auto* usedSet = new QBarSet(used + " " + pct(usedValue));
  *usedSet << double(usedValue);
  auto* freeSet = new QBarSet(free + " " + pct(freeValue));
  *freeSet << double(freeValue);
  series->append(usedSet);
  series->append(freeSet);
  series->setLabelsVisible(true);
  series->setLabelsFormat("@value");
  chart->addSeries(series);
  chart->legend()->show();
  chart->legend()->setAlignment(Qt::AlignBottom);
  auto* x = new QBarCategoryAxis;
  // Each set holds a single value, so one category is enough and the two bars stand side by side
  // in it. Its name is empty because the legend names the bars.
  x->append(QStringList{QString()});
  x->setLabelsVisible(false);
  chart->addAxis(x, Qt::AlignBottom);
  // An axis can be attached after both it and the series belong to the chart, so this follows
  // addSeries and addAxis.
  series->attachAxis(x);
  auto* y = new QValueAxis;
  // The upper end is at least 1, so that an all-zero memory does not give an empty range.
  y->setRange(0, std::max(1.0, total));
  y->setLabelFormat("%d");
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
}
}  // namespace

TfrmStatistics::TfrmStatistics(QWidget* parent) : QDialog(parent) {
  setObjectName("frmStatistics");
  setWindowTitle("Statistics");
  pages_ = new QTabWidget(this);

  auto* memory = new QWidget(pages_);
  romView_ = NewChartView("ROM Memory Usage (locations)", memory);
  ramView_ = NewChartView("RAM Memory Usage (locations)", memory);
  auto* ml = new QHBoxLayout(memory);
  ml->addWidget(romView_);
  ml->addWidget(ramView_);
  pages_->addTab(memory, "Memory usage");

  sizesView_ = NewChartView("ROM usage by procedure (ROM locations)", pages_);
  pages_->addTab(sizesView_, "Procedures (sizes)");
  places_ = new TRoutinePlaces(pages_);
  places_->setObjectName("GanttChart");
  pages_->addTab(places_, "Procedures (locations)");

  auto* ram = new QWidget(pages_);
  gpr_ = NewList(ram);
  gpr_->setObjectName("GPRList");
  sfr_ = NewList(ram);
  sfr_->setObjectName("SFRList");
  auto* rl = new QHBoxLayout(ram);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("General purpose registers (GPR)", ram));
  left->addWidget(gpr_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Special function registers (SFR)", ram));
  right->addWidget(sfr_);
  rl->addLayout(left);
  rl->addLayout(right);
  pages_->addTab(ram, "RAM");

  rom_ = new QPlainTextEdit(pages_);
  rom_->setReadOnly(true);
  rom_->setLineWrapMode(QPlainTextEdit::NoWrap);
  rom_->setFont(QFont("Monospace"));
  rom_->setTabStopDistance(90);
  pages_->addTab(rom_, "ROM");

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(pages_);
  resize(760, 480);
}

QChart* TfrmStatistics::RomChart() const { return romView_->chart(); }
QChart* TfrmStatistics::RamChart() const { return ramView_->chart(); }
QChart* TfrmStatistics::SizesChart() const { return sizesView_->chart(); }

// The data is read again at each showing, so a build made since the last one is picked up.
void TfrmStatistics::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Reload();
}

// Empties the stored data and the pages together, so that neither can show the previous project's
// figures.
void TfrmStatistics::Clear() {
  stats_ = {};
  rom_->clear();
  gpr_->clear();
  sfr_->clear();
  places_->SetRoutines({});
  for (QChartView* v : {romView_, ramView_, sizesView_}) ResetChart(v->chart());
}

void TfrmStatistics::Reload() {
  Clear();
  const TStatisticsLoad r = LoadStatistics(dbgFile_, device_, stats_);
  // After a failed load the pages stay empty, as Clear has already run.
  if (r != TStatisticsLoad::Ok) {
    Prompter().Error(QString::fromStdString(StatisticsLoadMessage(r, dbgFile_)));
    return;
  }
  // A missing summary is only a warning: the memory charts stay empty, while routines, listing and
  // registers are still shown as far as they were loaded.
  if (!stats_.haveSummary)
    Prompter().Warning(
        "Some details could not be loaded. \r\nYou have to recompile the project if you want full statistics preview.");
  // A failure in the charts is reported here and does not keep the listing and the register lists
  // from being filled.
  try {
    FillCharts();
  } catch (const std::exception&) {
    Prompter().Error("Error occured.");
  }
  QStringList lines;
  for (const std::string& l : stats_.romListing) lines << QString::fromStdString(l);
  rom_->setPlainText(lines.join('\n'));
  // The list given as parent takes ownership of each row, and gpr_->clear() deletes them.
  for (const auto& [key, name] : stats_.gpr) new QTreeWidgetItem(gpr_, {QString::fromStdString(key), QString::fromStdString(name)});
  for (const auto& [key, name] : stats_.sfr) new QTreeWidgetItem(sfr_, {QString::fromStdString(key), QString::fromStdString(name)});
}

void TfrmStatistics::FillCharts() {
  if (stats_.haveSummary) {
    FillMemoryChart(RomChart(), "Used ROM", stats_.usedRom, "Free ROM", stats_.freeRom);
    FillMemoryChart(RamChart(), "Used RAM", stats_.usedRam, "Free RAM", stats_.freeRam);
  }
  // Leaves the size chart and the address map empty, as Clear left them. It stands before the bar
  // set is created, because no series would take ownership of it.
  if (stats_.routines.empty()) return;
  QStringList names;
  auto* sizes = new QBarSet("Size");
  // Names and sizes are added in the same pass, so the positions of categories and values agree.
  for (const TStatisticsRoutine& r : stats_.routines) {
    names << QString::fromStdString(r.name);
    *sizes << r.Size();
  }
  // Sizes: one horizontal bar per routine.
  auto* sizeSeries = new QHorizontalBarSeries;
  sizes->setColor(QColor(0x3C, 0x78, 0xD8));
  sizeSeries->append(sizes);
  sizeSeries->setLabelsVisible(true);
  SizesChart()->addSeries(sizeSeries);
  auto* cat = new QBarCategoryAxis;
  cat->append(names);
  SizesChart()->addAxis(cat, Qt::AlignLeft);
  // As in the memory charts, series and axis must both be in the chart before they are attached.
  sizeSeries->attachAxis(cat);
  auto* value = new QValueAxis;
  value->setTitleText("ROM locations");
  value->setLabelFormat("%d");
  SizesChart()->addAxis(value, Qt::AlignBottom);
  sizeSeries->attachAxis(value);

  // The widget gets its own copy, and stats_ keeps the routines.
  places_->SetRoutines(stats_.routines);
}
