#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The Windows-1251 code page of the panel's 8-bit data files (tool table,
// catalogs, keyboard layouts). Every byte has a character, so text read and
// written again comes back byte for byte: the one byte the code page leaves
// undefined (0x98) stands for U+0098.
QString FromWindows1251(QByteArrayView bytes);
// The bytes of text; false, with badIndex the position of the first
// character the code page cannot hold, when there is one.
bool ToWindows1251(QStringView text, QByteArray& bytes, qsizetype* badIndex = nullptr);
