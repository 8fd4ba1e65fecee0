/*
 * Builds the square picture buttons of the program screens from an ilButtons64 picture and a click
 * handler.
 */
#include "programscreenparts.h"

#include "cnc.h"
#include "gcodesender.h"
#include "picturebutton.h"

TPictureButton* MakeProgramButton(QWidget* parent, const QString& name, int picture,
                                  std::function<void()> handler) {
  auto* button = new TPictureButton(parent);
  button->setObjectName(name);
  button->SetImages(QStringLiteral("ilButtons64"), picture);
  button->setFixedSize(SmallButtonSide, SmallButtonSide);
  // The button is the context object, so the connection and the handler go away with the button.
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [handler = std::move(handler)] { handler(); });
  return button;
}
