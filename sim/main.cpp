// velmora-sim: the controller simulator on a pseudo-terminal.

#include <sys/socket.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "simpty.h"

namespace {

// The two ends of a socket pair: OnSignal writes into [1], and a QSocketNotifier on [0] wakes the
// event loop; both stay -1 if socketpair fails.
int g_signalPipe[2] = {-1, -1};

// Only writes one byte, because write is async-signal-safe while calling into Qt from a handler is
// not; its result is dropped since the handler has nothing to do on failure.
void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Splits "N:CODE" into a line number and a code, e.g. "12:20" gives 12 and 20; "12", "1:2:3" and
// "0:20" are refused, while the code may be any integer. Both outputs are written even when the
// text is refused.
bool ParsePair(const QString& text, qint64& first, int& second) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2) return false;
  bool ok1 = false, ok2 = false;
  first = parts[0].toLongLong(&ok1);
  second = parts[1].toInt(&ok2);
  return ok1 && ok2 && first > 0;
}

// One command per line on standard input, for scripts that drive the simulator.
void RunControlLine(TSimPty& sim, const QString& line) {
  // simplified() collapses runs of whitespace and drops a trailing "\r", so "error  5   20" splits
  // into exactly three words.
  const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return;
  TGrblSim& model = sim.Model();
  // Command names match in any case; pin letters are uppercased on their own below.
  const QString command = words[0].toLower();
  QTextStream out(stdout);
  if (command == QLatin1String("pins")) {
    // "pins" with no letters clears every input, since an empty string triggers none.
    model.SetPins(words.size() > 1 ? words[1].toUpper() : QString());
  } else if (command == QLatin1String("error") && words.size() == 3) {
    // Unlike the command-line options, these numbers are not checked: a word that is not a number
    // reads as 0, which switches the fault off.
    model.Faults().ErrorLine = words[1].toLongLong();
    model.Faults().ErrorCode = words[2].toInt();
  } else if (command == QLatin1String("alarm") && words.size() == 3) {
    model.Faults().AlarmLine = words[1].toLongLong();
    model.Faults().AlarmCode = words[2].toInt();
  } else if (command == QLatin1String("drop") && words.size() == 2) {
    model.Faults().DropLine = words[1].toLongLong();
  } else if (command == QLatin1String("lose-ok") && words.size() == 2) {
    model.Faults().LoseOkLine = words[1].toLongLong();
  } else if (command == QLatin1String("slow") && words.size() == 2) {
    model.Faults().SlowAnswerMs = words[1].toDouble();
  } else if (command == QLatin1String("stats")) {
    out << "lines=" << model.LineCount() << " answers=" << model.AnswersSent()
        << " overflow=" << model.OverflowCount() << " max-in-flight=" << model.MaxBytesInFlight()
        << " state=" << model.StateText() << Qt::endl;
  } else {
    std::fprintf(stderr,
                 "velmora-sim: unknown control command '%s' (pins L, error N C, alarm N C, "
                 "drop N, lose-ok N, slow MS, stats)\n",
                 qPrintable(line));
  }
}

}  // namespace

