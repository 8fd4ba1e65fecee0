#pragma once

#include <QDir>
#include <QPixmap>
#include <QWidget>

// Keeps a picture of widget as <name>.png in $VELMORA_SCREENSHOTS, when set,
// for a person to look at. Returns the picture.
inline QPixmap KeepPicture(QWidget* widget, const QString& name) {
  const QPixmap picture = widget->grab();
  const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
  }
  return picture;
}
