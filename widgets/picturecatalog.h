#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "drawnsymbols.h"

// What each button picture shows: icon names to look for in the icon theme,
// and the symbol drawn in code when the theme has none of them.
struct TPictureSource {
  QString name;
  QStringList themeIcons;
  TSymbolPainter drawn;
};

// In list order: index i of the list is entry i.
QList<TPictureSource> LargeButtonSources();
QList<TPictureSource> SmallButtonSources();

// The theme's icon when it renders, the drawn symbol otherwise.
TSymbolPainter SymbolOf(const TPictureSource& source);
