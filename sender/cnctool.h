#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "fileerror.h"
#include "textutil.h"
#include "toolnumber.h"

// One lathe tool of the tool table ("grbl_tools.txt", one tool per line:
// ID|Name|X,Y,Z|PictureFile).
//
// This library has no image code: Picture holds the raw bytes of the tool's
// JPEG file as read from the tool picture folder, and the panel decodes them
// into an image when it shows the tool. Picture is empty when PictureFile is
// empty or names no file in the folder.
struct TCNCTool {
  QString ID;  // "T1", "T0101", "TBS" for the reference tool; empty = no tool
  QString Name;
  TAxisTriple Offset;   // millimetres
  QString PictureFile;  // relative to the tool picture folder
  QByteArray Picture;   // JPEG bytes, see above

  // No lathe has an offset beyond this, in millimetres either way.
  static constexpr double OffsetLimit = 100000;

  // A tool from one line of the tool file, its picture from pictures.
  // Throws TConversionError when field 3 does not hold three numbers,
  // std::range_error when one is beyond OffsetLimit.
  static TCNCTool FromLine(const QString& line, class TToolPictures& pictures);
  // The line as written to the tool file: "%s|%s|%.3f,%.3f,%.3f|%s".
  QString ToLine() const;
};

// The pictures of a tool table, each file read once: tools that name the
// same picture share one copy of its bytes (and of its name), so a table of
// many tools holds each picture once.
class TToolPictures {
 public:
  explicit TToolPictures(const QString& folder) : Folder(folder) {}
  // Sets the tool's PictureFile to file and its Picture to the bytes of
  // folder + file, empty when there is no such file.
  void Give(TCNCTool& tool, const QString& file);

 private:
  QString Folder;
  QHash<QString, QByteArray> Pictures;  // by file name as the tool file gives it
};

// Tools are shared so that the tool in force (CurrentTool) stays valid when
// the table is edited or reloaded.
using TCNCToolPtr = std::shared_ptr<TCNCTool>;
using TCNCToolList = std::vector<TCNCToolPtr>;

// The last tool in list order with exactly this ID; null when none.
TCNCToolPtr FindToolByID(const QString& id, const TCNCToolList& list);
// The last tool in list order whose ToolNumber(ID) is number; null when none.
// A tool whose ID holds no readable number is skipped.
TCNCToolPtr FindToolByNumber(int number, const TCNCToolList& list);

// The lines of the tool file that hold no tool (a blank line, offsets that
// are not three numbers or beyond any lathe), kept byte for byte so that
// saving the table writes them back where they were.
struct TSkippedToolLines {
  struct TLine {
    QByteArray Raw;
    size_t ToolsBefore;  // tools read from the file before this line
  };
  std::vector<TLine> Lines;
  TCNCToolList ReadOrder;  // the tools as read, to find a kept line's place
};

// Replaces list with one tool per good line of the file (8-bit text in the
// Windows-1251 code page) and skipped with its other lines. Throws
// TFileError when the file cannot be read (list and skipped are then
// unchanged). Answers what was wrong with the bad lines, each naming the
// file, the line's number and its text; empty when every line was good.
QStringList LoadToolFile(const QString& fileName, const QString& pictureFolder, TCNCToolList& list,
                         TSkippedToolLines& skipped);
// Replaces the file atomically with one line per tool, CR LF line ends, and
// the skipped lines in their places: each after the last tool read before it
// that is still in the list. Throws TFileError when it cannot be written
// (also when a text holds a character the code page lacks); the file is then
// as it was before.
void SaveToolFile(const QString& fileName, const TCNCToolList& list,
                  const TSkippedToolLines& skipped = {});
