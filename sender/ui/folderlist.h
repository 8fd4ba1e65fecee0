#pragma once

#include <QString>
#include <QStringList>

// What the file loader lists of a folder, and in which order.

// Fills items with the entries of folder: ".." first, then the subfolders
// that are not hidden, then the files (hidden ones too) whose extension
// (from the last point on) occurs in extensions with exact case, so ".g"
// matches ".gcode". Folders and files are each in natural order without
// regard to case ("part2" before "Part10"; names that differ only in case
// or leading zeros in a fixed order). Answers false, with ".." as the only
// entry, when the folder cannot be read (missing, not a folder, no access).
bool ListFolder(const QString& folder, const QString& extensions, QStringList& items);

// The file systems the loader offers in its drive list: the mounted ones
// that are folders, in the order the system gives them.
QStringList DriveList();

// Whether ".." in folder leads to the drive list: the root of the file tree
// or of one of the drives.
bool IsDriveRoot(const QString& folder, const QStringList& drives);

// folder as an absolute path without "." or ".." parts and without a
// trailing separator (except "/" itself).
QString CleanFolder(const QString& folder);
