#include "linewaits.h"

#include "gcodewords.h"

namespace {

// Most lines hold no word that waits: a look at the letters decides. A G
// word may wait when its number starts 4, 9, 10, 28 or 30 (leading noughts
// skipped); any M word may.
bool MayWait(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'M' || c == 'm') return true;
    if (c != 'G' && c != 'g') continue;
    size_t d = i + 1;
    while (d < text.size() && (text[d] == '0' || text[d] == ' ')) ++d;
    if (d >= text.size()) return false;
    const char first = text[d];
    const char second = d + 1 < text.size() ? text[d + 1] : ' ';
    if (first == '4' || first == '9') return true;
    if ((first == '1' || first == '3') && second == '0') return true;
    if (first == '2' && second == '8') return true;
  }
  return false;
}

}  // namespace

TLineWaits ReadLineWaits(std::string_view text) {
  TLineWaits waits;
  if (!MayWait(text)) return waits;
  TGCodeWords words;
  if (!words.Parse(text)) return waits;
  for (size_t i = 0; i < words.Count; ++i) {
    const int code = CodeTenths(words.Words[i].Value);
    if (words.Words[i].Letter == 'G') {
      if (code == 40) {
        waits.Sync = true;
        waits.DwellSeconds = DwellSeconds(words.CleanedText());
      }
      if (code == 100 || code == 281 || code == 301 || code == 431 || code == 490 || code == 920 ||
          code == 921)
        waits.Sync = true;
    } else if (words.Words[i].Letter == 'M') {
      if (code == 0 || code == 10) waits.Pause = true;
      if (code == 20 || code == 300) waits.End = true;
    }
  }
  return waits;
}
