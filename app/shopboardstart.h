#pragma once

class QApplication;
struct TPanelPlaces;

// velmora --shop: the shop board on the broker of velmora.ini's [Mqtt], in
// the panel's skin. Answers the process's exit code.
int RunShopBoard(QApplication& application, const TPanelPlaces& places);
