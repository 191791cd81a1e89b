#pragma once
// The main window's project commands: new, open, edit, save, save as and close a project,
// with the wizard and the window's caption that names the project. They register their
// handlers and enabled rules through the main window's narrow face (IIdeShell); the open
// project's model is the shell's session (TProjectSession), the pages go through the file
// commands.
#include <QStringList>

class IIdeShell;
class IMainPages;
class TBuildCommands;
class TDeviceList;
class TFileCommands;
class TRecentDevices;
class TRecentMenus;
class TfrmWizard;

class TProjectCommands {
public:
  TProjectCommands(IIdeShell& shell, IMainPages& pages, TFileCommands& files, TBuildCommands& builds, TRecentMenus& recent,
                   TfrmWizard& wizard, TDeviceList& devices, TRecentDevices& recentDevices);
  TProjectCommands(const TProjectCommands&) = delete;
  TProjectCommands& operator=(const TProjectCommands&) = delete;

  void OpenProject(const QString& path);
  bool SaveProject();
  int CloseProject();  // 0 closed, 2 cancelled, else pages left open
  void NewProject();
  void EditProject();
  void SaveProjectAs();
  void FillProjectWizard();
  void UpdateCaption();
  QStringList RecentProjects() const;
  // The device lists of the project setup and the wizard show the scanned devices.
  void RefreshDeviceLists();

private:
  void Register();

  IIdeShell& shell_;
  IMainPages& pages_;
  TFileCommands& files_;
  TBuildCommands& builds_;
  TRecentMenus& recent_;
  TfrmWizard& wizard_;
  TDeviceList& devices_;
  TRecentDevices& recentDevices_;
};
