#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Symbols from an installed SVG icon theme (Breeze by default), rendered at
// run time in a chosen ink colour. Nothing of the theme is copied into the
// program; when the theme or an icon is missing the callers draw their own.
namespace ThemeIcons {

// Folder of the theme; "/usr/share/icons/breeze" unless VELMORA_ICON_THEME
// names another one or SetThemeFolder was called.
QString ThemeFolder();
void SetThemeFolder(const QString& folder);

// Path of the first of the names found in the theme's action, application,
// device, place and status folders (larger designs first); empty when none.
QString FindIcon(const QStringList& names);

// Renders the SVG centred into box with the theme's text colour replaced by
// ink. Returns false (and draws nothing) when the file cannot be rendered.
bool Render(QPainter& painter, const QString& svgPath, const QRectF& box, const QColor& ink);

}  // namespace ThemeIcons
