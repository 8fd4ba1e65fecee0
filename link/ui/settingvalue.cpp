/*
 * Checks a value text character by character against the controller's number form.
 */
#include "settingvalue.h"

bool IsSettingNumber(const QString& text) {
  qsizetype at = 0;
  // Only one leading sign is skipped: "+-5" fails at the second sign.
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
  bool digit = false;
  bool point = false;
  for (; at < text.size(); ++at) {
    const QChar c = text[at];
    if (c >= u'0' && c <= u'9') {
      digit = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is needed, so "+" and "." alone are refused.
  return digit;
}
