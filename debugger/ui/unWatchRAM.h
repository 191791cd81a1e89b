#pragma once
// "RAM": data memory as a grid of 16 bytes a row with an ASCII column, editable in place.
// A model over the simulator's memory: no widget or item per byte.
#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class TAbstractDebuger;
class QTableView;

class TRamModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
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

class TfrmWatchRAM : public QWidget {
  Q_OBJECT
public:
  explicit TfrmWatchRAM(QWidget* parent = nullptr);
  void SetSimulator(TAbstractDebuger* sim) { Model->SetSimulator(sim); }
  void RefreshMemory() {}
  void BeginRun() { Model->SetLive(false); }
  void EndRun() { Model->SetLive(true); }
  void Repaint() { Model->Refresh(); }
  void SetOnRamEdited(std::function<void(int, int)> f) { Model->OnRamEdited = std::move(f); }
  TRamModel* GridModel() const { return Model; }
  QTableView* Grid() const { return JvStringGrid1; }

private:
  TRamModel* Model;
  QTableView* JvStringGrid1;
};
