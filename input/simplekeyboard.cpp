/*
 * Builds a touch keyboard from a layout file and switches which of its layouts is shown.
 * LoadFromFile decodes the file into Lines, then BuildLayouts makes one hidden TLayoutPanel per
 * header and places TKeyButton children on it, using the cell size that SetGrid derived, so
 * SetGrid must run first. Each click goes through KeyClick, which turns the caption into a kind
 * and a text, may step Language or ShiftLevel, and reports to OnKey. Layout changes run
 * SelectLayout, then FindLayout, then ShowLayout, which tracks CurrentLayout and can fade a
 * snapshot of the old panel over the new one.
 */
#include "simplekeyboard.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <cmath>

#include "codepage1251.h"
#include "keybutton.h"
#include "layoutline.h"
#include "textutil.h"

namespace {

// The byte 0xFF of the file: the Cyrillic small letter ya.
const QString kYa = QString(QChar(0x044F));
// A key labelled with the lone ya gets this caption, and TextOfCaption maps it back, so the key
// still reports the bare letter.
const QString kSpacedYa = QLatin1Char(' ') + kYa;
constexpr int kFadeMs = 150;

// Example: 2.5 gives 2, 3.5 gives 4 and 2.6 gives 3; for -2.5 the floor is -3, which is odd, so
// the result is -2.
int RoundHalfToEven(double value) {
  const double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) return int(whole) + 1;
  return int(whole);
}

QStringList SplitLines(const QString& text) {
  QStringList lines = text.split(u'\n');
  // The empty piece after a final line feed is dropped, and a CR before each feed is cut:
  // "a\r\nb\r\n" gives "a" and "b".
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  return lines;
}

}  // namespace

TLayoutPanel::TLayoutPanel(const QString& caption, QWidget* host) : QFrame(host), Caption(caption) {
  setFrameShape(QFrame::NoFrame);
  setGeometry(0, 0, host->width(), host->height());
  hide();
}

// HostAlive turns null if the host is destroyed first; the panels are the host's children and then
// go with it, so the destructor deletes them only while HostAlive is set.
TSimpleKeyboard::TSimpleKeyboard(QFrame* host) : Host(host), HostAlive(host) {}

TSimpleKeyboard::~TSimpleKeyboard() {
  EndFade();
  // The keys' click handlers point back here; the panels go with the keyboard.
  if (HostAlive) qDeleteAll(Layouts);
}

void TSimpleKeyboard::SetGrid(int columns, int rows) {
  Columns = columns;
  Rows = rows;
  const int border = Host->frameWidth();
  // A host 250 wide with no frame and 4 columns gives 62.5, which rounds to 62.
  KeyWidth = RoundHalfToEven(double(Host->width() - 2 * border) / columns);
  KeyHeight = RoundHalfToEven(double(Host->height() - 2 * border) / rows);
}

void TSimpleKeyboard::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Warn(QStringLiteral("No keyboard layout file loaded!"));
    return;
  }
  Lines = SplitLines(FromWindows1251(file.readAll()));
  BuildLayouts(fileName);
  // When no header reads language 0 and shift 0, FindLayout returns -1 and ShowLayout leaves every
  // panel hidden.
  if (HandleSwitchKeys) SelectLayout(0, 0);
}

void TSimpleKeyboard::BuildLayouts(const QString& fileName) {
  SkippedLines.clear();
  TLayoutPanel* layout = nullptr;
  bool brokenHeader = false;  // the keys under a skipped header are skipped too
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    const TLayoutLine line = ParseLayoutLine(Lines[i]);
    switch (line.Type) {
      case TLayoutLine::ltHeader:
        layout = new TLayoutPanel(Lines[i], Host);
        Layouts.append(layout);
        brokenHeader = false;
        // These maxima are the wrap points that NextShift and NextLanguage use.
        MaxShift[line.Language] = qMax(MaxShift[line.Language], line.Shift);
        MaxLanguage = qMax(MaxLanguage, line.Language);
        break;
      case TLayoutLine::ltKey: {
        // A key beyond the grid would lie outside the panel, and one as wide
        // as many panels would cover the keys that let the operator out.
        const bool placed = InGrid(line);
        // A key that comes before any header is in the grid and follows no broken header, so it is
        // dropped without being listed.
        if (brokenHeader || !placed) SkippedLines << int(i + 1);
        if (!layout || !placed) break;  // keys before the first header belong to no layout
        auto* key = new TKeyButton(line.Label == kYa ? kSpacedYa : line.Label, layout);
        key->setFont(Host->font());
        // Column 2, Row 1 and Width 3, with 62 by 40 cells, gives a key at (124, 40) that is 186
        // by 40.
        key->setGeometry(line.Column * KeyWidth, line.Row * KeyHeight, line.Width * KeyWidth,
                         KeyHeight);
        key->FitCaption();
        // The key is the connection's context, so the connection ends when the key is deleted.
        QObject::connect(key, &QPushButton::clicked, key, [this, key] { KeyClick(key); });
        break;
      }
      case TLayoutLine::ltMalformed:
        SkippedLines << int(i + 1);
        // A broken line whose label is "Layout" clears the current layout, so the keys after it
        // are not added to the layout before it.
        if (line.Label == QLatin1String("Layout")) {
          layout = nullptr;
          brokenHeader = true;
        }
        break;
    }
  }
  if (!SkippedLines.isEmpty())
    Warn(QStringLiteral("Keyboard layout file %1: %2 %3 skipped (not a layout line or a key within "
                        "the grid).")
             .arg(QFileInfo(fileName).fileName(),
                  SkippedLines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                  LineNumberList(SkippedLines)));
}

