/*
 * Stores one program line with its answer, and cleans G-code text the way the controller reads it.
 * A response is kept as a kind, plus a heap string only for answers other than "ok", so lines with
 * no answer or an ok answer stay small. The free functions share ForEachOutsideComments:
 * StripGCodeText removes comments, spaces and a lone "%", FindControllerByte finds bytes the
 * controller would act on, and ControllerText also drops the M6 word from tool lines.
 */
#include "gcodeline.h"

#include <cctype>

// Copies the other line's response string, so each line owns its own.
TGCodeLine::TGCodeLine(const TGCodeLine& other)
    : Text(other.Text), Number(other.Number), ResponseKind(other.ResponseKind) {
  if (other.OtherResponse) OtherResponse = std::make_unique<QString>(*other.OtherResponse);
}

TGCodeLine& TGCodeLine::operator=(const TGCodeLine& other) {
  if (this != &other) *this = TGCodeLine(other);
  return *this;
}

void TGCodeLine::SetText(const QString& text) {
  // Text holds one byte per character, taken from the Latin-1 form of the text.
  const QByteArray bytes = text.toLatin1();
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
  // Only the Other kind reaches here; SetResponse and the copy constructor set OtherResponse
  // whenever the kind is Other.
  return *OtherResponse;
}

void TGCodeLine::SetResponse(const QString& response) {
  if (response.isEmpty()) {
    ClearResponse();
  } else if (response == QLatin1String("ok")) {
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

// The controller drops these characters wherever they come.
bool Ignored(unsigned char c) {
  // Covers every byte up to and including space, and '/'.
  return c <= ' ' || c == '/';
}

// Calls keep(i) for the index of every character of text outside its
// comments: "(" up to the next ")", and ";" to the end.
template <class Keep>
void ForEachOutsideComments(std::string_view text, Keep keep) {
  // A '(' inside brackets is not counted, so a bracket always ends at the first ')'; an unclosed
  // '(' hides the rest of the line.
  bool inBrackets = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inBrackets) {
      if (c == ')') inBrackets = false;
    } else if (c == '(') {
      inBrackets = true;
    } else if (c == ';') {
      return;
    } else {
      keep(i);
    }
  }
}

// A number as the controller reads it ("6", "06", "+6", "6.00") is six.
bool IsSix(std::string_view number) {
  // For example, "+006.0" loses its sign, its whole part "006" becomes "6", and its fraction "0"
  // is all zeros, so it is six. "6.5" and "60" are not six, and neither is "-6", which keeps its
  // sign.
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  const size_t point = number.find('.');
  std::string_view whole = number.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  if (whole != "6") return false;
  for (const char d : fraction)
    if (d != '0') return false;
  return true;
}

}  // namespace

std::string StripGCodeText(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  ForEachOutsideComments(text, [&](size_t i) {
    // Only the plain space is dropped here; tabs and the other ignored bytes stay.
    if (text[i] != ' ') cleaned.push_back(text[i]);
  });
  // A line holding only "%" becomes empty.
  if (cleaned == "%") cleaned.clear();
  return cleaned;
}

size_t FindControllerByte(std::string_view text) {
  size_t found = std::string_view::npos;
  ForEachOutsideComments(text, [&](size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the first index found is kept; bytes inside comments are never looked at.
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
      // A sign counts only before any digit. For example, in "M06X1" the number "06" is gathered
      // and ends at X; IsSix accepts it, so only "X1" is kept.
      if (std::isdigit(d) || d == '.' || ((d == '-' || d == '+') && number.empty()))
        number.push_back(char(d));
      else if (!Ignored(d))
        break;
      ++end;
    }
    // Any other M word is copied unchanged, including the characters scanned for its number.
    if (!IsSix(number)) kept.append(cleaned.substr(i, end - i));
    i = end;
  }
  return kept;
}

std::string ControllerText(std::string_view text) {
  std::string cleaned = StripGCodeText(text);
  // The M6 word is removed only on lines that IsToolLine accepts.
  if (IsToolLine(cleaned)) return WithoutToolChangeWord(cleaned);
  return cleaned;
}

size_t ControllerLineLength(std::string_view sent) {
  size_t length = 0;
  for (const char c : sent)
    if (!Ignored(static_cast<unsigned char>(c))) ++length;
  return length;
}
