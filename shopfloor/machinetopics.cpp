/*
 * Builds and splits the topics of each machine under Root, as Root/machine/leaf, and makes machine
 * names fit a single topic level.
 */
#include "machinetopics.h"

namespace MachineTopics {

QString MachineName(const QString& wanted) {
  QString name = wanted.trimmed();
  for (QChar& c : name)
    if (c == u'/' || c == u'+' || c == u'#' || c.category() == QChar::Other_Control) c = u'_';
  return name.isEmpty() ? QStringLiteral("lathe") : name;
}

QString Topic(const QString& machine, const QString& leaf) {
  return Root + u'/' + machine + u'/' + leaf;
}

QString EveryMachine() {
  return Root + QStringLiteral("/+/#");
}

bool Split(const QString& topic, QString& machine, QString& leaf) {
  const qsizetype rootEnd = Root.size();
  // Root has to be followed by a slash, so a topic that merely begins with Root's text is refused.
  if (!topic.startsWith(Root) || topic.size() <= rootEnd + 1 || topic.at(rootEnd) != u'/')
    return false;
  const qsizetype machineEnd = topic.indexOf(u'/', rootEnd + 1);
  // Machine and leaf must both be non-empty; for Root/m1/spindle/rpm the machine is "m1" and the
  // leaf "spindle/rpm".
  if (machineEnd < 0 || machineEnd == rootEnd + 1 || machineEnd + 1 >= topic.size()) return false;
  machine = topic.mid(rootEnd + 1, machineEnd - rootEnd - 1);
  leaf = topic.mid(machineEnd + 1);
  return true;
}

}  // namespace MachineTopics
