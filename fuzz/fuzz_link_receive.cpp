// The receive path of the controller link: the controller's bytes, cut into
// pieces of any size, must give the same events, the same answers written
// back and the same machine state as the same bytes in one piece, also when
// pieces arrive while a handler holds the link in a nested event loop (a
// modal dialog); the receive buffer never holds more than its limit.
#include <memory>
#include <vector>

#include "cnc.h"
#include "fakecomport.h"
#include "fuzzsupport.h"

namespace {

using fuzz::Require;

// One link on an in-memory port, with handlers that answer as the sender
// does: each answer sends the next command, so the queue keeps moving.
class TReceiveRun {
 public:
  TReceiveRun() : Link(&Port) {
    RecordEvents(Link, Events);
    // Three described settings, values unknown until "$N=V" lines come.
    for (const char* line :
         {"0|Step pulse|microseconds||", "1|Idle delay|milliseconds||", "130|X max travel|mm||"})
      Link.Settings.emplace_back(QString::fromLatin1(line));
    const auto ok = Link.OnOk;
    Link.OnOk = [this, ok](const QString& tag, const QString& line) {
      ok(tag, line);
      QueueCommand();
      DeliverNested();
    };
    const auto error = Link.OnError;
    Link.OnError = [this, error](const QString& tag, const QString& line) {
      error(tag, line);
      QueueCommand();
    };
    const auto alarm = Link.OnAlarm;
    Link.OnAlarm = [this, alarm](const QString& tag, const QString& line) {
      alarm(tag, line);
      QueueCommand();
    };
    const auto message = Link.OnMessage;
    Link.OnMessage = [this, message](const QString& line) {
      message(line);
      DeliverNested();
    };
    const auto shown = Link.OnStateShown;
    Link.OnStateShown = [this, shown] {
      shown();
      DeliverNested();
    };
    for (int i = 0; i < 4; ++i) QueueCommand();
  }

  // Delivers the pieces in order, each as one receive event. With nested,
  // handlers take the next piece while they run, as a modal dialog would
  // let the port announce more characters.
  void Deliver(const std::vector<QByteArray>& pieces, bool nested) {
    Pieces = &pieces;
    Nested = nested;
    while (Next < pieces.size()) {
      Port.Receive(pieces[Next++]);
      Require(Link.RxBuffer.size() <= TCNC::RxBufferLimit, "the receive buffer stays bounded",
              QString::number(Link.RxBuffer.size()));
    }
    Require(Port.Incoming.isEmpty(), "every received character is taken from the port");
  }

  QString Snapshot() const {
    const auto triple = [](const TAxisTriple& t) {
      return QStringLiteral("%1,%2,%3")
          .arg(QString::number(t.X, 'g', 17), QString::number(t.Y, 'g', 17),
               QString::number(t.Z, 'g', 17));
    };
    QStringList state{
        QString::number(Link.Ready),
        QString::number(Link.SettingsPhase),
        Link.Version,
        Link.MachineName,
        Link.Options,
        Link.State,
        triple(Link.MachinePos),
        triple(Link.WorkPos),
        triple(Link.WorkOffset),
        triple(Link.Overrides),
        QString::number(Link.FeedRate, 'g', 17),
        QString::number(Link.SpindleSpeed, 'g', 17),
        QStringLiteral("%1%2%3").arg(Link.SpindleDirection).arg(Link.Flood).arg(Link.Mist),
        QStringLiteral("%1%2%3%4%5%6%7%8")
            .arg(Link.PinX)
            .arg(Link.PinY)
            .arg(Link.PinZ)
            .arg(Link.PinProbe)
            .arg(Link.PinDoor)
            .arg(Link.PinHold)
            .arg(Link.PinReset)
            .arg(Link.PinCycleStart),
        QString::fromLatin1(Link.RxBuffer.toHex())};
    for (const TPendingCommand& entry : Link.PendingCommands)
      state << entry.Command + u'@' + entry.Tag;
    for (const TCNCSetting& setting : Link.Settings) state << setting.Number + u'=' + setting.Value;
    return state.join(u'\n');
  }

  TFakeComPort Port;
  TCNC Link;
  QStringList Events;

 private:
  void QueueCommand() {
    if (Queued >= 60) return;
    Link.SendCommand(QStringLiteral("G1X%1").arg(Queued), QString::number(Queued));
    ++Queued;
  }

  void DeliverNested() {
    if (!Nested || !Pieces || Next >= Pieces->size()) return;
    const qsizetype before = Events.size();
    Port.Receive((*Pieces)[Next++]);
    Require(Events.size() == before, "no received line is handled inside a nested receive event",
            Events.mid(before).join(u'\n'));
  }

  int Queued = 0;
  bool Nested = false;
  const std::vector<QByteArray>* Pieces = nullptr;
  size_t Next = 0;
};

std::vector<QByteArray> Cut(const QByteArray& bytes, fuzz::TChooser& chooser, qsizetype longest) {
  std::vector<QByteArray> pieces;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype length = 1 + qsizetype(chooser.Below(quint32(longest)));
    pieces.push_back(bytes.mid(at, length));
    at += length;
  }
  return pieces;
}

void Compare(const TReceiveRun& whole, const TReceiveRun& cut, const char* how) {
  if (cut.Events != whole.Events) {
    qsizetype i = 0;
    while (i < whole.Events.size() && i < cut.Events.size() && whole.Events[i] == cut.Events[i])
      ++i;
    fuzz::Fail("pieces give the same events as one piece",
               QStringLiteral("%1; first difference at event %2:\n  whole: %3\n  cut:   %4")
                   .arg(QLatin1String(how))
                   .arg(i)
                   .arg(whole.Events.value(i, QStringLiteral("(none)")),
                        cut.Events.value(i, QStringLiteral("(none)"))));
  }
  Require(cut.Port.Written == whole.Port.Written, "pieces give the same bytes written", how);
  Require(cut.Snapshot() == whole.Snapshot(), "pieces give the same link state",
          QStringLiteral("%1\nwhole:\n%2\ncut:\n%3")
              .arg(QLatin1String(how), whole.Snapshot(), cut.Snapshot()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::Bytes(data, size);
  TReceiveRun whole;
  whole.Deliver({bytes}, false);
  for (const QString& event : whole.Events) {
    const qsizetype colon = event.indexOf(u':');
    const QStringView kind = QStringView(event).left(colon);
    if (kind == QLatin1String("Line") || kind == QLatin1String("Message"))
      Require(!event.contains(u'\n') && !event.contains(u'\r') && event.size() > colon + 1,
              "a framed line is not empty and holds no line break", event);
  }

  fuzz::TChooser chooser(bytes);
  if (bytes.size() <= 2048) {
    TReceiveRun single;
    single.Deliver(Cut(bytes, chooser, 1), false);
    Compare(whole, single, "one character at a time");
  }
  static const qsizetype longest[] = {3, 40, 600, 5000};
  const qsizetype pieceLimit = longest[chooser.Below(4)];
  const std::vector<QByteArray> pieces = Cut(bytes, chooser, pieceLimit);
  TReceiveRun cut;
  cut.Deliver(pieces, false);
  Compare(whole, cut, "pieces");
  TReceiveRun nested;
  nested.Deliver(pieces, true);
  Compare(whole, nested, "pieces, some during a nested event loop");
  return 0;
}
