#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "fileerror.h"
#include "textutil.h"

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

  // A tool from one line of the tool file; reads its picture from
  // pictureFolder + PictureFile. Throws TConversionError when field 3 does
  // not hold three numbers.
  static TCNCTool FromLine(const QString& line, const QString& pictureFolder);
  // The line as written to the tool file: "%s|%s|%.3f,%.3f,%.3f|%s".
  QString ToLine() const;
};

// Tools are shared so that the tool in force (CurrentTool) stays valid when
// the table is edited or reloaded.
using TCNCToolPtr = std::shared_ptr<TCNCTool>;
using TCNCToolList = std::vector<TCNCToolPtr>;

// The integer tool number of a tool identifier or of a cleaned tool line:
// the digits and points after the first "T" (or of the whole text without a
// "T"), truncated toward zero; 0 when there are none. 'T2M6' gives 26.
// Throws TConversionError when they do not form one number ('T1.2.3').
int ToolNumber(const QString& text);

// The last tool in list order with exactly this ID; null when none.
TCNCToolPtr FindToolByID(const QString& id, const TCNCToolList& list);
// The last tool in list order whose ToolNumber(ID) is number; null when none.
// A tool whose ID holds no readable number is skipped.
TCNCToolPtr FindToolByNumber(int number, const TCNCToolList& list);

// Replaces list with one tool per line of the file. Throws TFileError when
// the file cannot be read (list is then unchanged), or after reading when a
// line's offsets are not three numbers (the message names the file, the first
// bad line's number and text); list then holds the tools of the good lines.
void LoadToolFile(const QString& fileName, const QString& pictureFolder, TCNCToolList& list);
// Replaces the file atomically with one line per tool, CR LF line ends.
// Throws TFileError when it cannot be written; the file is then as it
// was before.
void SaveToolFile(const QString& fileName, const TCNCToolList& list);
