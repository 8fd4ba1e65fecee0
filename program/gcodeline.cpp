/*
 * Keeps one program line compactly and works out the text the controller actually gets for it.
 * Copying a line duplicates its separately held non-"ok" answer, so two lines never share one,
 * while moves are defaulted. The cleaning functions all build on ForEachOutsideComments.
 * StripGCodeText drops comments and spaces, and ControllerText also removes the M6 words of a tool
 * line. ControllerLineLength counts what is left once the controller drops its own characters, so
 * a caller can compare the result with ControllerLineLimit.
 */
#include "gcodeline.h"

#include <cctype>

#include "gcodetext.h"

TGCodeLine::TGCodeLine(const TGCodeLine& other)
    : Text(other.Text), Number(other.Number), ResponseKind(other.ResponseKind) {
  // The unique_ptr cannot be copied, so the other answer is duplicated into a fresh string;
  // without it a copied Other line would have no text behind its kind.
  if (other.OtherResponse) OtherResponse = std::make_unique<QString>(*other.OtherResponse);
}

TGCodeLine& TGCodeLine::operator=(const TGCodeLine& other) {
  // Builds a full copy and moves it in: the old answer string is released by the move, and
  // self-assignment is skipped.
  if (this != &other) *this = TGCodeLine(other);
  return *this;
}

void TGCodeLine::SetText(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  // Each character becomes one byte, the reverse of TextString().
  Text.assign(bytes.constData(), size_t(bytes.size()));
}

QString TGCodeLine::NumberText() const {
  return Number == NoNumber ? QString() : QString::number(Number);
}

QString TGCodeLine::Response() const {
  switch (ResponseKind) {
    case TResponseKind::None:
      return QString();
    case TResponseKind::Ok:
      return QStringLiteral("ok");
    case TResponseKind::Other:
      break;
  }
  // Only the Other kind reaches here; SetResponse and the copy constructor keep OtherResponse set
  // whenever the kind is Other.
  return *OtherResponse;
}

void TGCodeLine::SetResponse(const QString& response) {
  if (response.isEmpty()) {
    ClearResponse();
  } else if (response == QLatin1String("ok")) {
    // An "ok" is kept as the kind alone, with no string held.
    ResponseKind = TResponseKind::Ok;
    OtherResponse.reset();
  } else {
    ResponseKind = TResponseKind::Other;
    OtherResponse = std::make_unique<QString>(response);
  }
}

void TGCodeLine::ClearResponse() {
  ResponseKind = TResponseKind::None;
  OtherResponse.reset();
}

namespace {

// The number of an M word that the controller reads as six: "6", "06",
// "+6", "6.00".
bool IsToolChangeNumber(std::string_view number) {
  size_t pos = 0;
  double value = 0;
  return ReadControllerNumber(number, pos, value) && pos == number.size() && value == 6.0;
}

}  // namespace

std::string StripGCodeText(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  ForEachOutsideComments(text, [&](size_t i) {
    if (text[i] != ' ') cleaned.push_back(text[i]);
  });
  // Checked after cleaning, so "% ", "%(end)" and "%;x" are empty lines too.
  if (cleaned == "%") cleaned.clear();
  return cleaned;
}

size_t FindControllerByte(std::string_view text) {
  size_t found = std::string_view::npos;
  ForEachOutsideComments(text, [&](size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the first match is kept: for "G1?X!" the answer is 2.
    if (found == std::string_view::npos &&
        (c >= 0x80 || c == '?' || c == '!' || c == '~' || c == 0x18 || c == 0))
      found = i;
  });
  return found;
}

std::string WithoutToolChangeWord(std::string_view cleaned) {
  std::string kept;
  kept.reserve(cleaned.size());
  size_t i = 0;
  while (i < cleaned.size()) {
    const char c = cleaned[i];
    if (c != 'M' && c != 'm') {
      kept.push_back(c);
      ++i;
      continue;
    }
    // The number as the controller reads it, over the characters it drops.
    size_t end = i + 1;
    std::string number;
    while (end < cleaned.size()) {
      const auto d = static_cast<unsigned char>(cleaned[end]);
      if (std::isdigit(d) || d == '.' || ((d == '-' || d == '+') && number.empty()))
        number.push_back(char(d));
      else if (!DroppedByController(d))
        break;
      ++end;
    }
    // Any other M word is copied back span and all: in "M3S100" the scan stops at "S", the number
    // is "3", and "M3" is kept.
    if (!IsToolChangeNumber(number)) kept.append(cleaned.substr(i, end - i));
    i = end;
  }
  return kept;
}

std::string ControllerText(std::string_view text) {
  std::string cleaned = StripGCodeText(text);
  // An M6 on a line without an upper-case "T" is sent unchanged.
  if (IsToolLine(cleaned)) return WithoutToolChangeWord(cleaned);
  return cleaned;
}

size_t ControllerLineLength(std::string_view sent) {
  size_t length = 0;
  for (const char c : sent)
    if (!DroppedByController(static_cast<unsigned char>(c))) ++length;
  return length;
}
