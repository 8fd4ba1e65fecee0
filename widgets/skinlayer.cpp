/*
 * Keeps one current skin and three HSV offsets, and turns them into the palette and style sheet
 * the application uses. FindSkin resolves a name against the built-in table first, then against
 * ".ini" files in the skins folder, each file read over the default skin's colours. SetSkinName
 * stores the resolved base colours and resets the offsets, SetColors stores the offsets, and both
 * end in Refresh. Colors recomputes the effective colours on every call from base_ and the
 * offsets, so Palette and StyleSheet always follow the present state. Refresh pushes both to the
 * QApplication only when ApplyToApplication is set, which Instance does for its layer.
 */
#include "skinlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// name is the spelling FindSkin hands back as the canonical name and BuiltInSkins lists.
struct TBuiltInSkin {
  const char* name;
  TSkinColors colours;
};

QColor Rgb(int r, int g, int b) {
  return QColor(r, g, b);
}

// Built once on first call; the list order is the order BuiltInSkins reports. DefaultSkin() must
// name one of these entries, because FindSkin indexes this list by its position.
const QList<TBuiltInSkin>& BuiltIns() {
  // window, window text, fields, field text, buttons, button text,
  // highlight, highlighted text, borders
  static const QList<TBuiltInSkin> skins{
      {"Graphite (internal)",
       {Rgb(50, 52, 56), Rgb(232, 232, 232), Rgb(30, 32, 35), Rgb(236, 236, 236), Rgb(72, 75, 80),
        Rgb(240, 240, 240), Rgb(52, 110, 190), Rgb(255, 255, 255), Rgb(96, 100, 106)}},
      {"Clean card (internal)",
       {Rgb(246, 247, 249), Rgb(32, 34, 38), Rgb(255, 255, 255), Rgb(24, 24, 24),
        Rgb(232, 235, 240), Rgb(28, 30, 34), Rgb(30, 110, 190), Rgb(255, 255, 255),
        Rgb(190, 196, 204)}},
      {"Blue Shadows (internal)",
       {Rgb(28, 38, 56), Rgb(220, 230, 245), Rgb(16, 24, 38), Rgb(226, 234, 248), Rgb(46, 62, 90),
        Rgb(230, 238, 250), Rgb(40, 110, 200), Rgb(255, 255, 255), Rgb(70, 92, 128)}},
      {"Beijing Ext (internal)",
       {Rgb(45, 48, 53), Rgb(236, 236, 236), Rgb(28, 30, 34), Rgb(240, 240, 240), Rgb(68, 72, 80),
        Rgb(244, 244, 244), Rgb(190, 60, 36), Rgb(255, 255, 255), Rgb(96, 100, 110)}},
      {"MetroUI (internal)",
       {Rgb(24, 24, 24), Rgb(255, 255, 255), Rgb(10, 10, 10), Rgb(255, 255, 255), Rgb(0, 90, 170),
        Rgb(255, 255, 255), Rgb(0, 100, 190), Rgb(255, 255, 255), Rgb(0, 70, 140)}},
      {"Material Paper (internal)",
       {Rgb(250, 248, 243), Rgb(33, 33, 33), Rgb(255, 255, 255), Rgb(33, 33, 33),
        Rgb(224, 242, 240), Rgb(0, 77, 64), Rgb(0, 121, 107), Rgb(255, 255, 255),
        Rgb(178, 214, 208)}},
      {"iOS4 (internal)",
       {Rgb(197, 204, 212), Rgb(20, 24, 32), Rgb(255, 255, 255), Rgb(20, 20, 20),
        Rgb(220, 230, 244), Rgb(16, 40, 80), Rgb(36, 96, 190), Rgb(255, 255, 255),
        Rgb(130, 146, 170)}},
      {"Snow Leopard (internal)",
       {Rgb(216, 216, 216), Rgb(22, 22, 22), Rgb(255, 255, 255), Rgb(20, 20, 20),
        Rgb(240, 240, 240), Rgb(24, 24, 24), Rgb(70, 100, 140), Rgb(255, 255, 255),
        Rgb(150, 150, 150)}},
  };
  return skins;
}

// Used both to list the folder's files and to rebuild a file path from a skin name, so the two
// stay in step.
const QString kSkinFileSuffix = QStringLiteral(".ini");

// [Main] Theme keeps the name as one trimmed value: a line break or another
// control character, or blanks around it, would not read back as the name
// (a line break cannot be written at all).
bool StorableSkinName(const QString& name) {
  // Rejects an empty name and one with blanks at either end, e.g. " Dark".
  if (name.isEmpty() || name.trimmed() != name) return false;
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      return false;
  return true;
}

}  // namespace

// skinsFolder_ is still empty here, so only the built-in table is searched. The offsets start at
// 0.
TSkinLayer::TSkinLayer() {
  QString name;
  FindSkin(DefaultSkin(), name, base_);
  skinName_ = name;
}

