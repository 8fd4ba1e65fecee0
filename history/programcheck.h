#pragma once

#include <QByteArray>
#include <QString>

#include "runrecord.h"

// SHA-256 of the file's bytes, hexadecimal, as the sender takes it when it
// loads a program; empty when the file cannot be read.
QByteArray FileChecksum(const QString& fileName);

// Why the program of a recorded run cannot be loaded again (the file is
// gone, or differs in size or content from the one that ran), or an empty
// text when it can.
QString ReloadRefusal(const TRunRecord& record);
