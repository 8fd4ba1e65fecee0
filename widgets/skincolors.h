#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// The handful of colours a skin is made of; the palette and the style sheet
// of the skin are derived from them.
struct TSkinColors {
  QColor window;      // window and panel background
  QColor windowText;  // labels
  QColor base;        // edit fields, lists, tables
  QColor text;        // text in edit fields and lists
  QColor button;      // push buttons, check boxes, slider grooves
  QColor buttonText;
  QColor highlight;  // selection, slider handle, touched buttons
  QColor highlightedText;
  QColor border;
};

// Shifts a colour in HSV: the hue turns by hueOffset degrees, the saturation
// and the value move by saturation and brightness (0..255 scale, clamped).
// Grey colours have no hue and keep their saturation.
QColor ShiftColor(const QColor& colour, int hueOffset, int saturation, int brightness);
TSkinColors ShiftColors(const TSkinColors& colours, int hueOffset, int saturation, int brightness);

// Every text colour of the skin reads at 4.5 : 1 or better on what it is
// drawn on (both ends of a button's gradient included); a text colour that
// does not is replaced by white or near black, whichever reads better. Skins
// and offsets can then never make text vanish into its background.
TSkinColors KeepTextReadable(const TSkinColors& colours);
// The lighter top of a button's gradient and the darker top of a checked
// button's.
QColor ButtonLight(const TSkinColors& colours);
QColor HighlightDark(const TSkinColors& colours);

QPalette MakePalette(const TSkinColors& colours);
QString MakeStyleSheet(const TSkinColors& colours);

// Reads a skin file of Key=#rrggbb lines (Window, WindowText, Base, Text,
// Button, ButtonText, Highlight, HighlightedText, Border; keys without regard
// to case; section and ";" comment lines ignored, a "; remark" after the
// colour allowed) over the given colours.
// Returns false when the file cannot be read; keys it lacks keep their value.
bool ReadSkinFile(const QString& path, TSkinColors& colours);
