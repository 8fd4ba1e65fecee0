/*
 * Turns a set of skin colours into everything the widgets use: a QPalette, an application style
 * sheet and, through ShiftColors, variants shifted in hue, saturation and brightness.
 * KeepTextReadable checks each text colour against its background and against the far end of the
 * gradient that background is drawn with. It swaps in white or near black, and nudges the
 * background, when needed. ReadSkinFile reads key=value colour lines into an existing set, so keys
 * the file lacks keep their previous colours. The lighter button top, the darker highlight and the
 * halfway mixes come from the same helpers in the palette, the sheet and the contrast checks, so
 * all three agree.
 */
#include "skincolors.h"

#include "colourcontrast.h"

#include <QFile>
#include <QMap>
#include <QTextStream>
#include <functional>

QColor ShiftColor(const QColor& colour, int hueOffset, int saturation, int brightness) {
  // The HSV round trip can move a component by one; without offsets the
  // skin's own colours stay exact.
  if (hueOffset % 360 == 0 && saturation == 0 && brightness == 0) return colour.toRgb();
  int h = 0, s = 0, v = 0, a = 0;
  colour.toHsv().getHsv(&h, &s, &v, &a);
  // Achromatic colours report hue -1; they keep that hue and their saturation, and fromHsv accepts
  // -1 back.
  if (h >= 0) {
    // The inner % keeps large offsets small, and the +360 with the final % brings negatives back
    // into range; for example, hue 10 with offset -30 gives 340.
    h = ((h + hueOffset % 360) % 360 + 360) % 360;
    // The offset is clamped to ±255 and the sum to 0..255, so adding 300 to a saturation of 200
    // gives 255.
    s = qBound(0, s + qBound(-255, saturation, 255), 255);
  }
  // Brightness applies to greys too, so they can still be lightened or darkened.
  v = qBound(0, v + qBound(-255, brightness, 255), 255);
  return QColor::fromHsv(h, s, v, a).toRgb();
}

TSkinColors ShiftColors(const TSkinColors& c, int hueOffset, int saturation, int brightness) {
  auto shift = [&](const QColor& colour) {
    return ShiftColor(colour, hueOffset, saturation, brightness);
  };
  // All nine listed colours go through the same shift; none is exempt.
  return {shift(c.window),    shift(c.windowText),      shift(c.base),
          shift(c.text),      shift(c.button),          shift(c.buttonText),
          shift(c.highlight), shift(c.highlightedText), shift(c.border)};
}

