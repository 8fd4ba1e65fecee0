#pragma once

#include <QByteArray>
#include <QString>

// Decodes text in the Windows-1251 code page (the keyboard layout files):
// bytes below 0x80 are ASCII, 0xC0 to 0xFF are А to я. The one byte the code
// page leaves unassigned (0x98) becomes U+FFFD.
QString DecodeWindows1251(const QByteArray& bytes);
