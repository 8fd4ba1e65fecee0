#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>
#include <functional>

#include "skincolors.h"

// The skin layer: the current skin (built in, or a file "<name>.ini" in the
// skins folder) and three colour offsets that shift every colour of the skin
// in HSV. It yields a palette and a style sheet; the process's layer
// (Instance) puts them in force for the whole application at every change.
class TSkinLayer {
 public:
  TSkinLayer();

  // The one layer of the process; changes to it restyle the application.
  static TSkinLayer& Instance();

  static QStringList BuiltInSkins();
  // The skin in force before any other is chosen, and for an empty or
  // unknown name.
  static QString DefaultSkin();

  QString SkinsFolder() const { return skinsFolder_; }
  void SetSkinsFolder(const QString& folder);
  // Skins found in the skins folder (file names without ".ini"), sorted;
  // a name the configuration file cannot keep (a line break or another
  // control character, blanks at either end) is not offered.
  QStringList FolderSkins() const;
  // Built-in skins, then the folder's.
  QStringList SkinNames() const;

  QString SkinName() const { return skinName_; }
  // Puts a skin in force; an empty or unknown name gives DefaultSkin(). When
  // the skin in force changes, the three offsets return to 0 and
  // OnSkinChanging runs before the new skin takes effect.
  void SetSkinName(const QString& name);

  int HueOffset() const { return hueOffset_; }
  int Saturation() const { return saturation_; }
  int Brightness() const { return brightness_; }
  // The three offsets as one change. Hue turns by hueOffset degrees;
  // saturation and brightness add to the 0..255 HSV components, clamped.
  void SetColors(int brightness, int hueOffset, int saturation);

  // Start-up in one call: skins folder, skin, then the configured offsets.
  void Apply(const QString& theme, int hueOffset, int saturation, int brightness,
             const QString& skinsFolder);

  TSkinColors BaseColors() const { return base_; }
  TSkinColors Colors() const;
  QPalette Palette() const;
  QString StyleSheet() const;

  // Whether the layer draws the windows and may animate changes.
  bool Active = true;
  bool AllowAnimation = true;
  // Restyle the running application at every change (set for Instance()).
  bool ApplyToApplication = false;

  std::function<void()> OnSkinChanging;  // before another skin takes effect
  std::function<void()> OnSkinChanged;   // after any change of skin or offsets

  // Puts the present palette and style sheet in force again (when
  // ApplyToApplication) and raises OnSkinChanged.
  void Refresh();

 private:
  // Colours of a skin by name; false when no such skin exists.
  bool FindSkin(const QString& name, QString& canonicalName, TSkinColors& colours) const;

  QString skinsFolder_;
  QString skinName_;
  TSkinColors base_;
  int hueOffset_ = 0;
  int saturation_ = 0;
  int brightness_ = 0;
};
