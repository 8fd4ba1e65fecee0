#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Three doubles: positions and offsets in millimetres, or the three override
// percentages (feed, rapid, spindle) of a status report.
struct TAxisTriple {
  double X = 0;
  double Y = 0;
  double Z = 0;
  bool operator==(const TAxisTriple&) const = default;
};

// Raised when a decimal text cannot be read; the message names the text.
class TConversionError : public std::runtime_error {
 public:
  explicit TConversionError(const QString& text);
  QString Text;
};

// The Index-th (from 1) Delimiter-separated field of Text; empty when absent.
QString ExtractField(QChar delimiter, const QString& text, int index);
// The same field as a view into Text, without a copy.
QStringView ExtractFieldView(QChar delimiter, QStringView text, int index);
int CharCount(const QString& text, QChar ch);
// 1 + the number of '|' before the first occurrence of Key (1 when absent).
int FieldNumberOf(const QString& key, const QString& text);

// Decimal text with a point, whatever the locale; throws TConversionError.
double StrToFloatC(const QString& text);
double StrToFloatC(QStringView text);
// Formats with the given number of decimals and a point as separator.
QString FloatToStrC(double value, int decimals);

// The Parse* helpers store X, then Y, then Z (feed before speed), so a failure
// part-way leaves the earlier components changed.
// The QStringView forms do the same without copying the text.
void ParseTriple(const QString& text, TAxisTriple& target);
void ParseTriple(QStringView text, TAxisTriple& target);
TAxisTriple ParseTriple(const QString& text);
void ParseNamedTriple(const QString& text, QString& name, TAxisTriple& target);
void ParseFeed(const QString& text, double& feed);
void ParseFeed(QStringView text, double& feed);
void ParseFeedAndSpeed(const QString& text, double& feed, double& speed);
void ParseFeedAndSpeed(QStringView text, double& feed, double& speed);
TAxisTriple AddTriples(const TAxisTriple& a, const TAxisTriple& b);
TAxisTriple SubtractTriples(const TAxisTriple& a, const TAxisTriple& b);
double DigitsToNumber(const QString& text);
double NumberAfter(const QString& text, QChar marker);
// Appends the roots a file chooser can start from (filesystem mount points
// here; driveType -1 lists all of them).
void ListDrives(int driveType, QStringList& list);