namespace {

// Halfway between two colours: the greyed text of disabled controls.
QColor Mix(const QColor& a, const QColor& b) {
  // Integer halves drop the fraction, and alpha is not mixed, so the result is opaque.
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// The minimum ratio that text must reach against both ends of its background.
constexpr double ReadableContrast = 4.5;

double WorstContrast(const QColor& ink, const QColor& ground, const QColor& otherEnd) {
  // Text has to read on both ends of a gradient, so the weaker of the two ratios decides.
  return qMin(ContrastRatio(ink, ground), ContrastRatio(ink, otherEnd));
}

// Makes ink read on ground and on the other end of its gradient (the colour
// otherEnd makes of ground): the skin's ink when it does, else white or near
// black, whichever reads better; on a middle tone where neither does, the
// ground is darkened under white ink or lightened under black until it reads.
void MakeReadable(QColor& ink, QColor& ground,
                  const std::function<QColor(const QColor&)>& otherEnd) {
  // Skin colours that already read are left untouched.
  if (WorstContrast(ink, ground, otherEnd(ground)) >= ReadableContrast) return;
  const QColor white(255, 255, 255), black(20, 20, 20);
  // On a tie, white is chosen.
  const bool whiteInk = WorstContrast(white, ground, otherEnd(ground)) >=
                        WorstContrast(black, ground, otherEnd(ground));
  ink = whiteInk ? white : black;
  // The loop is bounded at 60 steps of 6; if the ground still falls short, the last ink and ground
  // are kept.
  for (int step = 0; step < 60 && WorstContrast(ink, ground, otherEnd(ground)) < ReadableContrast;
       ++step) {
    int h = 0, s = 0, v = 0;
    ground.getHsv(&h, &s, &v);
    // White ink darkens the ground. Black ink lightens it, and once value is full it drains
    // saturation instead, so a saturated yellow at value 255 fades towards white.
    if (whiteInk)
      v = qMax(0, v - 6);
    else if (v < 255)
      v = qMin(255, v + 6);
    else
      s = qMax(0, s - 6);
    // No alpha is read or passed, so the adjusted ground comes back opaque.
    ground = QColor::fromHsv(h, s, v);
  }
}

QColor Same(const QColor& colour) {
  return colour;
}

QColor Lighter(const QColor& colour) {
  // The top stop of the button gradient in the sheet.
  return colour.lighter(115);
}

QColor Darker(const QColor& colour) {
  // Value divided by 1.2; the top stop of the checked-button gradient.
  return colour.darker(120);
}

}  // namespace

QColor ButtonLight(const TSkinColors& c) {
  return Lighter(c.button);
}

QColor HighlightDark(const TSkinColors& c) {
  return Darker(c.highlight);
}

// Backgrounds may change as well as text, so callers should use the returned set for both.
TSkinColors KeepTextReadable(const TSkinColors& colours) {
  TSkinColors c = colours;
  // Window and base are flat, so the other end is the ground itself. Buttons end lighter and
  // highlights darker, as the sheet's gradients do.
  MakeReadable(c.windowText, c.window, Same);
  MakeReadable(c.text, c.base, Same);
  MakeReadable(c.buttonText, c.button, Lighter);
  MakeReadable(c.highlightedText, c.highlight, Darker);
  return c;
}

QPalette MakePalette(const TSkinColors& c) {
  // The two-colour constructor fills every role with derived shades; the lines below then
  // overwrite the roles the skin defines.
  QPalette palette(c.button, c.window);
  palette.setColor(QPalette::Window, c.window);
  palette.setColor(QPalette::WindowText, c.windowText);
  palette.setColor(QPalette::Base, c.base);
  palette.setColor(QPalette::AlternateBase, Mix(c.base, c.window));
  palette.setColor(QPalette::Text, c.text);
  palette.setColor(QPalette::Button, c.button);
  palette.setColor(QPalette::ButtonText, c.buttonText);
  palette.setColor(QPalette::Highlight, c.highlight);
  palette.setColor(QPalette::HighlightedText, c.highlightedText);
  palette.setColor(QPalette::ToolTipBase, c.base);
  palette.setColor(QPalette::ToolTipText, c.text);
  palette.setColor(QPalette::PlaceholderText, Mix(c.text, c.base));
  palette.setColor(QPalette::Link, c.highlight);
  // Disabled text in these three roles lies halfway to the window colour, mixed from the Active
  // colours just set.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role,
                     Mix(palette.color(QPalette::Active, role), c.window));
  return palette;
}

