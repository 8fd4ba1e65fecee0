/*
 * Text helpers for delimited fields, locale-free numbers and axis triples. ExtractFieldView counts
 * fields from 1 and returns views without copying. StrToFloatC checks the number syntax itself and
 * converts with from_chars, throwing TConversionError on any bad text. The triple, feed and speed
 * parsers are all built from these two, so any of them can throw. ListDrives adds mounted volume
 * roots to a list.
 */
#include "textutil.h"

#include <QStorageInfo>
#include <charconv>
#include <string>

TConversionError::TConversionError(const QString& text)
    : std::runtime_error(QStringLiteral("\"%1\" is not a valid number").arg(text).toStdString()),
      Text(text) {}

QStringView ExtractFieldView(QChar delimiter, QStringView text, int index) {
  // Index 0, a negative index or empty text gives an empty view.
  if (index <= 0 || text.isEmpty()) return QStringView();
  qsizetype start = 0;
  int field = 1;
  const qsizetype size = text.size();
  while (start < size) {
    qsizetype end = text.indexOf(delimiter, start);
    if (end < 0) end = size;  // the last field, closed by the end of the text
    // Empty fields count: in "1,,3" field 2 is empty and field 3 is "3", while field 4 falls off
    // the end and is empty.
    if (field == index) return text.mid(start, end - start);
    start = end + 1;
    ++field;
  }
  return QStringView();
}

QString ExtractField(QChar delimiter, const QString& text, int index) {
  return ExtractFieldView(delimiter, text, index).toString();
}

int CharCount(const QString& text, QChar ch) {
  return int(text.count(ch));
}

int FieldNumberOf(const QString& key, const QString& text) {
  const qsizetype pos = text.indexOf(key);
  if (pos < 0) return 1;
  // This is 1 plus the number of '|' before the key's first match: in "a|b|key" it is 3, and a
  // missing key also gives 1.
  return 1 + int(QStringView(text).left(pos).count(u'|'));
}

namespace {

bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t';
}

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

// Sign, digits with at most one point, optional exponent; blanks around are
// allowed. Checked here and converted with from_chars, which ignores the locale.
double StrToFloatC(const QString& text) {
  return StrToFloatC(QStringView(text));
}

// Blanks around the number are trimmed first, so " 1.5\t" parses.
double StrToFloatC(QStringView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;

  // As long as the text needs: a number the system wrote with "%.3f" may
  // have more than 300 digits.
  std::string buffer;
  buffer.reserve(size_t(end - begin));
  qsizetype i = begin;
  bool negative = false;
  // The sign is kept apart from the buffer because from_chars does not accept a leading '+'.
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int digits = 0;
  bool point = false;
  for (; i < end; ++i) {
    const QChar c = text[i];
    if (IsDigit(c)) {
      ++digits;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    buffer += char(c.unicode());
  }
  // At least one digit is needed: "." and "-" throw, while ".5" and "5." are taken.
  if (digits == 0) throw TConversionError(text.toString());
  // An exponent needs digits: "1e" throws and "1e+3" gives 1000.
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    buffer += 'e';
    ++i;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) buffer += char(text[i++].unicode());
    int exponentDigits = 0;
    for (; i < end && IsDigit(text[i]); ++i) {
      buffer += char(text[i].unicode());
      ++exponentDigits;
    }
    if (exponentDigits == 0) throw TConversionError(text.toString());
  }
  // Anything left over, as in "12abc" or "1 2", throws.
  if (i != end) throw TConversionError(text.toString());

  double value = 0;
  const char* const last = buffer.data() + buffer.size();
  const auto [ptr, ec] = std::from_chars(buffer.data(), last, value);
  // A value out of range, such as "1e999", makes from_chars report an error, and that throws too.
  if (ec != std::errc() || ptr != last) throw TConversionError(text.toString());
  // The sign is applied last, so "-0" gives negative zero.
  return negative ? -value : value;
}

QString FloatToStrC(double value, int decimals) {
  return QString::number(value, 'f', decimals);
}

