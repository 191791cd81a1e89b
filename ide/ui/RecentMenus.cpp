/*
 * Keeps two registry-backed path lists and mirrors each into two menus. Adding a path goes to its
 * list first and then through Refresh, which rebuilds the four menus from what the lists now hold.
 * A chosen entry passes its path to the callback given at construction.
 */
#include "RecentMenus.h"

#include <QAction>
#include <QMenu>

#include "RecentList.h"

namespace {

const char* const kRecentFilesKey = "Software\\Veltrona\\quorPascal for AVR\\Recent Files";
const char* const kRecentProjectsKey = "Software\\Veltrona\\quorPascal for AVR\\Recent Projects";

QStringList ItemsOf(const TRecentList& list) {
  QStringList out;
  for (const std::string& s : list.Items()) out << QString::fromStdString(s);
  return out;
}

}  // namespace

TRecentMenus::TRecentMenus(platform::Registry& registry, QObject* context, std::function<void(const QString&)> open)
    : context_(context), open_(std::move(open)),
      files_(std::make_unique<TRecentList>(registry, kRecentFilesKey)),
      projects_(std::make_unique<TRecentList>(registry, kRecentProjectsKey)) {}

TRecentMenus::~TRecentMenus() = default;

void TRecentMenus::SetMenus(QMenu* files, QMenu* filesDropDown, QMenu* projects, QMenu* projectsDropDown) {
  filesMenu_ = files;
  filesDropDown_ = filesDropDown;
  projectsMenu_ = projects;
  projectsDropDown_ = projectsDropDown;
}

void TRecentMenus::AddFile(const QString& path) {
  files_->Add(path.toStdString());
  Refresh();
}

void TRecentMenus::AddProject(const QString& path) {
  projects_->Add(path.toStdString());
  Refresh();
}

QStringList TRecentMenus::Files() const { return ItemsOf(*files_); }
QStringList TRecentMenus::Projects() const { return ItemsOf(*projects_); }

void TRecentMenus::Refresh() {
  // A null menu is skipped, so a Refresh before SetMenus does nothing. Clearing first drops the
  // old entries, which would otherwise pile up with each call.
  auto fill = [this](QMenu* menu, const QStringList& items, const QString& prefix) {
    if (!menu) return;
    menu->clear();
    for (int i = 0; i < items.size(); ++i) {
      // Numbering starts at 0, so the first entry reads "&0: path" and its digit is the mnemonic.
      QAction* a = menu->addAction(QString("&%1: %2").arg(i).arg(items[i]));
      a->setObjectName(QString("%1%2").arg(prefix).arg(i));
      const QString path = items[i];
      // The path is captured by value because the list is a temporary of Refresh. The handler also
      // uses this object, so it must outlive the connections, which end with the action or with
      // context_.
      QObject::connect(a, &QAction::triggered, context_, [this, path] { open_(path); });
    }
    menu->setEnabled(!items.isEmpty());
  };
  fill(filesMenu_, Files(), "Action");
  fill(filesDropDown_, Files(), "OpenDrop");
  fill(projectsMenu_, Projects(), "ProjectAction");
  fill(projectsDropDown_, Projects(), "OpenProjectDrop");
}
