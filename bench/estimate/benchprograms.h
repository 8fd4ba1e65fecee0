#pragma once

#include <QByteArray>
#include <QList>

// Lathe programs for the estimate's benchmark, in work coordinates equal to
// machine coordinates (the machine starts at 0 and moves towards negative X
// and Z). Each starts the spindle and the coolant and ends with M30.
QList<QByteArray> FacingProgram();
QList<QByteArray> ShortSegmentRoughing();
QList<QByteArray> ArcProgram();
QList<QByteArray> ThreadingPasses();
// Contour passes of short segments with arcs by R and by I/K, feed changes
// and rapids between passes, as CAM output looks; `lineCount` lines.
QList<QByteArray> CamProgram(int lineCount);
