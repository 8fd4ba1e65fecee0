#include "tooloffsetcheck.h"

#include <QRegularExpression>
#include <cmath>

#include "cnc.h"

namespace {

bool Within(const TAxisTriple& a, const TAxisTriple& b, double tolerance) {
  return std::abs(a.X - b.X) <= tolerance && std::abs(a.Y - b.Y) <= tolerance &&
         std::abs(a.Z - b.Z) <= tolerance;
}

bool Same(const TAxisTriple& a, const TAxisTriple& b) {
  return Within(a, b, TToolOffsetCheck::Tolerance);
}

}  // namespace

void TToolOffsetCheck::Sent(const QString& tag, const TCNCToolPtr& tool,
                            const TCNCToolPtr& toolBefore, const TAxisTriple& shift) {
  if (!Link) return;
  Tag = tag;
  LineTool = tool;
  LineToolBefore = toolBefore;
  OffsetBefore = Link->WorkOffset;
  // The work position moves by shift, the machine stands: the offset
  // between them moves the other way.
  MeantOffset = SubtractTriples(OffsetBefore, shift);
  // Too close to tell apart.
  Waiting = Within(OffsetBefore, MeantOffset, 2 * Tolerance) ? TWait::None : TWait::Queued;
}

void TToolOffsetCheck::LineWritten(const QString& line) {
  if (Waiting == TWait::None) return;
  // Coordinate data, offsets, tool length, a coordinate system chosen, or
  // the offsets cleared.
  static const QRegularExpression changesOffset(
      QStringLiteral("G0*(10|92|43|49|5[4-9])(?![0-9])|\\$RST"),
      QRegularExpression::CaseInsensitiveOption);
  QString words = line;
  words.remove(u' ');
  if (changesOffset.match(words).hasMatch()) Waiting = TWait::None;
}

bool TToolOffsetCheck::Pending() const {
  for (const TPendingCommand& entry : Link->PendingCommands)
    if (entry.Tag == Tag) return true;
  return false;
}

TToolOffsetCheck::TVerdict TToolOffsetCheck::FollowReport() {
  if (!Link || Waiting == TWait::None) return TVerdict::None;
  if (Waiting == TWait::Queued) {
    // Answered, refused or let go as lost: the controller has parsed the
    // line or never will; a report asked for from now on tells.
    if (Pending()) return TVerdict::None;
    Waiting = TWait::Report;
    Mark = Link->MarkReports();
    return TVerdict::None;
  }
  if (!Link->ReportAfter(Mark)) return TVerdict::None;
  // A change of offset comes with the next report; without one the
  // offset last reported stands.
  Waiting = TWait::None;
  const TAxisTriple& now = Link->WorkOffset;
  if (Same(now, MeantOffset)) return TVerdict::Taken;
  if (Same(now, OffsetBefore)) return TVerdict::Refused;
  return TVerdict::Unknown;
}
