#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "grblprotocol.h"

// One line of the loaded program.
//
// A program may hold a million lines, so a line is kept small: Text holds the
// file's 8-bit bytes unchanged (no 16-bit copy), Number is held as an integer
// and Response as "none", "ok" or a separately held other answer. The
// accessors give the texts: NumberText() is the decimal tag under which the
// line is sent, empty for a line inserted by the program view until the
// program is renumbered; Response() is the controller's answer, empty until
// one arrives.
//
// The QString accessors map bytes 1:1 to characters (Latin-1), so any byte of
// the file comes back unchanged when the line is edited and saved.
class TGCodeLine {
 public:
  TGCodeLine() = default;
  explicit TGCodeLine(std::string text, qint32 number = NoNumber)
      : Text(std::move(text)), Number(number) {}
  TGCodeLine(const TGCodeLine& other);
  TGCodeLine& operator=(const TGCodeLine& other);
  TGCodeLine(TGCodeLine&&) noexcept = default;
  TGCodeLine& operator=(TGCodeLine&&) noexcept = default;

  static constexpr qint32 NoNumber = -1;

  std::string Text;          // as read from the file or last edited, never cleaned
  qint32 Number = NoNumber;  // the line's index after load or renumbering

  QString TextString() const { return QString::fromLatin1(Text.data(), qsizetype(Text.size())); }
  void SetText(const QString& text);
  QString NumberText() const;

  QString Response() const;
  void SetResponse(const QString& response);
  void ClearResponse();
  bool HasResponse() const { return ResponseKind != TResponseKind::None; }
  bool ResponseIsOk() const { return ResponseKind == TResponseKind::Ok; }

 private:
  enum class TResponseKind : quint8 { None, Ok, Other };
  TResponseKind ResponseKind = TResponseKind::None;
  std::unique_ptr<QString> OtherResponse;  // only for answers other than "ok"
};

// The cleaning rule, as the controller reads a line: a comment in brackets
// is removed up to its ")" (what follows it stays), ";" ends the line, then
// every space (code 32) is removed; tabs and other characters stay. A line
// left holding only "%" (the first and last line of most CAM output) is
// empty. An empty result means the line is skipped.
std::string StripGCodeText(std::string_view text);
// A byte of the text that would be sent for it (outside its comments) which
// the controller acts on by itself wherever it comes: the real-time commands
// "?", "!", "~" and 0x18, every byte of 0x80 and above, and NUL. Answers its
// index in text, or npos when there is none.
size_t FindControllerByte(std::string_view text);
// A byte as the operator is told of it: "0x96".
inline QString ByteText(unsigned char byte) {
  return QStringLiteral("0x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}
// The tool-line rule, applied to a cleaned text: it holds an upper-case "T".
inline bool IsToolLine(std::string_view cleaned) {
  return cleaned.find('T') != std::string_view::npos;
}
// The cleaned text without its M6 words ("M6", "M06", "m6.0").
std::string WithoutToolChangeWord(std::string_view cleaned);
// What the controller gets for a line's text: the cleaned text; a tool line
// goes without its M6 word, since the panel carries out the change itself
// and the stock firmware refuses M6 (error:20).
std::string ControllerText(std::string_view text);
// The characters of a sent text that the controller keeps in its line
// buffer: it drops control characters, tabs and "/" as well.
size_t ControllerLineLength(std::string_view sent);
// The controller's line buffer holds 80 characters: 79 and the line's end.
// A longer line is refused (error:11).
constexpr size_t ControllerLineLimit = Grbl::LineBufferChars;
