/*
 * Helpers that create and configure panel windows, labels and buttons in one call; each new widget
 * is parented to the given widget, which owns it. Buttons take no focus, so a touch leaves no
 * focus frame behind. Picture buttons are tied to their list by name rather than by pointer.
 */
#include "panelwidgets.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "manualpictures.h"
#include "picturebutton.h"
#include "tahomafont.h"

void SetUpPanelWindow(QDialog* window, const QString& name, const QString& caption,
                      int pixelHeight) {
  window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  window->setObjectName(name);
  window->setWindowTitle(caption);
  window->resize(600, 800);
  window->setFont(TahomaFont(pixelHeight, false));
}

QLabel* MakeCentredLabel(QWidget* parent, const QString& name, const QString& text,
                         const QRect& geometry, int pixelHeight) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignCenter);
  // Zero or negative heights leave the font inherited from the parent.
  if (pixelHeight > 0) label->setFont(TahomaFont(pixelHeight, false));
  return label;
}

QPushButton* MakeTextButton(QWidget* parent, const QString& name, const QString& caption,
                            const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  button->setFocusPolicy(Qt::NoFocus);
  // Zero padding lets the caption use the full width; this local sheet overrides the 6px 12px
  // padding of the application sheet.
  button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
  return button;
}

TPictureButton* MakePictureButton(QWidget* parent, const QString& name, const QString& listName,
                                  const QString& picture, const QRect& geometry) {
  auto* button = new TPictureButton(parent);
  button->setObjectName(name);
  // Only the exact name "ilButtons64" selects the small index; any other name is looked up in the
  // large sources. The index comes from the catalog sources, which match the provider's lists
  // because BuildLists adds the sources in order. A result of -1 leaves the button showing its
  // caption.
  const int index = listName == QLatin1String("ilButtons64") ? SmallPictureIndex(picture)
                                                             : LargePictureIndex(picture);
  button->SetImages(listName, index);
  button->setGeometry(geometry);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
