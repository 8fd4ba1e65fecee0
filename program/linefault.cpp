/*
 * Finds what keeps a line's raw text from the controller and gathers such lines over a program.
 * FindLineFault tests for controller bytes first, then length. Most lines are no longer than the
 * limit in raw bytes, which ends the check before any cleaning. TUnsendableLines::Add files each
 * fault by kind, counting every one but naming only the first Named. Messages turns each group
 * that holds a line into one upper-case message.
 */
#include "linefault.h"

#include "grblprotocol.h"

namespace {

// How many lines each message names; any further ones show as ", ...".
constexpr int Named = 5;

}  // namespace

TLineFault FindLineFault(std::string_view text) {
  TLineFault fault;
  const size_t at = FindControllerByte(text);
  if (at != std::string_view::npos) {
    fault.Kind = TLineFault::ControllerByte;
    fault.Byte = static_cast<unsigned char>(text[at]);
    // One-based: a byte at index 0 is column 1.
    fault.Column = at + 1;
    return fault;
  }
  // The text sent for a line is never longer than the line.
  if (text.size() <= ControllerLineLimit) return fault;
  const std::string sent = ControllerText(text);
  const size_t length = ControllerLineLength(sent);
  // Counted after the controller's own dropping, so tabs and "/" do not count against the limit.
  if (length > ControllerLineLimit) {
    fault.Length = length;
    fault.Limit = ControllerLineLimit;
  } else if (sent.size() >= size_t(Grbl::CommandBudget)) {
    // Short for the controller, but the link never takes so many bytes.
    fault.Length = sent.size();
    // The sent size must stay below the budget, so the most it allows is one less.
    fault.Limit = size_t(Grbl::CommandBudget - 1);
  } else {
    return fault;
  }
  fault.Kind = TLineFault::TooLong;
  return fault;
}

void TUnsendableLines::Add(const TGCodeLine& line) {
  const TLineFault fault = FindLineFault(line.Text);
  switch (fault.Kind) {
    case TLineFault::None:
    case TLineFault::MissingFeature:  // depends on the controller; named when it is known
      return;
    case TLineFault::ControllerByte:
      // The count keeps rising past Named, so the message gives the full number even though only
      // five lines are listed.
      if (++WithBytes.Count <= Named)
        WithBytes.Named << QStringLiteral("LINE %1 (BYTE %2 AT COLUMN %3)")
                               .arg(line.NumberText(), ByteText(fault.Byte))
                               .arg(fault.Column);
      return;
    case TLineFault::TooLong:
      if (++TooLong.Count <= Named)
        TooLong.Named
            << QStringLiteral("LINE %1 (%2 CHARACTERS)").arg(line.NumberText()).arg(fault.Length);
      return;
  }
}

QStringList TUnsendableLines::Messages() const {
  QStringList messages;
  const auto report = [&](const TFound& found, const char* one, const char* many,
                          const QString& what) {
    if (found.Count == 0) return;
    // For seven lines with bytes, five are named, then ", ...", and the plural wording is chosen.
    const QString list = found.Named.join(QStringLiteral(", ")) +
                         (found.Count > Named ? QStringLiteral(", ...") : QString());
    messages << QStringLiteral("GSENDER: %1 %2 %3; A RUN STOPS THERE: %4")
                    .arg(QString::number(found.Count),
                         QString::fromLatin1(found.Count == 1 ? one : many), what, list);
  };
  report(WithBytes, "LINE HOLDS", "LINES HOLD",
         QStringLiteral("CHARACTERS THE CONTROLLER WOULD TAKE AS COMMANDS OF ITS OWN"));
  report(TooLong, "LINE IS", "LINES ARE",
         QStringLiteral("LONGER THAN THE CONTROLLER TAKES (AT MOST %1 CHARACTERS WITHOUT SPACES "
                        "AND COMMENTS)")
             .arg(ControllerLineLimit));
  return messages;
}
