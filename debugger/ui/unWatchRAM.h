#pragma once
// "RAM": data memory as a grid of 16 bytes a row with an ASCII column, editable in place.
// A model over the simulator's memory: no widget or item per byte.
#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

#include "IDebugView.h"

class QFontMetrics;
class QTableView;
class TAbstractDebuger;

// What a cell of the RAM grid shows of `text` in `width` pixels: the text itself when it
// fits, else "." ("..." for the ASCII column), never a text cut short.
QString RamCellShownText(const QString& text, bool ascii, const QFontMetrics& metrics, int width);

class TRamModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The most characters of any row's ASCII text (0 without memory to show).
  int WidestAsciiText() const;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void SetSimulator(TAbstractDebuger* sim);
  void SetLive(bool live);
  void Refresh();
  std::function<void(int, int)> OnRamEdited;

private:
  TAbstractDebuger* Sim = nullptr;
  bool Live = true;
};

class TfrmWatchRAM : public QWidget, public IDebugView {
  Q_OBJECT
public:
  explicit TfrmWatchRAM(QWidget* parent = nullptr);
  // ---- IDebugView: no reads during a run; a cell edit writes through the session ----
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override;
  void JoinSession(IDebugViewHost& host) override;
  void AttachSimulator(TAVRSimulator* sim) override;
  void RunBegins() override { BeginRun(); }
  void RunEnded() override;
  void EditBegins() override { BeginRun(); }
  void EditEnded() override { RunEnded(); }

  void SetSimulator(TAbstractDebuger* sim) { Model->SetSimulator(sim); }
  void BeginRun() { Model->SetLive(false); }
  void EndRun() { Model->SetLive(true); }
  void Repaint() { Model->Refresh(); }
  void SetOnRamEdited(std::function<void(int, int)> f) { Model->OnRamEdited = std::move(f); }
  TRamModel* GridModel() const { return Model; }
  // Wide enough for the address column, eight byte columns and the ASCII column: the width a
  // dock first gives the window.
  QSize sizeHint() const override;
  QTableView* Grid() const { return JvStringGrid1; }

private:
  // Widens the ASCII column to the widest row shown, so rows of control names read whole;
  // it never narrows it.
  void FitAsciiColumn();
  int AsciiBaseWidth = 0;
  int FittedWidth = 0;
  TRamModel* Model;
  QTableView* JvStringGrid1;
};