// The order is needed: the simulator is made, settings and faults are stored, Start opens the
// pseudo-terminal, and only then is the slave path printed as the first line of standard output.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("velmora-sim"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "GRBL 1.1h controller simulator on a pseudo-terminal, by default as the stock build. Prints "
      "the slave's path as the first "
      "line and runs until it is killed.\n"
      "Standard input takes control lines: 'pins XD', 'error N CODE', 'alarm N CODE', "
      "'drop N', 'lose-ok N', 'slow MS', 'stats'."));
  parser.addHelpOption();
  const QCommandLineOption link(QStringLiteral("link"),
                                QStringLiteral("Make a symbolic link to the slave at <path>."),
                                QStringLiteral("path"));
  const QCommandLineOption timeFactor(
      QStringLiteral("time-factor"),
      QStringLiteral("Simulated time per real time for motion, dwell and homing (default 1)."),
      QStringLiteral("factor"), QStringLiteral("1"));
  const QCommandLineOption baud(
      QStringLiteral("baud"),
      QStringLiteral("Pace both directions like a serial line of <baud> (115200 carries 11520 "
                     "bytes/s; a burst of answers arrives in one piece once through); 0 answers "
                     "as fast as possible (default)."),
      QStringLiteral("baud"), QStringLiteral("0"));
  const QCommandLineOption lineWork(
      QStringLiteral("line-work"),
      QStringLiteral("Real time the firmware spends on every line, in ms (default 0)."),
      QStringLiteral("ms"), QStringLiteral("0"));
  const QCommandLineOption homing(
      QStringLiteral("homing"),
      QStringLiteral("Homing enabled ($22=1): starts in Alarm until $H or $X."));
  const QCommandLineOption set(
      QStringLiteral("set"),
      QStringLiteral("Store a setting at start, e.g. --set 10=3 (repeatable)."),
      QStringLiteral("N=V"));
  const QCommandLineOption pins(QStringLiteral("pins"),
                                QStringLiteral("Inputs triggered at start, any of XYZPDHRS "
                                               "(limits, probe, door, hold, reset, cycle start)."),
                                QStringLiteral("letters"));
  const QCommandLineOption name(QStringLiteral("name"),
                                QStringLiteral("Machine name reported by $I."),
                                QStringLiteral("name"));
  const QCommandLineOption errorLine(
      QStringLiteral("error-on-line"),
      QStringLiteral("Answer line N with error:CODE instead of running it."),
      QStringLiteral("N:CODE"));
  const QCommandLineOption alarmLine(QStringLiteral("alarm-after-line"),
                                     QStringLiteral("Raise ALARM:CODE after answering line N."),
                                     QStringLiteral("N:CODE"));
  const QCommandLineOption dropLine(
      QStringLiteral("drop-after-line"),
      QStringLiteral("Close the pseudo-terminal after answering line N."), QStringLiteral("N"));
  const QCommandLineOption loseOk(QStringLiteral("lose-ok-on-line"),
                                  QStringLiteral("Run line N but lose its \"ok\" on the way back."),
                                  QStringLiteral("N"));
  const QCommandLineOption slow(QStringLiteral("slow-answers"),
                                QStringLiteral("Every line keeps the firmware busy <ms> longer."),
                                QStringLiteral("ms"));
  const QCommandLineOption mist(
      QStringLiteral("mist"),
      QStringLiteral("A build with mist coolant: M7 taken, option letter M (stock: M7 answers "
                     "error:20)."));
  const QCommandLineOption acceptM6(
      QStringLiteral("accept-m6"),
      QStringLiteral("A fork that takes M6 and ignores it (stock: M6 answers error:20)."));
  const QCommandLineOption plannerBlocks(
      QStringLiteral("planner-blocks"),
      QStringLiteral("A build with <n> usable planner blocks, the look-ahead (stock: 15)."),
      QStringLiteral("n"), QStringLiteral("15"));
  const QCommandLineOption noReset(
      QStringLiteral("no-reset-on-open"),
      QStringLiteral("A board without the reset on DTR: no greeting when the port opens."));
  const QCommandLineOption quiet(QStringLiteral("quiet"),
                                 QStringLiteral("Do not log client opens and closes."));
  parser.addOptions({link, timeFactor, baud, lineWork, homing, set, pins, name, errorLine,
                     alarmLine, dropLine, loseOk, slow, mist, acceptM6, plannerBlocks, noReset,
                     quiet});
  parser.process(app);

  // Every bad option prints one line and ends the process with status 2, before the
  // pseudo-terminal exists.
  auto fail = [](const QString& text) {
    std::fprintf(stderr, "velmora-sim: %s\n", qPrintable(text));
    return 2;
  };

  TSimOptions options;
  bool ok = true;
  // The one flag ok is reused by every conversion, so each check must follow its own conversion
  // directly.
  options.TimeFactor = parser.value(timeFactor).toDouble(&ok);
  if (!ok || options.TimeFactor <= 0)
    return fail(QStringLiteral("--time-factor needs a positive number"));
  options.Baud = parser.value(baud).toInt(&ok);
  if (!ok || options.Baud < 0) return fail(QStringLiteral("--baud needs a baud rate or 0"));
  options.LineWorkMs = parser.value(lineWork).toDouble(&ok);
  if (!ok || options.LineWorkMs < 0) return fail(QStringLiteral("--line-work needs milliseconds"));
  options.LinkPath = parser.value(link);
  options.Build.Mist = parser.isSet(mist);
  options.Build.AcceptM6 = parser.isSet(acceptM6);
  options.Build.PlannerBlocks = parser.value(plannerBlocks).toInt(&ok);
  if (!ok || options.Build.PlannerBlocks < 1 || options.Build.PlannerBlocks > 255)
    return fail(QStringLiteral("--planner-blocks needs a number from 1 to 255"));
  // Without --no-reset-on-open the board resets and greets whenever a client opens the port.
  options.ResetOnOpen = !parser.isSet(noReset);

  TSimPty sim(options);
  TGrblSim& model = sim.Model();
  // Stored as "$22=1" would be; a later --set 22=0 still overrides it.
  if (parser.isSet(homing)) model.SetSetting(22, 1);
  for (const QString& entry : parser.values(set)) {
    const QStringList parts = entry.split(QLatin1Char('='));
    bool okNumber = false, okValue = false;
    // QStringList::value gives an empty string for a missing part, so "10" without "=" fails the
    // number check rather than reading past the list; the size check refuses "10=3=4".
    const int number = parts.value(0).toInt(&okNumber);
    const double value = parts.value(1).toDouble(&okValue);
    // A setting the firmware would refuse, e.g. an unknown number, ends the start as well.
    if (parts.size() != 2 || !okNumber || !okValue || !model.SetSetting(number, value))
      return fail(QStringLiteral("--set %1: not a setting the firmware takes").arg(entry));
  }
  if (parser.isSet(name))
    model.SetBuildInfo(parser.value(name).toUpper().remove(QLatin1Char(' ')).toLatin1());
  TSimFaults& faults = model.Faults();
  // ParsePair writes straight into the fault fields, so a refused value never reaches a running
  // simulator because main returns first.
  if (parser.isSet(errorLine) &&
      !ParsePair(parser.value(errorLine), faults.ErrorLine, faults.ErrorCode))
    return fail(QStringLiteral("--error-on-line needs N:CODE"));
  if (parser.isSet(alarmLine) &&
      !ParsePair(parser.value(alarmLine), faults.AlarmLine, faults.AlarmCode))
    return fail(QStringLiteral("--alarm-after-line needs N:CODE"));
  if (parser.isSet(dropLine)) {
    faults.DropLine = parser.value(dropLine).toLongLong(&ok);
    if (!ok || faults.DropLine <= 0)
      return fail(QStringLiteral("--drop-after-line needs a line number"));
  }
  if (parser.isSet(loseOk)) {
    faults.LoseOkLine = parser.value(loseOk).toLongLong(&ok);
    if (!ok || faults.LoseOkLine <= 0)
      return fail(QStringLiteral("--lose-ok-on-line needs a line number"));
  }
  if (parser.isSet(slow)) {
    faults.SlowAnswerMs = parser.value(slow).toDouble(&ok);
    if (!ok || faults.SlowAnswerMs < 0)
      return fail(QStringLiteral("--slow-answers needs milliseconds"));
  }
  // The simulator runs until it is killed, and LinesReceived would otherwise grow with every line.
  model.SetRecordLines(false);

  QString error;
  if (!sim.Start(&error)) return fail(error);
  // Applied after Start; a newly triggered input acts like its pin, so R, for example, resets at
  // once.
  if (parser.isSet(pins)) model.SetPins(parser.value(pins).toUpper());
  std::printf("%s\n", qPrintable(sim.SlavePath()));
  // Standard output to a pipe is fully buffered; without the flush a script waiting for the path
  // would not see it.
  std::fflush(stdout);

  const bool logClients = !parser.isSet(quiet);
  // The reset flag is captured by value, so the message matches how the simulator was built.
  sim.OnClientOpened = [logClients, reset = options.ResetOnOpen] {
    if (logClients)
      std::fprintf(stderr, "velmora-sim: client opened the port%s\n",
                   reset ? "; reset and greeting" : "");
  };
  sim.OnClientClosed = [logClients] {
    if (logClients) std::fprintf(stderr, "velmora-sim: client closed the port\n");
  };
  sim.OnPortDropped = [] {
    std::fprintf(stderr, "velmora-sim: port dropped (pseudo-terminal closed)\n");
  };

  // SIGTERM and SIGINT end the event loop, so that the link is removed.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
    // The notifier is owned by app; quitting lets app.exec return and main unwind normally.
    // Without the socket pair no handler is installed and the signals keep their default action.
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // SIGHUP, as when the controlling terminal closes, ends the loop the same way.
    std::signal(SIGHUP, OnSignal);
  }

  auto* control = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
  // Holds the bytes after the last newline until the rest of their line arrives; captured by
  // reference, which holds because it outlives app.exec.
  QByteArray pending;
  QObject::connect(control, &QSocketNotifier::activated, &app, [&sim, &pending, control] {
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // 0 is end of input and below 0 an error; disabling the notifier stops it firing again and
    // again on a dead standard input, while the simulator keeps serving the port.
    if (n <= 0) {
      control->setEnabled(false);  // no control channel
      return;
    }
    pending.append(buffer, n);
    // Each complete line runs and is removed with its newline: "stats\npins X" runs stats and
    // keeps "pins X" waiting for its newline.
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      RunControlLine(sim, QString::fromUtf8(pending.left(end)));
      pending.remove(0, end + 1);
    }
  });

  return app.exec();
}
