/*
 * Keeps the panel's run records in an SQLite table, one row per run, through a Qt connection named
 * for this object. Keep queues a record, and WriteWaiting drains the queue front first through
 * WriteOne, which inserts a new row or updates the row remembered in Rows. A failed write leaves
 * the rest of the queue for the next Keep. Every write and read retries Open until it succeeds,
 * and Runs merges the stored rows with the queued records.
 */
#include "runhistory.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace {

// EndingName indexes this array by the enum's value and EndingOf maps a name back to its index, so
// a stored ending reads back as the same value only while this order matches TRunRecord::TEnding.
const char* const EndingNames[] = {"running", "finished", "stopped", "failed", "connection lost"};

QString EndingName(TRunRecord::TEnding ending) {
  return QString::fromLatin1(EndingNames[int(ending)]);
}

// Any name not in the table, an empty or NULL column included, reads back as Running.
TRunRecord::TEnding EndingOf(const QString& name) {
  for (int i = 0; i < int(std::size(EndingNames)); ++i)
    if (name == QLatin1String(EndingNames[i])) return TRunRecord::TEnding(i);
  return TRunRecord::TEnding::Running;
}

QVariant MsOf(const QDateTime& time) {
  return time.isNull() ? QVariant() : QVariant(time.toMSecsSinceEpoch());
}

QDateTime TimeOf(const QVariant& value) {
  return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// The object's address in hexadecimal makes the name, so two histories alive in one process get
// separate connections.
QString ConnectionName(const void* owner) {
  return QStringLiteral("velmora-history-%1").arg(quintptr(owner), 0, 16);
}

// WriteOne binds its values and Runs reads its columns by position in this order, so both must
// change with it.
const char* const Columns =
    "file, size, checksum, first_line, last_line, start_ms, end_ms, estimate_ms, actual_ms, "
    "ending, end_text, tool_changes, feed_min, feed_max, rapid_min, spindle_min, spindle_max";

}  // namespace

TRunHistory::TRunHistory(const QString& fileName)
    : File(fileName), Connection(ConnectionName(this)) {}

TRunHistory::~TRunHistory() {
  if (QSqlDatabase::contains(Connection)) {
    QSqlDatabase::database(Connection, false).close();
    QSqlDatabase::removeDatabase(Connection);
  }
}

void TRunHistory::Fail(const QString& what, const QString& reason) {
  // Only the first problem is reported until WriteWaiting drains the whole queue and clears
  // Reported.
  if (Reported) return;
  Reported = true;
  if (OnProblem)
    OnProblem(QStringLiteral("RUN HISTORY %1: %2 (%3)").arg(what, File, reason.trimmed()));
}

// Opens the file and makes the table ahead or on first use; again after a failure,
// so a file unlocked or a disk freed meanwhile is used.
bool TRunHistory::Open() {
  if (Opened) return true;
  // A connection left registered by a failed attempt is reused rather than added a second time.
  QSqlDatabase db = QSqlDatabase::contains(Connection)
                        ? QSqlDatabase::database(Connection, false)
                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
  if (!db.isValid()) {
    Fail(QStringLiteral("NOT KEPT"), QStringLiteral("the SQLite driver of Qt is not installed"));
    return false;
  }
  db.setDatabaseName(File);
  // A write that finds the file locked by another process waits up to 100 ms, so a lock stalls the
  // user-interface thread only briefly.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
  if (!db.open()) {
    Fail(QStringLiteral("NOT KEPT"), db.lastError().text());
    return false;
  }
  QSqlQuery query(db);
  // Each commit reaches the disk before the panel goes on; the write-ahead
  // log keeps the file whole through a power cut or a killed panel.
  const char* const setup[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=FULL",
      "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, file TEXT, size INTEGER, "
      "checksum TEXT, first_line TEXT, last_line TEXT, start_ms INTEGER, end_ms INTEGER, "
      "estimate_ms INTEGER, actual_ms INTEGER, ending TEXT, end_text TEXT, tool_changes TEXT, "
      "feed_min INTEGER, feed_max INTEGER, rapid_min INTEGER, spindle_min INTEGER, "
      "spindle_max INTEGER)",
      "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (start_ms)",
  };
  for (const char* statement : setup) {
    if (!query.exec(QString::fromLatin1(statement))) {
      Fail(QStringLiteral("NOT KEPT"), query.lastError().text());
      query.finish();
      // The file is closed and Opened stays false, so the next write or read reopens it and runs
      // the setup again; every statement can run more than once.
      db.close();
      return false;
    }
  }
  Opened = true;
  return true;
}

void TRunHistory::OpenAhead() {
  // Reported is forced to true so that Open's Fail stays silent, then restored; a failure here
  // leaves Opened false, and the first Keep meets it and reports it.
  const bool reported = Reported;
  Reported = true;
  Open();
  Reported = reported;
}

bool TRunHistory::Keep(const TRunRecord& record) {
  // A newer state of a run waiting already takes its place.
  const auto same = std::find_if(Waiting.begin(), Waiting.end(), [&](const TRunRecord& waiting) {
    return waiting.RunId == record.RunId;
  });
  if (same != Waiting.end())
    *same = record;
  else
    Waiting.push_back(record);
  // With 200 records queued, a 201st drops the oldest, which is then never written.
  if (Waiting.size() > MaxWaiting) Waiting.erase(Waiting.begin());
  return WriteWaiting();
}