bool TSimpleKeyboard::InGrid(const TLayoutLine& line) const {
  if (Columns <= 0 || Rows <= 0) return true;  // no grid set: keys stay where the file puts them
  // The sum is taken in 64 bits. With Columns 10, Column 8 and Width 2 the key fits; with Width 3
  // it does not.
  return qint64(line.Column) + line.Width <= Columns && line.Row < Rows;
}

bool TSimpleKeyboard::VisibleLayoutHas(TKeyKind kind) const {
  if (CurrentLayout < 0 || CurrentLayout >= Layouts.size() || Layouts[CurrentLayout]->isHidden())
    return false;
  for (const TKeyButton* key : Layouts[CurrentLayout]->findChildren<TKeyButton*>())
    if (KindOfCaption(key->Caption) == kind) return true;
  return false;
}

void TSimpleKeyboard::Warn(const QString& text) {
  if (OnWarning) {
    OnWarning(text);
    return;
  }
  QMessageBox::warning(Host->window(), QStringLiteral("Velmora"), text);
}

TKeyKind TSimpleKeyboard::KindOfCaption(const QString& caption) {
  if (caption == QLatin1String("Enter")) return kkEnter;
  if (caption == QLatin1String("Esc") || caption == QLatin1String("Cancel") ||
      caption == QLatin1String("Escape") || caption == QLatin1String(" X "))
    return kkCancel;
  if (caption == QLatin1String("Shift")) return kkShift;
  if (caption == QLatin1String("Language")) return kkLanguage;
  if (caption == QLatin1String("<=")) return kkBackspace;
  return kkChar;
}

QString TSimpleKeyboard::TextOfCaption(const QString& caption) {
  if (caption == kSpacedYa) return kYa;
  if (caption == QLatin1String("Space")) return QStringLiteral(" ");
  return caption;
}

void TSimpleKeyboard::KeyClick(const TKeyButton* key) {
  const QString text = TextOfCaption(key->Caption);
  const TKeyKind kind = KindOfCaption(key->Caption);
  // When HandleSwitchKeys is false, Shift and Language keys are still reported to OnKey but leave
  // the layout as it is.
  if (HandleSwitchKeys) {
    if (kind == kkLanguage) NextLanguage();
    if (kind == kkShift) NextShift();
  }
  if (OnKey) OnKey(text, kind);
}

void TSimpleKeyboard::NextLanguage() {
  // With MaxLanguage 2 the language runs 0, 1, 2, 0. If no layout has the kept shift level,
  // Language still advances while the panel on screen stays.
  if (++Language > MaxLanguage) Language = 0;
  SelectLayout(Language, ShiftLevel);
}

void TSimpleKeyboard::NextShift() {
  // Language stays within 0..15: it only ever counts up to MaxLanguage.
  if (++ShiftLevel > MaxShift[Language]) ShiftLevel = 0;
  SelectLayout(Language, ShiftLevel);
}

int TSimpleKeyboard::FindLayout(int language, int shift) const {
  const QString wantedLanguage = QString::number(language);
  const QString wantedShift = QString::number(shift);
  int found = -1;
  for (qsizetype i = 0; i < Layouts.size(); ++i) {
    const QString& caption = Layouts[i]->Caption;
    if (ExtractFieldView(u'|', caption, 2) == wantedLanguage &&
        ExtractFieldView(u'|', caption, 3) == wantedShift)
      found = int(i);
  }
  return found;
}

void TSimpleKeyboard::SelectLayout(int language, int shift) {
  ShowLayout(FindLayout(language, shift));
}

void TSimpleKeyboard::ShowLayout(int index) {
  // The -1 that FindLayout gives for a missing layout stops here, with CurrentLayout unchanged.
  if (index < 0 || index >= Layouts.size()) return;
  TLayoutPanel* next = Layouts[index];
  TLayoutPanel* previous =
      CurrentLayout >= 0 && CurrentLayout < Layouts.size() ? Layouts[CurrentLayout] : nullptr;
  // CurrentLayout starts at 0, so on the first call Layouts[0] counts as the previous panel; it is
  // hidden then, so it is not faded.
  if (Animate && previous && previous != next && previous->isVisible()) FadeOut(previous);
  next->show();
  next->raise();
  if (index != CurrentLayout && previous) previous->hide();
  // Keeps the fading snapshot above the panel that was just raised.
  if (FadePicture) FadePicture->raise();
  CurrentLayout = index;
  if (OnLayoutShown) OnLayoutShown();
}

void TSimpleKeyboard::FadeOut(QWidget* previous) {
  EndFade();
  auto* picture = new QLabel(Host);
  // Touches pass through the snapshot to the keys of the new panel while it fades.
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  picture->setPixmap(previous->grab());
  picture->setGeometry(previous->geometry());
  auto* opacity = new QGraphicsOpacityEffect(picture);
  picture->setGraphicsEffect(opacity);
  picture->show();
  // The animation is a child of the picture, and the picture deletes itself when the fade
  // finishes, which takes the animation with it and turns both QPointers null.
  auto* fade = new QPropertyAnimation(opacity, "opacity", picture);
  fade->setDuration(kFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  QObject::connect(fade, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
  FadePicture = picture;
  Fade = fade;
  fade->start();
}

void TSimpleKeyboard::EndFade() {
  if (Fade) Fade->stop();
  // After a finished fade FadePicture is already null, and deleting null does nothing.
  delete FadePicture;
}
