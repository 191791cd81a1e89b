/*
 * Keeps a list of folders as the rows of a one-column tree, which is the only place they are
 * stored. SetSearchPaths() fills the tree, the three button actions alter it and SearchPaths()
 * reads it back. Rows are greyed by a look at the disk when they are set or added, not later.
 * Changes to the list and moves of the current row end in Changed(), the owner's cue to call
 * UpdateEnabled().
 */
#include "OptionsSearchPathPage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "OptionsPageKit.h"
#include "Paths.h"
#include "Prompter.h"

using namespace options_kit;

TOptionsSearchPathPage::TOptionsSearchPathPage(QWidget* parent) : QWidget(parent) {
  QWidget* page = this;
  SearchPathListView = new QTreeWidget(page);
  SearchPathListView->setObjectName("SearchPathListView");
  SearchPathListView->setHeaderLabels({"Path"});
  SearchPathListView->setRootIsDecorated(false);
  // With sorting on, rows stand in the header's current order, so SearchPaths() returns the order
  // shown, not the one given to SetSearchPaths().
  SearchPathListView->setSortingEnabled(true);
  SearchPathListView->sortByColumn(0, Qt::AscendingOrder);
  btnAddSearchPath = new QPushButton("&Add...", page);
  btnAddSearchPath->setObjectName("actAddSearchPath");
  btnRemoveSearchPath = new QPushButton("&Remove", page);
  btnRemoveSearchPath->setObjectName("actRemoveSearchPath");
  btnPurgeInvalidPaths = new QPushButton("P&urge Invalid Paths", page);
  btnPurgeInvalidPaths->setObjectName("actPurgeInvalidPaths");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel("NOTE: Search path is specific for each project.", page), 1);
  buttons->addWidget(btnAddSearchPath);
  buttons->addWidget(btnRemoveSearchPath);
  buttons->addWidget(btnPurgeInvalidPaths);
  auto* v = new QVBoxLayout(page);
  v->addWidget(SearchPathListView, 1);
  v->addLayout(buttons);
  connect(SearchPathListView, &QTreeWidget::currentItemChanged, this, [this] { Changed(); });
  connect(btnAddSearchPath, &QPushButton::clicked, this, [this] { AddSearchPath(); });
  connect(btnRemoveSearchPath, &QPushButton::clicked, this, [this] { RemoveSearchPath(); });
  connect(btnPurgeInvalidPaths, &QPushButton::clicked, this, [this] { PurgeInvalidPaths(); });
}

void TOptionsSearchPathPage::PaintSearchRows() {
  for (int i = 0; i < SearchPathListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = SearchPathListView->topLevelItem(i);
    const bool exists = QFileInfo(item->text(0)).isDir();
    item->setForeground(0, exists ? window()->palette().color(QPalette::WindowText) : QColor(0xC0, 0xC0, 0xC0));
  }
}

void TOptionsSearchPathPage::AddSearchPath() {
  QTreeWidgetItem* item = SearchPathListView->currentItem();
  const QString folder = Prompter().FolderName("Browse for folder", item ? item->text(0) : QString());
  if (folder.isEmpty()) return;
  // The constructor inserts the row and the tree owns it. Sorting may put it anywhere, so all rows
  // are painted again.
  new QTreeWidgetItem(SearchPathListView, QStringList{Q(platform::IncludeTrailingSeparator(S(folder)))});
  PaintSearchRows();
  Changed();
}

void TOptionsSearchPathPage::RemoveSearchPath() {
  // Deleting an item takes it out of the tree; with no current row this deletes null, which does
  // nothing.
  delete SearchPathListView->currentItem();
  Changed();
}

void TOptionsSearchPathPage::PurgeInvalidPaths() {
  // Runs from the end because a delete moves later rows up: with rows 1 and 2 both invalid, a
  // forward loop would delete 1, find the old row 2 at 1 and step past it.
  for (int i = SearchPathListView->topLevelItemCount() - 1; i >= 0; --i)
    if (!QFileInfo(SearchPathListView->topLevelItem(i)->text(0)).isDir()) delete SearchPathListView->topLevelItem(i);
  Changed();
}

std::vector<std::string> TOptionsSearchPathPage::SearchPaths() const {
  std::vector<std::string> out;
  for (int i = 0; i < SearchPathListView->topLevelItemCount(); ++i) out.push_back(S(SearchPathListView->topLevelItem(i)->text(0)));
  return out;
}

// Replaces the whole list. Blank entries are dropped, but the others go in untrimmed.
void TOptionsSearchPathPage::SetSearchPaths(const std::vector<std::string>& paths) {
  SearchPathListView->clear();
  for (const std::string& p : paths)
    if (!platform::Trim(p).empty()) new QTreeWidgetItem(SearchPathListView, QStringList{Q(p)});
  PaintSearchRows();
  Changed();
}

void TOptionsSearchPathPage::UpdateEnabled() {
  btnRemoveSearchPath->setEnabled(SearchPathListView->currentItem() != nullptr);
  btnPurgeInvalidPaths->setEnabled(SearchPathListView->topLevelItemCount() > 0);
}

void TOptionsSearchPathPage::Changed() {
  if (OnChanged) OnChanged();
}