TSkinLayer& TSkinLayer::Instance() {
  // Only this instance sets ApplyToApplication; a TSkinLayer constructed directly never restyles
  // the application.
  static TSkinLayer* layer = [] {
    auto* made = new TSkinLayer;  // lives to the end of the process
    made->ApplyToApplication = true;
    return made;
  }();
  return *layer;
}

QStringList TSkinLayer::BuiltInSkins() {
  QStringList names;
  for (const TBuiltInSkin& skin : BuiltIns()) names << QLatin1String(skin.name);
  return names;
}

QString TSkinLayer::DefaultSkin() {
  return QStringLiteral("Beijing Ext (internal)");
}

void TSkinLayer::SetSkinsFolder(const QString& folder) {
  skinsFolder_ = folder;
}

QStringList TSkinLayer::FolderSkins() const {
  // Without a folder no folder skins exist, and FindSkin searches built-ins only.
  if (skinsFolder_.isEmpty()) return {};
  QStringList names;
  // Sorted by file name. completeBaseName drops only the last suffix, so "my.skin.ini" lists as
  // "my.skin".
  const QFileInfoList files =
      QDir(skinsFolder_)
          .entryInfoList({QLatin1Char('*') + kSkinFileSuffix}, QDir::Files, QDir::Name);
  for (const QFileInfo& file : files)
    if (StorableSkinName(file.completeBaseName())) names << file.completeBaseName();
  return names;
}

QStringList TSkinLayer::SkinNames() const {
  return BuiltInSkins() + FolderSkins();
}

// Built-in names win over a folder file of the same name, compared case-insensitively.
// canonicalName receives the stored spelling, not the caller's.
bool TSkinLayer::FindSkin(const QString& name, QString& canonicalName, TSkinColors& colours) const {
  // A blank or all-whitespace name matches nothing.
  if (name.trimmed().isEmpty()) return false;
  for (const TBuiltInSkin& skin : BuiltIns())
    if (name.compare(QLatin1String(skin.name), Qt::CaseInsensitive) == 0) {
      canonicalName = QLatin1String(skin.name);
      colours = skin.colours;
      return true;
    }
  // Only a plain file name inside the skins folder names a folder skin.
  if (skinsFolder_.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    return false;
  // The folder is listed again on every lookup, so the name must be one FolderSkins still offers.
  for (const QString& folderSkin : FolderSkins())
    if (name.compare(folderSkin, Qt::CaseInsensitive) == 0) {
      // Starts from the default skin's colours, so keys the file lacks take those values.
      TSkinColors read = BuiltIns()[BuiltInSkins().indexOf(DefaultSkin())].colours;
      // A listed but unreadable file counts as no skin, and SetSkinName then falls back to the
      // default.
      if (!ReadSkinFile(QDir(skinsFolder_).filePath(folderSkin + kSkinFileSuffix), read))
        return false;
      canonicalName = folderSkin;
      colours = read;
      return true;
    }
  return false;
}

void TSkinLayer::SetSkinName(const QString& name) {
  QString canonical;
  TSkinColors colours;
  // The default is built in, so this second lookup finds it.
  if (!FindSkin(name, canonical, colours)) FindSkin(DefaultSkin(), canonical, colours);
  // Choosing the skin already in force keeps the offsets and does not re-read its file, even if
  // the file has changed.
  if (canonical == skinName_) return;
  // The offsets are already 0 when OnSkinChanging runs, while skinName_ still holds the old skin.
  hueOffset_ = saturation_ = brightness_ = 0;
  if (OnSkinChanging) OnSkinChanging();
  skinName_ = canonical;
  base_ = colours;
  Refresh();
}

// The parameter order (brightness, hue, saturation) differs from Apply's order.
void TSkinLayer::SetColors(int brightness, int hueOffset, int saturation) {
  brightness_ = brightness;
  hueOffset_ = hueOffset;
  saturation_ = saturation;
  Refresh();
}

// The folder comes first so a folder skin can be found. The skin comes next because changing it
// zeroes the offsets, and only then are the configured offsets set. This may Refresh twice.
void TSkinLayer::Apply(const QString& theme, int hueOffset, int saturation, int brightness,
                       const QString& skinsFolder) {
  SetSkinsFolder(skinsFolder);
  SetSkinName(theme);
  SetColors(brightness, hueOffset, saturation);
}

TSkinColors TSkinLayer::Colors() const {
  // The shift comes before the readability check, so no offsets can leave text unreadable.
  return KeepTextReadable(ShiftColors(base_, hueOffset_, saturation_, brightness_));
}

QPalette TSkinLayer::Palette() const {
  return MakePalette(Colors());
}

QString TSkinLayer::StyleSheet() const {
  return MakeStyleSheet(Colors());
}

// qobject_cast yields null when the core application is not a QApplication or none exists. Then
// only OnSkinChanged runs.
void TSkinLayer::Refresh() {
  if (ApplyToApplication)
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
      application->setPalette(Palette());
      application->setStyleSheet(StyleSheet());
    }
  if (OnSkinChanged) OnSkinChanged();
}
