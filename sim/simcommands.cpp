// "$" commands and the status report.

#include <algorithm>
#include <cstring>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
// ListStartupLines prints this many lines, and StoreStartupLine accepts only indexes below it.
constexpr int kStartupLines = 2;
// Counts only the text after "=", so up to 74 characters can be stored.
constexpr int kStartupLineSize = 79 - 5;  // what the EEPROM holds of a line
}  // namespace

// <State|MPos:..|Bf:..|FS:..|Pn:..|WCO:..|Ov:..|A:..>, from the parts that
// own each field.
void TImpl::ReportStatus() {
  TStatusFacts facts;
  facts.State = m_realtime.StateText();
  facts.Busy = m_realtime.Busy();
  facts.MachinePos = m_motion.Position();
  facts.WorkOffset = m_reader.WorkOffset();
  // Free planner blocks are capacity minus queued blocks; for example, a capacity of 15 with 4
  // queued reports 11.
  facts.PlannerFree = m_motion.Capacity() - m_motion.Blocks();
  facts.ReceiveFree = TSimReceiver::kSize - m_receiver.Used();
  // The injected miscount affects just one report that shows the buffer field, then it is cleared,
  // so the following reports are accurate again.
  if (m_faults.ReceiveMiscount > 0 && m_settings.ReportBuffer()) {
    Log(QStringLiteral("fault: the report gives %1 receive bytes fewer free")
            .arg(m_faults.ReceiveMiscount));
    // Clamped so the field never goes negative; for example, 3 free with a miscount of 5 reports
    // 0.
    facts.ReceiveFree = std::max(0, facts.ReceiveFree - m_faults.ReceiveMiscount);
    m_faults.ReceiveMiscount = 0;
  }
  facts.Feed = m_motion.Speed();
  facts.SpindleRpm = m_accessories.Rpm();
  facts.Pins = m_realtime.Pins().toLatin1();
  facts.FeedOverride = m_realtime.FeedOverride();
  facts.RapidOverride = m_realtime.RapidOverride();
  facts.SpindleOverride = m_realtime.SpindleOverride();
  switch (m_accessories.Spindle()) {
    case TSpindleMode::Cw:
      facts.Spindle = 'S';
      break;
    case TSpindleMode::Ccw:
      facts.Spindle = 'C';
      break;
    // Off leaves facts.Spindle at its default.
    case TSpindleMode::Off:
      break;
  }
  facts.Flood = m_accessories.Flood();
  facts.Mist = m_accessories.Mist();
  m_reports.Status(facts, m_output.Text());
}

TStatus TImpl::StoreSetting(int number, double value) {
  const TStatus status = m_settings.Store(number, value);
  // A rejected value leaves the reports and the spindle speed untouched.
  if (status != TStatus::Ok) return status;
  if (number == 13) m_reports.WorkOffsetChanged();  // the units of WCO change
  // The spindle speed is recomputed after a change to $30 or $31.
  if (number == 30 || number == 31) m_accessories.UpdateRpm();
  return status;
}

// The "$" commands, checked in the firmware's order: those allowed in any
// state first, then those that need Idle (or Alarm).
void TImpl::SystemCommand() {
  const char* line = m_line.Text;
  const int length = m_line.Length;
  // When the line is too short, c1 and c2 are 0, so a bare "$" falls through to the help text.
  const char c1 = length > 1 ? line[1] : 0;
  const char c2 = length > 2 ? line[2] : 0;
  const TMachineState state = m_realtime.State();
  switch (c1) {
    case 0:
      m_output.Line("[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]");
      return Answer(TStatus::Ok);
    case 'J':
      if (state != TMachineState::Idle && state != TMachineState::Jog)
        return Answer(TStatus::IdleError);
      // The whole line, "$J=" included, goes to RunGcode unchanged.
      if (c2 != '=') return Answer(TStatus::InvalidStatement);
      return RunGcode();
    case '$':
    case 'G':
    case 'C':
    case 'X':
      // These commands must be exactly two characters long; "$$x" is rejected before the state is
      // checked.
      if (c2 != 0) return Answer(TStatus::InvalidStatement);
      switch (c1) {
        case '$':
          if (state == TMachineState::Run || state == TMachineState::Hold)
            return Answer(TStatus::IdleError);
          m_settings.AppendListing(m_output.Text());
          break;
        case 'G':
          m_reports.GcodeModes(m_reader.State(), m_output.Text());
          break;
        case 'C':
          // Answering ok before SoftReset puts the ok ahead of the greeting, and Abort then finds
          // no active line to answer again.
          if (state == TMachineState::Check) {
            m_output.Message("Disabled");
            Answer(TStatus::Ok);
            return SoftReset();
          }
          if (state != TMachineState::Idle) return Answer(TStatus::IdleError);
          m_realtime.SetState(TMachineState::Check);
          m_output.Message("Enabled");
          break;
        case 'X':
          // Outside Alarm, "$X" changes nothing and still answers ok.
          if (state == TMachineState::Alarm) {
            if (m_realtime.DoorAjar()) return Answer(TStatus::CheckDoor);
            m_output.Message("Caution: Unlocked");
            m_realtime.SetState(TMachineState::Idle);
          }
          break;
      }
      return Answer(TStatus::Ok);
    default:
      break;
  }
  // Every command below this point needs Idle or Alarm.
  if (state != TMachineState::Idle && state != TMachineState::Alarm)
    return Answer(TStatus::IdleError);
  switch (c1) {
    case '#':
      if (c2 != 0) return Answer(TStatus::InvalidStatement);
      m_reports.Parameters(m_reader.Params(), m_reader.State(), m_probe, m_output.Text());
      return Answer(TStatus::Ok);
    case 'H':
      // The checks run in this order, so "$Hx" with homing disabled reports SettingDisabled, not
      // InvalidStatement.
      if (!m_settings.HomingEnabled()) return Answer(TStatus::SettingDisabled);
      if (m_realtime.DoorAjar()) return Answer(TStatus::CheckDoor);
      if (c2 != 0) return Answer(TStatus::InvalidStatement);
      return StartHoming();
    case 'S':
      if (length != 4 || std::strncmp(line, "$SLP", 4) != 0)
        return Answer(TStatus::InvalidStatement);
      m_accessories.AllOff();
      // The ok goes out before the Sleeping message.
      Answer(TStatus::Ok);
      m_output.Message("Sleeping");
      return m_realtime.SetState(TMachineState::Sleep);
    case 'I':
      if (c2 == 0) return ReportBuild();
      if (c2 != '=') return Answer(TStatus::InvalidStatement);
      // Everything after "$I=" becomes the build info that "$I" reports; an empty text clears it.
      m_buildInfo = QByteArray(line + 3, length - 3);
      return Answer(TStatus::Ok);
    case 'R':
      // The line must be exactly "$RST=" plus one character, and RestoreDefaults rejects any
      // character other than $, # or *.
      if (length != 6 || std::strncmp(line, "$RST=", 5) != 0)
        return Answer(TStatus::InvalidStatement);
      return RestoreDefaults(line[5]);
    case 'N':
      if (c2 == 0) return ListStartupLines();
      // Listing is allowed in Alarm, but storing a line needs Idle.
      if (state != TMachineState::Idle) return Answer(TStatus::IdleError);
      return StoreStartupLine();
    default:
      // Anything else is parsed as "$number=value".
      return StoreSettingLine();
  }
}

