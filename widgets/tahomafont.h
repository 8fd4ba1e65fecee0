#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The panel's texts are Tahoma. Debian's fonts-wine package carries a
// Tahoma-compatible pair (regular and bold); RegisterTahomaFonts adds them to
// the application's fonts. Without them the default sans font is used.

// Folders searched for tahoma.ttf and tahomabd.ttf.
QStringList TahomaFontFolders();

// Registers the font files found in folders (once per file); true when a
// Tahoma family is available afterwards, registered here or installed.
bool RegisterTahomaFonts(const QStringList& folders = TahomaFontFolders());

// "Tahoma" when available, otherwise the family of the default sans font.
QString TahomaFamily();

// Tahoma with a character height of pixelSize pixels.
QFont TahomaFont(int pixelSize, bool bold);
