/*
 * Joins the program folder and the build-set configuration name; QDir::filePath returns an
 * absolute name unchanged.
 */
#include "configurationfile.h"

#include <QDir>

QString ConfigurationFilePath(const QString& programFolder) {
  return QDir(programFolder).filePath(QStringLiteral(VELMORA_CONFIGURATION_FILE));
}
