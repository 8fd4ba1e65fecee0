// The tool file: any file loads without crashing (bad lines are reported and
// skipped); the table saved from what was loaded loads back equal, offsets
// to the three decimals the file holds; the lookups by identifier and number
// find tools of the table.
#include <QDir>
#include <cmath>

#include "cnc.h"
#include "fuzzsupport.h"
#include "gcodesender.h"

namespace {

using fuzz::Require;

QString Describe(const TCNCTool& tool) {
  return QStringLiteral("%1|%2|%3,%4,%5|%6 (%7 picture bytes)")
      .arg(tool.ID, tool.Name, FloatToStrC(tool.Offset.X, 3), FloatToStrC(tool.Offset.Y, 3),
           FloatToStrC(tool.Offset.Z, 3), tool.PictureFile)
      .arg(tool.Picture.size());
}

QString Describe(const TCNCToolList& tools) {
  QStringList shown;
  for (const TCNCToolPtr& tool : tools) shown << Describe(*tool);
  return shown.join(u'\n');
}

// The file holds three decimals: an offset comes back as its rounded text
// reads, within half a thousandth (and the rounding of a double).
bool SameOffset(double loaded, double reloaded) {
  return StrToFloatC(FloatToStrC(loaded, 3)) == reloaded &&
         std::fabs(reloaded - loaded) <= 0.0005 + std::fabs(loaded) * 1e-15;
}

bool SameTool(const TCNCTool& loaded, const TCNCTool& reloaded) {
  return loaded.ID == reloaded.ID && loaded.Name == reloaded.Name &&
         loaded.PictureFile == reloaded.PictureFile && loaded.Picture == reloaded.Picture &&
         SameOffset(loaded.Offset.X, reloaded.Offset.X) &&
         SameOffset(loaded.Offset.Y, reloaded.Offset.Y) &&
         SameOffset(loaded.Offset.Z, reloaded.Offset.Z);
}

bool SameTable(const TCNCToolList& loaded, const TCNCToolList& reloaded) {
  if (loaded.size() != reloaded.size()) return false;
  for (size_t i = 0; i < loaded.size(); ++i)
    if (!SameTool(*loaded[i], *reloaded[i])) return false;
  return true;
}

// Loads the file into the sender; true when every line was a tool.
bool Load(TGCodeSender& sender, const QString& path) {
  try {
    sender.LoadTools(path);
    return true;
  } catch (const TFileError&) {
    return false;
  }
}

void CheckLookups(const TGCodeSender& sender) {
  Require(sender.ReferenceTool && sender.ReferenceTool->ID == QLatin1String("TBS"),
          "the reference tool is TBS");
  for (const TCNCToolPtr& tool : sender.Tools) {
    Require(FindToolByID(tool->ID, sender.Tools)->ID == tool->ID, "a tool is found by its ID");
    try {
      const TCNCToolPtr found = sender.ToolByNumber(ToolNumber(tool->ID));
      Require(found && ToolNumber(found->ID) == ToolNumber(tool->ID),
              "a tool is found by its number", tool->ID);
    } catch (const TConversionError&) {
      // An identifier without one readable number has no tool number.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzz::ScratchPath(QStringLiteral("grbl_tools.txt"));
  fuzz::WriteFile(path, fuzz::Bytes(data, size));
  const QString pictures = fuzz::ScratchPath(QStringLiteral("toolpic/"));
  // One picture in the picture folder, so a tool that names it gets it.
  static const bool picturePlaced = [] {
    QDir(fuzz::ScratchDir().path()).mkpath(QStringLiteral("toolpic"));
    fuzz::WriteFile(fuzz::ScratchPath(QStringLiteral("toolpic/t1.jpg")), "\xFF\xD8picture\xFF\xD9");
    return true;
  }();
  Q_UNUSED(picturePlaced);

  // Made once: a sender is costly to make (its log is allocated up front).
  static TGCodeSender loaded, reloaded;
  loaded.ToolPictureFolder = reloaded.ToolPictureFolder = pictures;
  const bool allGood = Load(loaded, path);
  CheckLookups(loaded);

  const QString savedPath = fuzz::ScratchPath(QStringLiteral("saved_tools.txt"));
  loaded.SaveTools(savedPath);
  const bool reloadGood = Load(reloaded, savedPath);
  const QString detail = QStringLiteral("loaded:\n%1\nreloaded:\n%2")
                             .arg(Describe(loaded.Tools), Describe(reloaded.Tools));
  Require(reloadGood || !allGood, "a saved table loads back without errors", detail);
  Require(SameTable(loaded.Tools, reloaded.Tools), "a saved table loads back equal", detail);
  Require(SameTool(*loaded.ReferenceTool, *reloaded.ReferenceTool),
          "the reference tool loads back equal", detail);
  CheckLookups(reloaded);
  return 0;
}
