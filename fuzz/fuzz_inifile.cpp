// The configuration file: reading any file never fails; a written key reads
// back (its value trimmed, as every value is read); writing it again changes
// nothing; writing one key leaves every other line as it was, byte for byte,
// and every other key's value as it was; a refused write leaves the file as
// it was. The input is the file, optionally followed by two NUL characters
// and the section, key and value to write, separated by NUL characters.
#include <QStringList>
#include <utility>

#include "fuzzsupport.h"
#include "inifile.h"
#include "serialcomport.h"

namespace {

using fuzz::Require;
using fuzz::TRawLine;

// The keys the panel reads and writes.
const std::pair<const char*, const char*> PanelKeys[] = {
    {"Main", "Theme"},
    {"Main", "HUEOffset"},
    {"Main", "Saturation"},
    {"Main", "Brightness"},
    {"Main", "ToolPictureFolder"},
    {"ComPort", "Port"},
    {"ComPort", "BaudRate"},
    {"ComPort", "CustomBaudRate"},
    {"ComPort", "StopBits"},
    {"ComPort", "DataBits"},
    {"ComPort", "Parity"},
    {"ComPort", "FlowControl"},
    {"COMPORT", "GRBLComPort"},
    {"Terminal", "Left"},
    {"Terminal", "Top"},
    {"Terminal", "ShowState"},
    {"Terminal", "Visible"},
    {"Main", "StatusBlend"},
    {"Main", "FloodEnabled"},
    {"Main", "MistEnabled"},
    {"Main", "KillAlarmEnabled"},
    {"Main", "SoftResetEnabled"},
    {"Jog", "JogFeedPercent"},
    {"Spindle", "SpindleCWManual"},
    {"Spindle", "SpindleCCWManual"},
    {"Main", "CurrentFolder"},
    {"Main", "GCodeExtensions"},
};

const QString Absent = QStringLiteral("\x01absent");

struct TWrite {
  QString Section, Key, Value;
};

TWrite ChooseWrite(const QByteArray& tail, fuzz::TChooser& chooser) {
  if (!tail.isNull()) {
    const QList<QByteArray> parts = tail.split('\0');
    return {QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1)),
            QString::fromUtf8(parts.value(2))};
  }
  const auto& [section, key] = PanelKeys[chooser.Below(std::size(PanelKeys))];
  static const char* const values[] = {"1", "0", "", "  spaced  ", "COM7", "0x1F", "Dark ÿ"};
  return {QString::fromLatin1(section), QString::fromLatin1(key),
          QString::fromUtf8(values[chooser.Below(std::size(values))])};
}

QStringList ReadPanelKeys(const TIniFile& ini, const TWrite& written) {
  QStringList values;
  for (const auto& [section, key] : PanelKeys) {
    const QString s = QString::fromLatin1(section), k = QString::fromLatin1(key);
    const bool same = s.compare(written.Section.trimmed(), Qt::CaseInsensitive) == 0 &&
                      k.compare(written.Key.trimmed(), Qt::CaseInsensitive) == 0;
    values << (same ? QString() : ini.ReadString(s, k, Absent));
  }
  return values;
}

QString Show(const QList<TRawLine>& lines) {
  QStringList shown;
  for (const TRawLine& line : lines)
    shown << QString::fromLatin1((line.Text + line.Break).toHex(' '));
  return shown.join(u'\n');
}

// The lines after writing, less the written key's line, against the lines
// before: a replaced value, or one inserted line (a line break may have
// been added to the line before it), or a new section at the end.
bool OtherLinesKept(const QList<TRawLine>& before, const QList<TRawLine>& after,
                    const TWrite& write) {
  const QByteArray keyLine = write.Key.trimmed().toUtf8() + '=' + write.Value.toUtf8();
  if (after.size() == before.size()) {
    int changed = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
      if (after[i] == before[i]) continue;
      const qsizetype eq = before[i].Text.indexOf('=');
      if (++changed > 1 || eq < 0 || after[i].Break != before[i].Break ||
          after[i].Text != before[i].Text.left(eq + 1) + write.Value.toUtf8())
        return false;
    }
    return changed <= 1;
  }
  const auto keptWithout = [&](QList<TRawLine> rest, qsizetype from, qsizetype count) {
    rest.remove(from, count);
    // The last line of the old file may have gained its line break.
    if (from > 0 && from - 1 < before.size() && before[from - 1].Break.isEmpty())
      rest[from - 1].Break.clear();
    return rest == before;
  };
  if (after.size() == before.size() + 1) {
    for (qsizetype k = 0; k < after.size(); ++k)
      if (after[k].Text == keyLine && keptWithout(after, k, 1)) return true;
    return false;
  }
  if (after.size() == before.size() + 2) {
    const qsizetype n = before.size();
    return after[n].Text == '[' + write.Section.trimmed().toUtf8() + ']' &&
           after[n + 1].Text == keyLine && keptWithout(after, n, 2);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = fuzz::Bytes(data, size);
  const qsizetype split = input.indexOf(QByteArray("\0\0", 2));
  const QByteArray content = split < 0 ? input : input.left(split);
  fuzz::TChooser chooser(input);
  const TWrite write = ChooseWrite(split < 0 ? QByteArray() : input.mid(split + 2), chooser);

  const QString path = fuzz::ScratchPath(QStringLiteral("velmora.ini"));
  fuzz::WriteFile(path, content);
  TIniFile ini(path);
  TComPortSettings::Read(ini);
  ini.ReadInteger(write.Section, write.Key, 7);
  ini.ReadBool(write.Section, write.Key, true);
  ini.ValueExists(write.Section, write.Key);
  const QStringList othersBefore = ReadPanelKeys(ini, write);

  try {
    ini.WriteString(write.Section, write.Key, write.Value);
    ini.UpdateFile();
  } catch (const TFileError&) {
    Require(fuzz::ReadFile(path) == content, "a refused write leaves the file as it was");
    return 0;
  }
  const QByteArray written = fuzz::ReadFile(path);
  const QString detail =
      QStringLiteral("[%1] %2=%3\nbefore:\n%4\nafter:\n%5")
          .arg(write.Section, write.Key, write.Value, Show(fuzz::SplitRawLines(content)),
               Show(fuzz::SplitRawLines(written)));
  Require(ini.ReadString(write.Section, write.Key, Absent) == write.Value.trimmed(),
          "a written key reads back", detail);
  Require(ini.ValueExists(write.Section, write.Key), "a written key exists", detail);
  Require(OtherLinesKept(fuzz::SplitRawLines(content), fuzz::SplitRawLines(written), write),
          "writing one key leaves every other line as it was", detail);
  Require(ReadPanelKeys(ini, write) == othersBefore, "writing one key leaves the others' values",
          detail);

  ini.WriteString(write.Section, write.Key, write.Value);
  Require(!ini.Modified(), "writing the same value again changes nothing", detail);
  ini.UpdateFile();
  Require(fuzz::ReadFile(path) == written, "writing the same value again changes nothing", detail);
  Require(TIniFile(path).ReadString(write.Section, write.Key, Absent) == write.Value.trimmed(),
          "a written key reads back from the file", detail);

  const int number = int(chooser.Next());
  ini.WriteInteger(write.Section, write.Key, number);
  Require(ini.ReadInteger(write.Section, write.Key, ~number) == number,
          "a written integer reads back", detail);
  Require(ini.ReadBool(write.Section, write.Key, number == 0) == (number != 0),
          "a written integer reads back as yes/no", detail);
  return 0;
}
