/*
 * Defines Read and Write for int, bool and QString, each passing Section, Key and the fallback or
 * value to the matching TIniFile call. Any other type has no definition and fails when linked.
 */
#include "panelsettings.h"

#include "inifile.h"

namespace {

// Section and Key are plain C strings, converted as Latin-1 on each access.
QString Text(const char* text) {
  return QString::fromLatin1(text);
}

}  // namespace

template <>
int TPanelSetting<int>::Read(const TIniFile& ini, const int& fallback) const {
  return ini.ReadInteger(Text(Section), Text(Key), fallback);
}

template <>
bool TPanelSetting<bool>::Read(const TIniFile& ini, const bool& fallback) const {
  return ini.ReadBool(Text(Section), Text(Key), fallback);
}

template <>
QString TPanelSetting<QString>::Read(const TIniFile& ini, const QString& fallback) const {
  return ini.ReadString(Text(Section), Text(Key), fallback);
}

template <>
void TPanelSetting<int>::Write(TIniFile& ini, const int& value) const {
  ini.WriteInteger(Text(Section), Text(Key), value);
}

template <>
void TPanelSetting<bool>::Write(TIniFile& ini, const bool& value) const {
  ini.WriteBool(Text(Section), Text(Key), value);
}

template <>
void TPanelSetting<QString>::Write(TIniFile& ini, const QString& value) const {
  ini.WriteString(Text(Section), Text(Key), value);
}
