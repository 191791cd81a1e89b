#pragma once
// "Watch": chosen variables of the running program as a tree (Name, Value, Address), with
// arrays and records expanded, values edited in place or through "Edit Value", a choice of
// representation per watch, sorting, the project's ".wch" file and a status bar with the
// program counter and the simulated time. Values are computed from memory whenever a cell
// is drawn; nothing is stored.
#include <QAbstractItemModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "IDebugView.h"
#include "WatchFile.h"
#include "WatchFormat.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TfrmEditWatch;

// The tree's model: top-level nodes on the debugger's variables, children made by expansion.
class TWatchTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  using QAbstractItemModel::QAbstractItemModel;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void SetSimulator(TAbstractDebuger* sim) { Sim = sim; }
  TAbstractDebuger* Simulator() const { return Sim; }
  void SetLive(bool live) { Live = live; }
  bool IsLive() const { return Live; }
  TWatchNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TWatchNode* node, int column = 0) const;
  int TopCount() const { return static_cast<int>(Roots.size()); }
  TWatchNode* Top(int i) const { return Roots.at(size_t(i)).get(); }
  TWatchNode* Add(TWatchClass* watch);
  void Remove(const std::vector<TWatchNode*>& nodes);
  void Clear();
  // Sorts the top-level nodes by Name (column 0) or Address (2).
  void SortTop(int column, bool descending);
  // Every visible value is read again at the next paint.
  void Repaint();
  // The header image of each column: -1 none, 0 descending, 1 ascending.
  void SetHeaderImages(const int (&images)[3]);
  int HeaderImage(int column) const { return column >= 0 && column < 3 ? HeaderImages[column] : -1; }
  // An in-place edit that failed reports its message here.
  std::function<void(const std::string&)> OnEditError;
  // Editable in place: scalars and arrays of scalars (the latter read-only).
  static bool HasEditor(const TWatchNode& node);

private:
  void IndexParents(TWatchNode* node, TWatchNode* parent);
  std::vector<std::unique_ptr<TWatchNode>> Roots;
  std::unordered_map<const TWatchNode*, TWatchNode*> Parents;
  TAbstractDebuger* Sim = nullptr;
  bool Live = true;
  int HeaderImages[3] = {-1, -1, -1};
};

class TfrmWatchValues : public QWidget, public IDebugView {
  Q_OBJECT
public:
  explicit TfrmWatchValues(QWidget* parent = nullptr);
  ~TfrmWatchValues() override;

  // ---- IDebugView: the simulator's variables are the list to choose from; the values stay
  // ---- grey (not read) during a run and while another view writes memory ----
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override;
  void JoinSession(IDebugViewHost& host) override;
  // A new simulator also takes the project's clock and starts the refresh timer; letting go
  // of one removes every watch first (they point into its variables).
  void AttachSimulator(TAVRSimulator* sim) override;
  void DebugStopped() override { EnableTimer(false); }
  void RunBegins() override { BeginRun(); }
  void RunEnded() override;
  void EditBegins() override { BeginRun(); }
  void EditEnded() override { RunEnded(); }

  // ---- what the main window does ----
  void SetSimulator(TAbstractDebuger* sim);
  void SetClock(double mhz) { Clock = mhz; }
  double ClockValue() const { return Clock; }
  // The variable list: one item per debugger variable (text Name), in list order.
  void SetVariables(TVarStringList* vars);
  void EnableTimer(bool on);
  void BeginRun();
  void EndRun();
  bool IsLive() const { return Model->IsLive(); }
  void Repaint();
  // Adds the variable selected in ComboBox1 (nothing without a selection).
  void AddWatch();
  // Selects the variable named `name` (case-insensitive) and adds it; false when none.
  bool AddWatchByName(const QString& name);
  void AddAll();
  void RemoveWatch();
  void actRemoveAllExecute();
  void EditWatchValue();
  void LoadWatches(const std::string& fileName);
  void SaveWatches(const std::string& fileName);
  const std::string& StorageFile() const { return Storage; }
  // The text of a variable's value, as the editor's hover hint shows it.
  QString FormatWatchValue(const TWatchClass& w) const;
  // Status bar texts: "PC= 0x000000", "Time= 0.00 us".
  QString StatusText(int panel) const;
  void UpdateStatus();
  // The tool bar carries the main window's debug commands.
  void SetToolbarActions(const QList<QAction*>& actions);

  // Closing the window ends debugging.
  std::function<void()> OnClosed;

  // ---- parts, for tests ----
  TWatchTreeModel* TreeModel() const { return Model; }
  QTreeView* Tree() const { return VirtualStringTree1; }
  QComboBox* VariableBox() const { return ComboBox1; }
  QLineEdit* SearchField() const { return JvComboEdit1; }
  QToolButton* SearchButton() const { return SearchBtn; }
  TfrmEditWatch* EditDialog() const { return EditWatch; }
  QAction* WindowAction(const QString& name) const;
  QToolBar* ToolBar() const { return WatchWindowToolBar; }
  void HeaderClicked(int column);
  int SortImage(int column) const { return SortState[column]; }

protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void UpdateWindowActions();
  void RebuildSearchList();
  // The window whose placement the watch file keeps: the dock around this one, or itself.
  QWidget* PlacementHost();
  // Column widths and, for a free-standing window, its frame, from the file last named.
  void RestoreLayout();
  void SearchChanged();
  void SearchButtonClicked();
  TWatchNode* FirstSelected() const;
  QModelIndex SelectedValueIndex() const;

  TWatchTreeModel* Model;
  QTreeView* VirtualStringTree1;
  QComboBox* ComboBox1;
  QLineEdit* JvComboEdit1;
  QToolButton* SearchBtn;
  QToolBar* WatchWindowToolBar;
  QLabel* Panels[2]{};
  QTimer* Timer1;     // ticks during a run, while enabled
  bool TimerEnabled = false;
  TfrmEditWatch* EditWatch;
  std::vector<QAction*> Actions;
  QStringList SearchNames;
  QMetaObject::Connection FocusHook;
  QString LastTyped;  // the search field's text as last typed (inline completion)
  TVarStringList* Vars = nullptr;
  IDebugViewHost* Host = nullptr;
  double Clock = 96.0;
  std::string Storage;
  int SortState[3] = {-1, -1, -1};
  bool RestorePending = false;  // the next show takes the layout of the file last loaded
  std::function<void()> CommitValueEditor;  // commits and closes an open value editor
  std::function<QLineEdit*()> ValueField;   // the open value editor's field, or null
};
