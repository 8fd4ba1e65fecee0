#pragma once

#include <QLabel>

// The prompt line of an input dialog: Tahoma at the designed height, on one
// line across the dialog. A prompt too long for the line is drawn in a
// smaller font rather than cut off.
class TPromptLabel : public QLabel {
 public:
  TPromptLabel(const QString& name, int pixelHeight, const QRect& rect, QWidget* parent);

  void SetPrompt(const QString& text);

 private:
  const int DesignedHeight;
};
