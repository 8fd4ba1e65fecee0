#pragma once

#include <QString>

// The integer tool number of a tool identifier or of a cleaned tool line:
// the digits and points after the first "T" (or of the whole text without a
// "T"), truncated toward zero; 0 when there are none. 'T2M6' gives 26.
// Throws TConversionError when they do not form one number ('T1.2.3').
int ToolNumber(const QString& text);
