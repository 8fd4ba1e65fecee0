#include "gcodeline.h"

TGCodeLine::TGCodeLine(const TGCodeLine& other)
    : Text(other.Text), Number(other.Number), ResponseKind(other.ResponseKind) {
  if (other.OtherResponse) OtherResponse = std::make_unique<QString>(*other.OtherResponse);
}

TGCodeLine& TGCodeLine::operator=(const TGCodeLine& other) {
  if (this != &other) *this = TGCodeLine(other);
  return *this;
}

void TGCodeLine::SetText(const QString& text) {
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

std::string StripGCodeText(std::string_view text) {
  const size_t cut = text.find_first_of("(;");
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text)
    if (c != ' ') cleaned.push_back(c);
  return cleaned;
}

size_t FindControllerByte(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '(' || c == ';') break;
    if (c >= 0x80 || c == '?' || c == '!' || c == '~' || c == 0x18 || c == 0) return i;
  }
  return std::string_view::npos;
}
