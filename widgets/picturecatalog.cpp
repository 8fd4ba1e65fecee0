/*
 * Declares, in list order, what every large and small button picture shows, and turns each entry
 * into a single painter function. Each entry pairs a list name with theme icon names to try and a
 * drawn symbol. SymbolOf searches the theme once; when an icon is found, it wraps the icon so that
 * a failed render still falls back to the drawn symbol. The helpers in the unnamed namespace adapt
 * symbol functions that take extra arguments to the three-argument painter by capturing those
 * arguments. Both the lists and the index lookups are built from these functions, so moving an
 * entry changes the index every button using it gets.
 */
#include "picturecatalog.h"

#include <QPainter>

#include "themeicons.h"

namespace {

using namespace DrawnSymbols;

// Wraps a plain function pointer in the painter type, so every entry in the braced lists below has
// one type.
TSymbolPainter Drawn(void (*draw)(QPainter&, const QRectF&, const QColor&)) {
  return draw;
}

TSymbolPainter Spindle(TRotation rotation) {
  // The rotation is captured by value, since the painter runs after this call returns.
  return [rotation](QPainter& p, const QRectF& box, const QColor& ink) {
    DrawnSymbols::Spindle(p, box, ink, rotation);
  };
}

TSymbolPainter Letter(const QString& text) {
  // The text is captured by value, because the painter runs later, when the strips are built.
  return [text](QPainter& p, const QRectF& box, const QColor& ink) { Text(p, box, ink, text); };
}

TSymbolPainter PlayWith(const QString& letter) {
  return [letter](QPainter& p, const QRectF& box, const QColor& ink) {
    PlayLetter(p, box, ink, letter);
  };
}

TSymbolPainter PlayTool() {
  return [](QPainter& p, const QRectF& box, const QColor& ink) {
    // The tool box starts 34% across and 12% down and spans 66% by 76%; in a 64 box that is about
    // 42 by 49 pixels at (22, 8).
    PlayLetter(p, box, ink, QString());
    LatheTool(p,
              QRectF(box.left() + box.width() * 0.34, box.top() + box.height() * 0.12,
                     box.width() * 0.66, box.height() * 0.76),
              ink);
  };
}

}  // namespace

QList<TPictureSource> LargeButtonSources() {
  // An empty icon list means the symbol is always drawn in code. The order here fixes each
  // picture's index in ilButtons128.
  return {
      {QStringLiteral("128_home"), {QStringLiteral("go-home")}, Drawn(HomingHouse)},
      {QStringLiteral("128_jog"), {}, Drawn(JogArrows)},
      {QStringLiteral("128_t_library"), {}, Drawn(ToolLibrary)},
      {QStringLiteral("128_terminal"), {}, Drawn(Terminal)},
      {QStringLiteral("128_cnc_settings"), {}, Drawn(Gear)},
      {QStringLiteral("128_reset_alarm"), {QStringLiteral("object-unlocked")}, Drawn(OpenPadlock)},
      {QStringLiteral("128_reset"), {QStringLiteral("view-refresh")}, Drawn(CircularArrow)},
      {QStringLiteral("128_settings"), {QStringLiteral("configure")}, Drawn(Gear)},
      {QStringLiteral("128_flood"), {}, Drawn(Flood)},
      {QStringLiteral("128_mist"), {}, Drawn(Mist)},
      {QStringLiteral("128_speed%"), {}, Drawn(SpeedGauge)},
      {QStringLiteral("128_spindel_l"), {}, Spindle(TRotation::Clockwise)},
      {QStringLiteral("128_spindel_r"), {}, Spindle(TRotation::CounterClockwise)},
      {QStringLiteral("128_run"), {QStringLiteral("media-playback-start")}, Drawn(Play)},
      {QStringLiteral("128_stop"), {QStringLiteral("media-playback-stop")}, Drawn(Stop)},
      {QStringLiteral("128_spindel_s"), {}, Spindle(TRotation::Stopped)},
      {QStringLiteral("128_load_gcode"),
       {QStringLiteral("document-open")},
       Letter(QStringLiteral("G"))},
      {QStringLiteral("128_view_gcode"),
       {QStringLiteral("document-preview")},
       Letter(QStringLiteral("G"))},
      {QStringLiteral("128_history"), {QStringLiteral("document-open-recent")}, Drawn(History)},
  };
}

QList<TPictureSource> SmallButtonSources() {
  // The order fixes each picture's index in ilButtons64, and SmallPictureIndex takes the first
  // entry with a matching name.
  return {
      {QStringLiteral("64_ "), {QStringLiteral("list-add")}, Drawn(Plus)},
      {QStringLiteral("64_-"), {QStringLiteral("list-remove")}, Drawn(Minus)},
      {QStringLiteral("64_#"), {}, Letter(QStringLiteral("#"))},
      {QStringLiteral("64_ok"), {QStringLiteral("dialog-ok")}, Drawn(Check)},
      {QStringLiteral("64_cancle"), {QStringLiteral("dialog-cancel")}, Drawn(Cross)},
      {QStringLiteral("64_exit"), {QStringLiteral("system-log-out")}, Drawn(Cross)},
      {QStringLiteral("64_edit"), {QStringLiteral("document-edit")}, Letter(QStringLiteral("Ab"))},
      {QStringLiteral("64_push_status"),
       {QStringLiteral("view-visible")},
       Letter(QStringLiteral("?"))},
      {QStringLiteral("64_gcode"), {QStringLiteral("input-keyboard")}, Letter(QStringLiteral("G"))},
      {QStringLiteral("64_delete"), {QStringLiteral("edit-clear-all")}, Drawn(Cross)},
      {QStringLiteral("64_open"), {QStringLiteral("document-open")}, Letter(QStringLiteral("..."))},
      {QStringLiteral("64_save"), {QStringLiteral("document-save")}, Letter(QStringLiteral("S"))},
      {QStringLiteral("64_play_tool"), {}, PlayTool()},
      {QStringLiteral("64_play_X"), {}, PlayWith(QStringLiteral("X"))},
      {QStringLiteral("64_play_Y"), {}, PlayWith(QStringLiteral("Y"))},
      {QStringLiteral("64_play0"), {}, Drawn(StepPlay)},
      {QStringLiteral("64_tool"), {}, Drawn(LatheTool)},
      {QStringLiteral("64_play_Z"), {}, PlayWith(QStringLiteral("Z"))},
      {QStringLiteral("64_toolpath"), {}, Drawn(Toolpath)},
      {QStringLiteral("64_play_here"), {}, Drawn(PlayFromHere)},
  };
}

TSymbolPainter SymbolOf(const TPictureSource& source) {
  // The theme is searched once per source, when the painter is built, not at each paint.
  const QString path = ThemeIcons::FindIcon(source.themeIcons);
  const TSymbolPainter drawn = source.drawn;
  // With no theme icon found, the drawn symbol is returned unwrapped.
  if (path.isEmpty()) return drawn;
  return [path, drawn](QPainter& p, const QRectF& box, const QColor& ink) {
    // A theme icon that fails to render at paint time still gets the drawn symbol, and an empty
    // drawn painter is skipped.
    if (!ThemeIcons::Render(p, path, box, ink) && drawn) drawn(p, box, ink);
  };
}
