/*
 * Converts walk steps to and from the operator's wording and classifies them. The FixedSteps table
 * serves both ToText and Parse for the kinds without an argument. The other kinds are written and
 * read in the same shape, so steps as the generator makes them go out through StepsText and come
 * back through ParseSteps equal. That text is the form a replay is written in.
 */
#include "walkstep.h"

namespace {

struct TFixedStep {
  TStepKind Kind;
  const char* Text;
};

// Steps with no argument.
const TFixedStep FixedSteps[] = {
    {TStepKind::Run, "Run"},
    {TStepKind::Hold, "Hold"},
    {TStepKind::Continue, "Continue"},
    {TStepKind::Stop, "Stop"},
    {TStepKind::SoftReset, "Soft Reset"},
    {TStepKind::KillAlarm, "Kill Alarm"},
    {TStepKind::Home, "Home"},
    {TStepKind::DoorOpen, "Door open"},
    {TStepKind::DoorClose, "Door close"},
    {TStepKind::Limit, "Limit"},
    {TStepKind::LoseOk, "Lose ok"},
    {TStepKind::ErrorNext, "Error next"},
    {TStepKind::CountWrong, "Count wrong"},
    {TStepKind::PortLoss, "Port loss"},
    {TStepKind::PortBack, "Port back"},
    {TStepKind::ControllerReset, "Controller reset"},
};

// Shortest decimal up to three places: 0.100 becomes "0.1"; 1.000 becomes "1." and then "1".
QString JogStepText(double mm) {
  QString text = QString::number(mm, 'f', 3);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

}  // namespace

QString TWalkStep::ToText() const {
  for (const TFixedStep& fixed : FixedSteps)
    if (fixed.Kind == Kind) return QString::fromLatin1(fixed.Text);
  switch (Kind) {
    case TStepKind::RunFrom:
      return QStringLiteral("Run from %1").arg(Number);
    case TStepKind::Play:
      return QStringLiteral("Play %1").arg(Number);
    case TStepKind::Jog:
      // Text holds axis then step: "X-0.100" with Number 400 gives "Jog X- 0.1 400".
      return QStringLiteral("Jog %1 %2 %3")
          .arg(Text.left(2), JogStepText(Text.mid(2).toDouble()))
          .arg(Number);
    case TStepKind::Select:
      return QStringLiteral("Select %1").arg(Text);
    case TStepKind::Load:
      return QStringLiteral("Load %1").arg(Text);
    case TStepKind::Type:
      return QStringLiteral("Type %1").arg(Text);
    case TStepKind::Stray:
      return QStringLiteral("Stray %1").arg(Text);
    case TStepKind::Advance:
      return QStringLiteral("Advance %1").arg(Number);
    default:
      return QString();
  }
}

std::optional<TWalkStep> TWalkStep::Parse(const QString& text) {
  // Spaces around the step are ignored; the fixed words and the prefixes must match case exactly.
  const QString step = text.trimmed();
  for (const TFixedStep& fixed : FixedSteps)
    if (step == QLatin1String(fixed.Text)) return TWalkStep{fixed.Kind, 0, QString()};
  // Gives the trimmed rest after the prefix, or nothing when the step does not start with it.
  auto rest = [&](const char* prefix) -> std::optional<QString> {
    const QLatin1String start(prefix);
    if (!step.startsWith(start)) return std::nullopt;
    return step.mid(start.size()).trimmed();
  };
  auto number = [](const QString& digits) -> std::optional<int> {
    bool ok = false;
    const int value = digits.toInt(&ok);
    // A negative or unreadable number yields nothing.
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
  };
  // Only the first matching prefix is tried, so "Run from x" fails outright instead of trying the
  // other forms. Exact words such as "Run" were matched above, so they never reach this chain.
  if (auto arg = rest("Run from ")) {
    if (auto line = number(*arg)) return TWalkStep{TStepKind::RunFrom, *line, QString()};
  } else if (auto arg = rest("Play ")) {
    if (auto line = number(*arg)) return TWalkStep{TStepKind::Play, *line, QString()};
  } else if (auto arg = rest("Advance ")) {
    if (auto ms = number(*arg)) return TWalkStep{TStepKind::Advance, *ms, QString()};
  } else if (auto arg = rest("Jog ")) {
    const QStringList parts = arg->split(u' ', Qt::SkipEmptyParts);
    bool ok = false;
    const double mm = parts.value(1).toDouble(&ok);
    const auto held = number(parts.value(2));
    const QString axis = parts.value(0);
    // Needs exactly an axis, a positive step and a hold. "Jog Z+ 0.01 600" gives Text "Z+0.010"
    // and Number 600, the form ToText writes back as "Jog Z+ 0.01 600".
    if (parts.size() == 3 && ok && mm > 0 && held && axis.size() == 2 &&
        QStringLiteral("XZ").contains(axis[0]) && QStringLiteral("+-").contains(axis[1]))
      return TWalkStep{TStepKind::Jog, *held, axis + QString::number(mm, 'f', 3)};
  } else if (auto arg = rest("Select ")) {
    if (!arg->isEmpty()) return TWalkStep{TStepKind::Select, 0, *arg};
  } else if (auto arg = rest("Load ")) {
    if (!arg->isEmpty()) return TWalkStep{TStepKind::Load, 0, *arg};
  } else if (auto arg = rest("Type ")) {
    if (!arg->isEmpty()) return TWalkStep{TStepKind::Type, 0, *arg};
  } else if (auto arg = rest("Stray ")) {
    if (!arg->isEmpty()) return TWalkStep{TStepKind::Stray, 0, *arg};
  }
  return std::nullopt;
}

bool TWalkStep::IsOperator() const {
  switch (Kind) {
    case TStepKind::DoorOpen:
    case TStepKind::DoorClose:
    case TStepKind::Limit:
    case TStepKind::LoseOk:
    case TStepKind::ErrorNext:
    case TStepKind::Stray:
    case TStepKind::CountWrong:
    case TStepKind::PortLoss:
    case TStepKind::PortBack:
    case TStepKind::ControllerReset:
    // Advance is the passing of time, so it is counted with the controller events, not as a touch.
    case TStepKind::Advance:
      return false;
    default:
      return true;
  }
}

bool TWalkStep::MayMove() const {
  switch (Kind) {
    case TStepKind::Run:
    case TStepKind::RunFrom:
    case TStepKind::Play:
    case TStepKind::Continue:
    case TStepKind::Home:
    case TStepKind::Jog:
    case TStepKind::Type:
      return true;
    default:
      return false;
  }
}

QString StepsText(const TWalkSteps& steps) {
  QStringList texts;
  for (const TWalkStep& step : steps) texts << step.ToText();
  return texts.join(QStringLiteral("; "));
}

TWalkSteps ParseSteps(const QString& text, QString* error) {
  TWalkSteps steps;
  // Empty parts between semicolons are dropped here; parts of only spaces are skipped below.
  for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
    if (part.trimmed().isEmpty()) continue;
    const auto step = TWalkStep::Parse(part);
    if (!step) {
      // Only the first unreadable step is named, and only into an error that is still empty. That
      // step is dropped and the readable steps are still returned.
      if (error && error->isEmpty()) *error = QStringLiteral("unreadable step \"%1\"").arg(part);
      continue;
    }
    steps.push_back(*step);
  }
  return steps;
}
