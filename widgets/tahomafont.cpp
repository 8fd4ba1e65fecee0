/*
 * Chooses the family for the panel's text: Tahoma when the font database knows it, otherwise the
 * system's general font. RegisterTahomaFonts adds font files from the given folders, then clears
 * the cached lookup so the next check sees them.
 */
#include "tahomafont.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

// Looking through every family is slow; the answer changes only when fonts
// are registered.
int& KnownTahoma() {
  // -1 means not yet looked up, 0 absent, 1 present.
  static int known = -1;
  return known;
}

bool TahomaInstalled() {
  if (KnownTahoma() < 0)
    KnownTahoma() = QFontDatabase::families().contains(kTahoma, Qt::CaseInsensitive) ? 1 : 0;
  return KnownTahoma() == 1;
}

}  // namespace

QStringList TahomaFontFolders() {
  return {QStringLiteral("/usr/share/wine/fonts"), QStringLiteral("/usr/share/fonts/truetype/wine"),
          QStringLiteral("/usr/local/share/fonts")};
}

bool RegisterTahomaFonts(const QStringList& folders) {
  // Paths added successfully are skipped on later calls. A file that failed to load is tried
  // again.
  static QSet<QString> registered;
  for (const QString& folder : folders)
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
      const QString path = QDir(folder).filePath(QLatin1String(file));
      if (registered.contains(path) || !QFileInfo(path).isFile()) continue;
      if (QFontDatabase::addApplicationFont(path) >= 0) registered.insert(path);
    }
  // New families may now exist, so the cached answer is dropped and rebuilt.
  KnownTahoma() = -1;
  return TahomaInstalled();
}

QString TahomaFamily() {
  if (TahomaInstalled()) return kTahoma;
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont TahomaFont(int pixelSize, bool bold) {
  QFont font(TahomaFamily());
  // A size of 0 or less becomes 1.
  font.setPixelSize(qMax(1, pixelSize));
  font.setBold(bold);
  return font;
}
