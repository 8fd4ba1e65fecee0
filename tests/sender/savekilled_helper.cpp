// Saves one file again and again, two versions in turn, for tst_savekilled,
// which kills it at any moment. Usage: savekilled_helper <kind> <file>,
// kind one of settings, tools, program. Unless they are there already, it
// writes both versions beside the file (<file>.A and <file>.B, through the
// same save) and version A as the file; then it prints "ready", and
// "saving <n>" before each save, B, A, B, ... over what the file holds.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "gcodesender.h"
#include "inifile.h"

namespace {

// Each version is large enough that a kill often lands inside its write.
constexpr int Count = 40000;

void SaveSettings(const QString& path, char version) {
  TIniFile ini(path);
  ini.WriteString(QStringLiteral("Main"), QStringLiteral("Theme"),
                  QStringLiteral("Night shift %1").arg(version));
  for (int i = 0; i < Count / 8; ++i)
    ini.WriteString(QStringLiteral("History"), QStringLiteral("File%1").arg(i),
                    QStringLiteral("/srv/jobs/%1/part%2.gcode").arg(version).arg(i));
  ini.UpdateFile();
}

void SaveTools(const QString& path, char version) {
  TCNCToolList tools;
  for (int i = 0; i < Count; ++i) {
    auto tool = std::make_shared<TCNCTool>();
    tool->ID = QStringLiteral("T%1").arg(i);
    tool->Name = QStringLiteral("Tool %1 version %2").arg(i).arg(version);
    tool->Offset = {i * 0.001, 0, -i * 0.002};
    tools.push_back(tool);
  }
  SaveToolFile(path, tools);
}

void SaveProgram(const QString& path, char version) {
  TGCodeSender sender;
  for (int i = 0; i < Count * 2; ++i)
    sender.Lines.emplace_back("G1 X" + std::to_string(i % 40) + ".125 Z-" + std::to_string(i % 97) +
                                  " ; version " + version,
                              i);
  sender.SaveProgram(path);
}

void Say(const char* text, int number = -1) {
  if (number < 0)
    std::printf("%s\n", text);
  else
    std::printf("%s %d\n", text, number);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3) return 2;
  const QString kind = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  void (*save)(const QString&, char) = kind == QLatin1String("settings") ? SaveSettings
                                       : kind == QLatin1String("tools")  ? SaveTools
                                                                         : SaveProgram;
  for (const auto& [file, version] :
       {std::pair(path + QStringLiteral(".A"), 'A'), std::pair(path + QStringLiteral(".B"), 'B'),
        std::pair(path, 'A')})
    if (!QFile::exists(file)) save(file, version);
  Say("ready");
  for (int n = 1;; ++n) {
    Say("saving", n);
    save(path, n % 2 ? 'B' : 'A');
  }
}
