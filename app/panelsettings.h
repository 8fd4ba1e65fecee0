#pragma once

#include <QString>

class TIniFile;

// One value the panel keeps in velmora.ini: its section, its key and what it
// is when the file does not hold it.
template <class T>
struct TPanelSetting {
  const char* Section;
  const char* Key;
  T Default;

  T Read(const TIniFile& ini) const { return Read(ini, Default); }
  // With another default than the table's (one known only at run time).
  T Read(const TIniFile& ini, const T& fallback) const;
  void Write(TIniFile& ini, const T& value) const;
};

template <>
int TPanelSetting<int>::Read(const TIniFile& ini, const int& fallback) const;
template <>
bool TPanelSetting<bool>::Read(const TIniFile& ini, const bool& fallback) const;
template <>
QString TPanelSetting<QString>::Read(const TIniFile& ini, const QString& fallback) const;
template <>
void TPanelSetting<int>::Write(TIniFile& ini, const int& value) const;
template <>
void TPanelSetting<bool>::Write(TIniFile& ini, const bool& value) const;
template <>
void TPanelSetting<QString>::Write(TIniFile& ini, const QString& value) const;

// Every key of velmora.ini the panel itself reads or writes, in one table
// (the port's and the broker's own keys are read by the link and the
// publisher).
namespace PanelSettings {

// The skin (the shop board reads these too).
inline const TPanelSetting<QString> Theme{"Main", "Theme", QString()};
inline const TPanelSetting<int> HueOffset{"Main", "HUEOffset", 0};
inline const TPanelSetting<int> Saturation{"Main", "Saturation", 0};
inline const TPanelSetting<int> Brightness{"Main", "Brightness", 0};

// The main screen.
inline const TPanelSetting<int> StatusBlend{"Main", "StatusBlend", 255};
inline const TPanelSetting<bool> FloodEnabled{"Main", "FloodEnabled", true};
inline const TPanelSetting<bool> MistEnabled{"Main", "MistEnabled", true};
inline const TPanelSetting<bool> KillAlarmEnabled{"Main", "KillAlarmEnabled", true};
inline const TPanelSetting<bool> SoftResetEnabled{"Main", "SoftResetEnabled", true};
// Read only; from the program folder.
inline const TPanelSetting<QString> ToolPictureFolder{"Main", "ToolPictureFolder",
                                                      QStringLiteral("toolpic/")};
// Read only.
inline const TPanelSetting<QString> GCodeExtensions{"Main", "GCodeExtensions",
                                                    QStringLiteral(".gcode")};
// The file loader's folder; read with the program folder as its default.
inline const TPanelSetting<QString> CurrentFolder{"Main", "CurrentFolder", QString()};

// The terminal.
inline const TPanelSetting<int> TerminalLeft{"Terminal", "Left", 0};
inline const TPanelSetting<int> TerminalTop{"Terminal", "Top", 0};
inline const TPanelSetting<bool> TerminalShowState{"Terminal", "ShowState", false};
inline const TPanelSetting<bool> TerminalVisible{"Terminal", "Visible", false};

// The manual panels.
inline const TPanelSetting<int> JogFeedPercent{"Jog", "JogFeedPercent", 50};
inline const TPanelSetting<bool> SpindleCWManual{"Spindle", "SpindleCWManual", true};
inline const TPanelSetting<bool> SpindleCCWManual{"Spindle", "SpindleCCWManual", true};

// The port in use; written only (the link reads its own keys).
inline const TPanelSetting<QString> PortName{"COMPORT", "GRBLComPort", QString()};

}  // namespace PanelSettings
