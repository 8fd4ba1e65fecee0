#include "panelplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString WithSeparator(const QString& folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Copies a default into place unless the file is there already; the first
// start of the package's panel for a user.
void CopyDefault(const QString& from, const QString& to) {
  if (QFileInfo::exists(to) || !QFileInfo::exists(from)) return;
  QFile::copy(from, to);
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

}  // namespace

QString TPanelPlaces::InstalledDataFolder(const QString& executableFolder) {
  return QDir::cleanPath(executableFolder + QStringLiteral("/../share/velmora")) + u'/';
}

QString TPanelPlaces::SystemConfigFile() {
  return QStringLiteral(VELMORA_SYSCONFDIR "/velmora.ini");
}

TPanelPlaces TPanelPlaces::InFolder(const QString& folder) {
  TPanelPlaces places;
  places.ProgramFolder = WithSeparator(folder);
  places.ConfigFile = places.ProgramFolder + QStringLiteral("velmora.ini");
  return places;
}

TPanelPlaces TPanelPlaces::Prepare(const QString& executableFolder) {
  const QString data = InstalledDataFolder(executableFolder);
  const bool installed =
      !QFileInfo::exists(WithSeparator(executableFolder) + QStringLiteral("velmora.ini")) &&
      QFileInfo::exists(data + QStringLiteral("grbl_settings.txt"));
  if (!installed) return InFolder(executableFolder);

  TPanelPlaces places;
  places.Installed = true;
  places.ProgramFolder = data;
  places.DataFolder = data;
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/velmora/");
  if (!QDir().mkpath(config)) {
    // Nowhere to write: the machine's defaults are read, and a change the
    // panel cannot keep is reported when it tries.
    places.ConfigFile = SystemConfigFile();
    places.ToolFile = data + QStringLiteral("grbl_tools.txt");
    return places;
  }
  places.ConfigFile = config + QStringLiteral("velmora.ini");
  places.ToolFile = config + QStringLiteral("grbl_tools.txt");
  CopyDefault(SystemConfigFile(), places.ConfigFile);
  CopyDefault(data + QStringLiteral("grbl_tools.txt"), places.ToolFile);
  return places;
}