// "$I": [VER:version:build info] and [OPT:options,planner blocks,receive buffer].
void TImpl::ReportBuild() {
  QByteArray& out = m_output.Text();
  out += "[VER:";
  out += m_build.Version;
  out += ':';
  out += m_buildInfo;
  // V is always listed, and M only when the build has mist; with mist, 15 blocks and a 128-byte
  // buffer, this gives "[OPT:VM,15,128]".
  out += "]\r\n[OPT:V";
  if (m_build.Mist) out += 'M';
  out += ',';
  out += QByteArray::number(m_motion.Capacity());
  out += ',';
  out += QByteArray::number(TSimReceiver::kSize);
  out += "]\r\n";
  Answer(TStatus::Ok);
}

// "$RST=$" settings, "$RST=#" parameters, "$RST=*" everything; a reset follows.
void TImpl::RestoreDefaults(char what) {
  switch (what) {
    case '$':
      m_settings.RestoreDefaults();
      break;
    case '#':
      m_reader.ClearParams();
      break;
    case '*':
      m_settings.RestoreDefaults();
      m_reader.ClearParams();
      m_buildInfo.clear();
      m_startupLines = {};
      break;
    // An unknown selector answers an error and does not reset.
    default:
      return Answer(TStatus::InvalidStatement);
  }
  // Answering before SoftReset means the reset does not answer the line a second time.
  m_output.Message("Restoring defaults");
  Answer(TStatus::Ok);
  SoftReset();
}

void TImpl::ListStartupLines() {
  QByteArray& out = m_output.Text();
  for (int i = 0; i < kStartupLines; ++i) {
    // Empty lines are still listed, as "$N0=".
    out += "$N";
    out += QByteArray::number(i);
    out += '=';
    out += m_startupLines[size_t(i)];
    out += "\r\n";
  }
  Answer(TStatus::Ok);
}

// "$Nx=line"
void TImpl::StoreStartupLine() {
  const char* line = m_line.Text;
  const int length = m_line.Length;
  // Parsing starts after "$N"; ReadGrblFloat advances pos past the number.
  int pos = 2;
  double index = 0;
  if (!ReadGrblFloat(line, length, pos, index)) return Answer(TStatus::BadNumberFormat);
  if (pos >= length || line[pos] != '=') return Answer(TStatus::InvalidStatement);
  ++pos;
  // Length is checked before the index, so an over-long line with a bad index reports
  // LineLengthExceeded.
  if (length - pos > kStartupLineSize) return Answer(TStatus::LineLengthExceeded);
  if (int(index) < 0 || int(index) >= kStartupLines) return Answer(TStatus::InvalidStatement);
  m_startupLines[size_t(index)] = QByteArray(line + pos, length - pos);
  Answer(TStatus::Ok);
}

// "$N=V"
void TImpl::StoreSettingLine() {
  const char* line = m_line.Text;
  const int length = m_line.Length;
  int pos = 1;
  double number = 0, value = 0;
  if (!ReadGrblFloat(line, length, pos, number)) return Answer(TStatus::BadNumberFormat);
  if (pos >= length || line[pos] != '=') return Answer(TStatus::InvalidStatement);
  ++pos;
  if (!ReadGrblFloat(line, length, pos, value)) return Answer(TStatus::BadNumberFormat);
  // The value must end the line, so "$10=1x" is rejected; "$110=500" reads 110 and 500 and then
  // stores them.
  if (pos != length || number > 255) return Answer(TStatus::InvalidStatement);
  Answer(StoreSetting(int(number), value));
}
