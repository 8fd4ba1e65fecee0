#pragma once

#include <QString>

// Whether text is a number as the controller reads a setting's value: an
// optional sign, then digits with at most one decimal point, at least one
// digit, nothing else ("500", "-1.5", ".5" and "2." are numbers; "", "-",
// ".", "1e3", " 5" and "12a" are not).
bool IsSettingNumber(const QString& text);
