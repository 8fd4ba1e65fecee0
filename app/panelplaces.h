#pragma once

#include <QString>

// Where the panel finds its files. Run from its build folder (or any folder
// holding velmora.ini beside the executable) everything is in that folder,
// as the run command lays it out. Installed from the package (the
// executable in <prefix>/bin and the data in <prefix>/share/velmora) the
// read-only data comes from <prefix>/share/velmora, while what the panel
// writes lives in the user's configuration folder ($XDG_CONFIG_HOME, or
// ~/.config, then velmora/): velmora.ini, first copied from the machine's
// default in <sysconfdir>/velmora/velmora.ini, and the tool table, first
// copied from the data folder. The service user's home is /var/lib/velmora.
struct TPanelPlaces {
  bool Installed = false;
  QString ProgramFolder;  // skins, tool pictures, default program; ends in '/'
  QString DataFolder;     // the data files opened by bare name; empty: the working directory
  QString ConfigFile;     // velmora.ini
  QString ToolFile;       // the tool table; empty: grbl_tools.txt in the working directory

  // The places for an executable in executableFolder; copies the defaults
  // into the user's configuration folder when the package's panel starts
  // there for the first time.
  static TPanelPlaces Prepare(const QString& executableFolder);
  // Everything in one folder (the build folder, a test's folder).
  static TPanelPlaces InFolder(const QString& folder);

  // The installed layout's folders, relative to the executable's.
  static QString InstalledDataFolder(const QString& executableFolder);
  static QString SystemConfigFile();
};
