/*
 * Makes picture buttons from the image lists by name, and reaches the status pictures through the
 * image provider's instance, giving empty images while that instance is absent.
 */
#include "panelpictures.h"

#include "statepictures.h"

namespace {

TPictureButton* MakeButton(QWidget* parent, const QString& name, const char* list, int picture) {
  auto* button = new TPictureButton(parent);
  button->setObjectName(name);
  button->SetImages(QString::fromLatin1(list), picture);
  // With no focus policy, pressing a button never takes the keyboard focus from another widget.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TPictureButton* MakeLargeButton(QWidget* parent, const QString& name, int picture) {
  return MakeButton(parent, name, "ilButtons128", picture);
}

TPictureButton* MakeSmallButton(QWidget* parent, const QString& name, int picture) {
  return MakeButton(parent, name, "ilButtons64", picture);
}

void OnClick(TPictureButton* button, std::function<void()> handler) {
  // The button is the connection's context object, so the connection ends when the button is
  // destroyed; the handler is moved into the lambda.
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [handler = std::move(handler)] { handler(); });
}

QImage StatusPicture(int index) {
  const TfrmImageProvider* provider = TfrmImageProvider::Instance();
  return provider ? provider->ilStatus.Picture(index) : QImage();
}

QImage NoControllerPicture() {
  const TfrmImageProvider* provider = TfrmImageProvider::Instance();
  return provider ? provider->NoControllerPicture : QImage();
}

void DrawStatusNote(QPainter& painter, int index, const QString& note) {
  const QList<TStateLook> looks = StateLooks();
  // An index outside the state looks, such as a negative one, draws nothing rather than failing.
  if (index >= 0 && index < looks.size()) DrawStateNote(painter, looks[index], note);
}

void RegisterPanelFonts() {
  RegisterTahomaFonts();
}
