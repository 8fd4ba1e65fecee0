#pragma once

// The panel's use of the picture lists: which picture each button shows,
// and the buttons made from them.
#include <QImage>
#include <QPainter>
#include <functional>

#include "frmimageprovider.h"
#include "picturebutton.h"
#include "skinlayer.h"
#include "tahomafont.h"

// Pictures of ilButtons128 (four 128 by 128 frames).
enum : int {
  PictureHome = 0,
  PictureJog = 1,
  PictureToolLibrary = 2,
  PictureTerminal = 3,
  PictureCNCSettings = 4,
  PictureResetAlarm = 5,
  PictureReset = 6,
  PictureSettings = 7,
  PictureFlood = 8,
  PictureMist = 9,
  PictureSpeedOverride = 10,
  PictureSpindleLeft = 11,
  PictureSpindleRight = 12,
  PictureRun = 13,
  PictureStop = 14,
  PictureSpindleStop = 15,
  PictureLoadGCode = 16,
  PictureViewGCode = 17,
  PictureHistory = 18,
};
// Pictures of ilButtons64 (four 64 by 64 frames).
enum : int { Picture64Cancel = 4 };

// A button showing a picture of ilButtons128 or of ilButtons64.
TPictureButton* MakeLargeButton(QWidget* parent, const QString& name, int picture);
TPictureButton* MakeSmallButton(QWidget* parent, const QString& name, int picture);
void OnClick(TPictureButton* button, std::function<void()> handler);

// State picture number index of ilStatus (Idle, Run, Jog, Alarm, Hold:0,
// Hold:1, Door); a null image while the picture lists do not exist.
QImage StatusPicture(int index);
enum : int { StatusPictureDoor = 6 };
// The picture for "no controller", not a state of ilStatus.
QImage NoControllerPicture();
// Writes note in the note place of state picture index.
void DrawStatusNote(QPainter& painter, int index, const QString& note);

// Fonts of the panel, registered once at start-up.
void RegisterPanelFonts();