void ParseTriple(QStringView text, TAxisTriple& target) {
  // All three fields must parse and a fourth is ignored; if Y or Z throws, the fields before it
  // have already been written to target.
  target.X = StrToFloatC(ExtractFieldView(u',', text, 1));
  target.Y = StrToFloatC(ExtractFieldView(u',', text, 2));
  target.Z = StrToFloatC(ExtractFieldView(u',', text, 3));
}

void ParseTriple(const QString& text, TAxisTriple& target) {
  ParseTriple(QStringView(text), target);
}

TAxisTriple ParseTriple(const QString& text) {
  TAxisTriple result;
  ParseTriple(QStringView(text), result);
  return result;
}

void ParseNamedTriple(const QString& text, QString& name, TAxisTriple& target) {
  // The name comes before the first colon and the triple between the first and second colon;
  // "T1:1.5,2,0" gives "T1" and (1.5, 2, 0).
  name = ExtractField(u':', text, 1);
  ParseTriple(ExtractFieldView(u':', text, 2), target);
}

void ParseFeed(QStringView text, double& feed) {
  // A view containing CR goes to the QString overload, which removes CR LF pairs; that overload
  // passes text back here only when it has no CR, so the two never loop.
  if (text.contains(u'\r')) {
    ParseFeed(text.toString(), feed);
    return;
  }
  // The feed is the first comma field after the first colon: "F:1200,8000" gives 1200.
  feed = StrToFloatC(ExtractFieldView(u',', ExtractFieldView(u':', text, 2), 1));
}

void ParseFeed(const QString& text, double& feed) {
  if (!text.contains(u'\r')) {
    ParseFeed(QStringView(text), feed);
    return;
  }
  QString copy = text;
  copy.remove(QStringLiteral("\r\n"));
  feed = StrToFloatC(ExtractFieldView(u',', ExtractFieldView(u':', copy, 2), 1));
}

void ParseFeedAndSpeed(QStringView text, double& feed, double& speed) {
  if (text.contains(u'\r')) {
    ParseFeedAndSpeed(text.toString(), feed, speed);
    return;
  }
  const QStringView values = ExtractFieldView(u':', text, 2);
  feed = StrToFloatC(ExtractFieldView(u',', values, 1));
  // The speed is the second comma field, 8000 in the example above; a missing second field throws.
  speed = StrToFloatC(ExtractFieldView(u',', values, 2));
}

void ParseFeedAndSpeed(const QString& text, double& feed, double& speed) {
  if (!text.contains(u'\r')) {
    ParseFeedAndSpeed(QStringView(text), feed, speed);
    return;
  }
  QString copy = text;
  copy.remove(QStringLiteral("\r\n"));
  const QStringView values = ExtractFieldView(u':', copy, 2);
  feed = StrToFloatC(ExtractFieldView(u',', values, 1));
  speed = StrToFloatC(ExtractFieldView(u',', values, 2));
}

TAxisTriple AddTriples(const TAxisTriple& a, const TAxisTriple& b) {
  return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}

TAxisTriple SubtractTriples(const TAxisTriple& a, const TAxisTriple& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

double DigitsToNumber(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (IsDigit(c) || c == u'.') digits += c;
  // Text with no digits or points at all gives 0 instead of throwing.
  return digits.isEmpty() ? 0.0 : StrToFloatC(digits);
}

double NumberAfter(const QString& text, QChar marker) {
  const qsizetype pos = text.indexOf(marker);
  // Without the marker the whole text is searched for digits.
  return DigitsToNumber(pos < 0 ? text : text.mid(pos + 1));
}

// No drive letters here: the roots a file chooser offers are the mounted
// file systems. Their kind is not a drive type, so only -1 (all) lists any.
void ListDrives(int driveType, QStringList& list) {
  // Any other type leaves the list as it was.
  if (driveType != -1) return;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    // Roots already in the list, whether added earlier or by the caller, are not added again.
    if (!list.contains(root)) list.append(root);
  }
}
