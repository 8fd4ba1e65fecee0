/*
 * Builds the three picture lists once, when constructed, and then publishes this provider through
 * a file-level pointer that picture buttons read whenever they paint. The two button lists take
 * their strips from the catalog sources, with each symbol resolved to a theme icon or its drawn
 * fallback. The state list and the separate no-controller picture come from the state looks.
 * Destroying a provider clears the pointer only if it still names that provider.
 */
#include "frmimageprovider.h"

#include <QApplication>

#include "buttonpictures.h"
#include "picturebutton.h"
#include "picturecatalog.h"
#include "statepictures.h"

namespace {
// Set by each constructor only after its lists are built, so Instance() does not hand out a
// provider with empty lists.
TfrmImageProvider* current = nullptr;
}

TfrmImageProvider::TfrmImageProvider(QWidget* parent)
    : QWidget(parent, Qt::Window),
      ilButtons128(QStringLiteral("ilButtons128"), QSize(128, 128), kButtonFrameCount),
      ilButtons64(QStringLiteral("ilButtons64"), QSize(64, 64), kButtonFrameCount),
      ilStatus(QStringLiteral("ilStatus"), kStatePictureSize, 1) {
  setObjectName(QStringLiteral("frmImageProvider"));
  setWindowTitle(QStringLiteral("Image provider"));
  BuildLists();
  current = this;
  // Buttons made before the lists existed show their pictures from now on.
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* button = qobject_cast<TPictureButton*>(widget)) button->update();
}

TfrmImageProvider::~TfrmImageProvider() {
  // A newer provider may already have replaced this one; clearing the pointer unconditionally
  // would hide that provider from every button.
  if (current == this) current = nullptr;
}

TfrmImageProvider* TfrmImageProvider::Instance() {
  return current;
}

const TImageList* TfrmImageProvider::ListByName(const QString& listName) const {
  // Linear search over the three lists by their own names, compared exactly, so case matters.
  for (const TImageList* list : {&ilButtons128, &ilButtons64, &ilStatus})
    if (list->ListName() == listName) return list;
  return nullptr;
}

void TfrmImageProvider::BuildLists() {
  for (const TPictureSource& source : LargeButtonSources())
    ilButtons128.Add(source.name, MakeButtonStrip(128, SymbolOf(source)));
  for (const TPictureSource& source : SmallButtonSources())
    ilButtons64.Add(source.name, MakeButtonStrip(64, SymbolOf(source)));
  for (const TStateLook& look : StateLooks()) ilStatus.Add(look.name, MakeStatePicture(look));
  NoControllerPicture = MakeStatePicture(NoControllerLook());
}
