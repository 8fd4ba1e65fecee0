#pragma once

#include <QDir>
#include <QPixmap>
#include <QWidget>

// Keeps a picture of widget as <name>.png in $VELMORA_SHOTS, when set,
// for a person to look at. Returns the picture.
inline QPixmap KeepPicture(QWidget* widget, const QString& name) {
  const QPixmap picture = widget->grab();
  const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
  }
  return picture;
}
