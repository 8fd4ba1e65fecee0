/*
 * Finds icons of an SVG icon theme on disk and paints them in a chosen colour. ThemeFolder picks
 * the folder: the override, then an environment variable, then a fixed default. FindIcon tries
 * each name against a fixed list of size folders, and Render reads the file, swaps the theme's two
 * dark text colours for the ink, and scales the drawing into a box.
 */
#include "themeicons.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace ThemeIcons {
namespace {

QString& FolderOverride() {
  static QString folder;
  return folder;
}

// The theme draws its symbols in these dark text colours; they become the ink.
const char* const kTextColours[] = {"#232629", "#31363b"};

// Searched in this order. Names are the outer loop, so an earlier name in any folder beats a later
// name in any folder.
const char* const kContexts[] = {"actions/32", "actions/22", "devices/22",      "apps/22",
                                 "places/32",  "places/22",  "status/22",       "actions/64",
                                 "devices/64", "apps/48",    "actions/symbolic"};

}  // namespace

QString ThemeFolder() {
  // An empty override counts as unset, so SetThemeFolder with an empty string returns to the
  // environment or default.
  if (!FolderOverride().isEmpty()) return FolderOverride();
  const QString fromEnvironment = qEnvironmentVariable("VELMORA_ICON_THEME");
  return fromEnvironment.isEmpty() ? QStringLiteral("/usr/share/icons/breeze") : fromEnvironment;
}

void SetThemeFolder(const QString& folder) {
  FolderOverride() = folder;
}

QString FindIcon(const QStringList& names) {
  const QString folder = ThemeFolder();
  for (const QString& name : names)
    for (const char* context : kContexts) {
      const QString path = QStringLiteral("%1/%2/%3.svg").arg(folder, context, name);
      if (QFileInfo(path).isFile()) return path;
    }
  return QString();
}

bool Render(QPainter& painter, const QString& svgPath, const QRectF& box, const QColor& ink) {
  QFile file(svgPath);
  if (svgPath.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
  QString svg = QString::fromUtf8(file.readAll());
  // A plain text replacement, case-insensitive. The hex name carries no alpha, so the ink's alpha
  // is applied through opacity below.
  for (const char* colour : kTextColours)
    svg.replace(QLatin1String(colour), ink.name(QColor::HexRgb), Qt::CaseInsensitive);
  QSvgRenderer renderer(svg.toUtf8());
  if (!renderer.isValid()) return false;
  // The view box size is preferred, then the default size; with neither there is nothing to scale.
  QSizeF size = renderer.viewBoxF().size();
  if (size.isEmpty()) size = renderer.defaultSize();
  if (size.isEmpty()) return false;
  // E.g. a 16×16 drawing in a 40×30 box becomes 30×30, placed 5 pixels in from the box's left
  // edge.
  size.scale(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
  painter.save();
  // Multiplied so any opacity the caller already set still applies.
  painter.setOpacity(painter.opacity() * ink.alphaF());
  renderer.render(&painter, target);
  painter.restore();
  return true;
}

}  // namespace ThemeIcons
