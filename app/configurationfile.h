#pragma once

#include <QString>

// The panel's configuration file (velmora.ini). Its place comes from the
// build setting ConfigurationFile, by default "velmora.ini" in the program
// folder; a relative path is taken from the program folder, so an installed
// panel may keep it anywhere (/etc/velmora/velmora.ini).
QString ConfigurationFilePath(const QString& programFolder);