bool TRunHistory::WriteWaiting() {
  if (!Open()) return false;
  // Records go out in arrival order, and each leaves the queue only after its commit, so a failed
  // record stays first for the next try.
  while (!Waiting.empty()) {
    if (!WriteOne(Waiting.front())) return false;
    Waiting.erase(Waiting.begin());
  }
  Reported = false;
  return true;
}

bool TRunHistory::WriteOne(const TRunRecord& record) {
  QSqlDatabase db = QSqlDatabase::database(Connection, false);
  // Rows holds the database id of each run this object has written, so a later record of the same
  // run updates that row instead of adding one.
  const auto row = std::find_if(Rows.begin(), Rows.end(),
                                [&](const auto& entry) { return entry.first == record.RunId; });
  const QString columns = QString::fromLatin1(Columns);
  QSqlQuery query(db);
  if (row == Rows.end()) {
    // Columns holds 16 commas for 17 columns, so the text gets one "?" plus 16 more, one
    // placeholder per value.
    query.prepare(QStringLiteral("INSERT INTO runs (%1) VALUES (?%2)")
                      .arg(columns, QStringLiteral(", ?").repeated(columns.count(u','))));
  } else {
    QString assignments = columns;
    // Each comma becomes " = ?,", which gives "file = ?, size = ?, ..."; the template supplies the
    // last column's placeholder, and the row id is bound last for WHERE.
    assignments.replace(u',', QStringLiteral(" = ?,"));
    query.prepare(QStringLiteral("UPDATE runs SET %1 = ? WHERE id = ?").arg(assignments));
  }
  const QVariant values[] = {
      record.FileName,
      record.FileSize,
      QString::fromLatin1(record.Checksum),
      record.FirstLine,
      record.LastLine,
      MsOf(record.Start),
      MsOf(record.End),
      record.EstimateMs ? QVariant(*record.EstimateMs) : QVariant(),
      record.ActualMs,
      EndingName(record.Ending),
      record.EndText,
      record.ToolChanges.join(u'\n'),
      record.FeedMin,
      record.FeedMax,
      record.RapidMin,
      record.SpindleMin,
      record.SpindleMax,
  };
  for (const QVariant& value : values) query.addBindValue(value);
  if (row != Rows.end()) query.addBindValue(row->second);
  if (!db.transaction()) {
    Fail(QStringLiteral("NOT SAVED"), db.lastError().text());
    return false;
  }
  if (!query.exec()) {
    const QString reason = query.lastError().text();
    query.finish();
    db.rollback();
    Fail(QStringLiteral("NOT SAVED"), reason);
    return false;
  }
  const QVariant id = query.lastInsertId();
  query.finish();
  if (!db.commit()) {
    const QString reason = db.lastError().text();
    db.rollback();
    Fail(QStringLiteral("NOT SAVED"), reason);
    return false;
  }
  // Only an insert adds to Rows, and only after its commit, so an insert that was rolled back is
  // inserted again on the next try.
  if (row == Rows.end()) Rows.emplace_back(record.RunId, id.toLongLong());
  return true;
}

std::vector<TRunRecord> TRunHistory::Runs(int limit) {
  std::vector<TRunRecord> runs;
  if (Open()) {
    QSqlQuery query(QSqlDatabase::database(Connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM runs ORDER BY start_ms DESC, id DESC LIMIT ?")
                      .arg(QString::fromLatin1(Columns)));
    query.addBindValue(limit);
    if (!query.exec()) Fail(QStringLiteral("NOT READ"), query.lastError().text());
    while (query.next()) {
      TRunRecord& run = runs.emplace_back();
      run.FileName = query.value(0).toString();
      run.FileSize = query.value(1).toLongLong();
      run.Checksum = query.value(2).toString().toLatin1();
      run.FirstLine = query.value(3).toString();
      run.LastLine = query.value(4).toString();
      run.Start = TimeOf(query.value(5));
      run.End = TimeOf(query.value(6));
      if (!query.value(7).isNull()) run.EstimateMs = query.value(7).toLongLong();
      run.ActualMs = query.value(8).toLongLong();
      run.Ending = EndingOf(query.value(9).toString());
      run.EndText = query.value(10).toString();
      const QString tools = query.value(11).toString();
      // An empty column gives no tool changes rather than the single empty entry that split would
      // make.
      if (!tools.isEmpty()) run.ToolChanges = tools.split(u'\n');
      run.FeedMin = query.value(12).toInt();
      run.FeedMax = query.value(13).toInt();
      run.RapidMin = query.value(14).toInt();
      run.SpindleMin = query.value(15).toInt();
      run.SpindleMax = query.value(16).toInt();
    }
  }
  // Records not written yet are runs all the same.
  for (const TRunRecord& waiting : Waiting) {
    const auto written = std::find_if(
        Rows.begin(), Rows.end(), [&](const auto& entry) { return entry.first == waiting.RunId; });
    // A queued record whose run is already written replaces the stored row with the same start and
    // file, because the queued state is newer.
    if (written != Rows.end()) {
      for (TRunRecord& run : runs)
        if (run.Start == waiting.Start && run.FileName == waiting.FileName) run = waiting;
      continue;
    }
    runs.push_back(waiting);
  }
  // The sort is by start time only; the stable sort keeps the database order for equal starts,
  // with unwritten records after stored ones.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const TRunRecord& a, const TRunRecord& b) { return a.Start > b.Start; });
  // Example: 500 stored rows plus 3 newer unwritten runs give 503 records, cut back to the newest
  // 500.
  if (runs.size() > size_t(limit)) runs.resize(size_t(limit));
  return runs;
}
