#pragma once

#include <QString>
#include <functional>

class QWidget;
class TGCodeSender;
class TPictureButton;

// Pieces the program screens (loader, G-code view, tool library, toolpath
// view) share.

// Pictures of ilButtons64 that the program screens show.
enum : int {
  Picture64Add = 0,        // "64_ "
  Picture64Remove = 1,     // "64_-"
  Picture64ID = 2,         // "64_#"
  Picture64Exit = 5,       // "64_exit"
  Picture64Edit = 6,       // "64_edit"
  Picture64Open = 10,      // "64_open"
  Picture64Save = 11,      // "64_save"
  Picture64Name = 12,      // "64_play_tool"
  Picture64XOffset = 13,   // "64_play_X"
  Picture64PlayOne = 15,   // "64_play0"
  Picture64Tool = 16,      // "64_tool"
  Picture64ZOffset = 17,   // "64_play_Z"
  Picture64Toolpath = 18,  // "64_toolpath"
  Picture64PlayHere = 19,  // "64_play_here"
};

// Side of the square touch buttons that carry a 64 by 64 picture.
constexpr int SmallButtonSide = 96;

// A button showing a picture of ilButtons64 that runs handler when touched.
TPictureButton* MakeProgramButton(QWidget* parent, const QString& name, int picture,
                                  std::function<void()> handler);