QString MakeStyleSheet(const TSkinColors& c) {
  // Sizes suit a finger; fonts are left to the windows, which set Tahoma at
  // the heights they need.
  QString sheet = QStringLiteral(
      "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonLight@,"
      " stop:1 @button@); color: @buttonText@; border: 1px solid @border@; border-radius: 6px;"
      " padding: 6px 12px; }\n"
      "QPushButton:pressed { background: @highlight@; color: @highlightedText@; }\n"
      "QPushButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0"
      " @highlightDark@, stop:1 @highlight@); color: @highlightedText@; border: 2px solid"
      " @highlightedText@; }\n"
      "QPushButton:disabled { color: @disabledText@; }\n"
      "QLineEdit, QTextEdit, QPlainTextEdit, QListView, QListWidget, QTableView, QTableWidget,"
      " QTreeView { background: @base@; color: @text@; border: 1px solid @border@;"
      " selection-background-color: @highlight@; selection-color: @highlightedText@; }\n"
      "QHeaderView::section { background: @button@; color: @buttonText@; border: 1px solid"
      " @border@; padding: 4px; }\n"
      "QComboBox { background: @button@; color: @buttonText@; border: 1px solid @border@;"
      " border-radius: 4px; padding: 2px 8px; }\n"
      "QComboBox QAbstractItemView { background: @base@; color: @text@;"
      " selection-background-color: @highlight@; selection-color: @highlightedText@; }\n"
      "QSlider::groove:horizontal { height: 10px; background: @base@; border: 1px solid @border@;"
      " border-radius: 5px; }\n"
      "QSlider::sub-page:horizontal { background: @highlightDark@; border-radius: 5px; }\n"
      "QSlider::handle:horizontal { width: 36px; margin: -16px 0; background: @highlight@;"
      " border: 1px solid @border@; border-radius: 8px; }\n"
      "QCheckBox { color: @windowText@; }\n"
      "QCheckBox::indicator { width: 28px; height: 28px; }\n"
      "QScrollBar:vertical { width: 28px; background: @window@; }\n"
      "QScrollBar:horizontal { height: 28px; background: @window@; }\n"
      "QScrollBar::handle { background: @button@; border: 1px solid @border@; border-radius: 6px;"
      " min-height: 40px; min-width: 40px; }\n"
      "QToolTip { background: @base@; color: @text@; border: 1px solid @border@; }\n");
  // Keys match the @name@ placeholders in the sheet; a placeholder with no key would stay in the
  // text as it is.
  const QMap<QString, QColor> colours{
      {QStringLiteral("window"), c.window},
      {QStringLiteral("windowText"), c.windowText},
      {QStringLiteral("base"), c.base},
      {QStringLiteral("text"), c.text},
      {QStringLiteral("button"), c.button},
      {QStringLiteral("buttonLight"), ButtonLight(c)},
      {QStringLiteral("buttonText"), c.buttonText},
      {QStringLiteral("highlight"), c.highlight},
      {QStringLiteral("highlightDark"), HighlightDark(c)},
      {QStringLiteral("highlightedText"), c.highlightedText},
      {QStringLiteral("border"), c.border},
      {QStringLiteral("disabledText"), Mix(c.buttonText, c.button)},
  };
  // The @ on both sides keeps @button@ from matching inside @buttonLight@ or @buttonText@. name()
  // writes #rrggbb, so alpha does not reach the sheet.
  for (auto it = colours.begin(); it != colours.end(); ++it)
    sheet.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value().name());
  return sheet;
}

bool ReadSkinFile(const QString& path, TSkinColors& colours) {
  QFile file(path);
  // Only a file that cannot be opened fails; lines that do not parse are skipped, and the read
  // still counts as a success.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  const QMap<QString, QColor*> keys{
      {QStringLiteral("window"), &colours.window},
      {QStringLiteral("windowtext"), &colours.windowText},
      {QStringLiteral("base"), &colours.base},
      {QStringLiteral("text"), &colours.text},
      {QStringLiteral("button"), &colours.button},
      {QStringLiteral("buttontext"), &colours.buttonText},
      {QStringLiteral("highlight"), &colours.highlight},
      {QStringLiteral("highlightedtext"), &colours.highlightedText},
      {QStringLiteral("border"), &colours.border},
  };
  QTextStream stream(&file);
  while (!stream.atEnd()) {
    const QString line = stream.readLine().trimmed();
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Comment lines (;), section headers ([...]) and lines without = are skipped, so a key applies
    // whatever section it sits in.
    if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')) || equals < 0)
      continue;
    // Keys are matched case-insensitively after trimming; an unknown key gives nullptr, and the
    // line is dropped.
    QColor* target = keys.value(line.left(equals).trimmed().toLower(), nullptr);
    // A remark may follow the colour after ";".
    const QColor value =
        QColor::fromString(line.mid(equals + 1).section(QLatin1Char(';'), 0, 0).trimmed());
    // An invalid colour leaves the previous value. A later line with the same key wins, so
    // window=#202020 followed by window=#303030 leaves #303030.
    if (target && value.isValid()) *target = value;
  }
  return true;
}
