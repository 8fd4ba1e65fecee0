#pragma once

#include <QStringList>
#include <string_view>

#include "gcodeline.h"

// What keeps a program line from reaching the controller as written.
struct TLineFault {
  enum TKind : quint8 { None, ControllerByte, TooLong, MissingFeature };
  TKind Kind = None;
  unsigned char Byte = 0;  // ControllerByte: the byte, at Column (1-based) of the text
  size_t Column = 0;
  size_t Length = 0;  // TooLong: the characters counted, of at most Limit
  size_t Limit = 0;
  QString Feature;  // MissingFeature: what the controller lacks
};

TLineFault FindLineFault(std::string_view text);

// The lines of a program the controller cannot take as written, gathered
// line by line as the program is read, and the messages that name them.
class TUnsendableLines {
 public:
  void Add(const TGCodeLine& line);
  QStringList Messages() const;

 private:
  struct TFound {
    qsizetype Count = 0;
    QStringList Named;  // the first few
  };
  TFound WithBytes, TooLong;
};
