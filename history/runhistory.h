#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "runrecord.h"

// The runs of the panel, kept in an SQLite file. Each record is written in
// one transaction, synchronously to the disk, so a power cut loses at most
// the run under way. A file that cannot be written (locked by another
// process, a full disk, no database) is told once through OnProblem and
// never stops a run: the records not written are kept in memory and tried
// again with the next one. Everything runs on the user-interface thread.
class TRunHistory {
 public:
  explicit TRunHistory(const QString& fileName);
  ~TRunHistory();
  TRunHistory(const TRunHistory&) = delete;
  TRunHistory& operator=(const TRunHistory&) = delete;

  QString FileName() const { return File; }

  // Opens the file ahead of the first record, so that the end of the first
  // run pays for no more than its own write. A problem is not told here but
  // by the record that meets it.
  void OpenAhead();

  // Writes the record: a new row, or the row of the same run (its RunId in
  // this process) brought up to date. False when it could not be written.
  bool Keep(const TRunRecord& record);
  // The runs kept, newest first, at most limit of them; those not written
  // yet are among them.
  std::vector<TRunRecord> Runs(int limit = 500);
  // Records waiting to be written again.
  qsizetype Unsaved() const { return qsizetype(Waiting.size()); }

  // A problem with the file, in words that name it; raised once until a
  // write succeeds again.
  std::function<void(const QString& problem)> OnProblem;

  // At most this many records wait in memory; the oldest go first.
  static constexpr size_t MaxWaiting = 200;

 private:
  bool Open();
  bool WriteWaiting();
  bool WriteOne(const TRunRecord& record);
  void Fail(const QString& what, const QString& reason);

  const QString File;
  const QString Connection;
  bool Opened = false;
  bool Reported = false;
  std::vector<TRunRecord> Waiting;
  // Row of each run of this process written so far, by RunId.
  std::vector<std::pair<quint32, qint64>> Rows;
};
