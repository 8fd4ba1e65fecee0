#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <functional>

#include "drawgrid.h"
#include "frmgcodeview.h"
#include "frminputstring.h"
#include "frmnuminput.h"
#include "frmtoollibrary.h"
#include "modalwatch.h"
#include "picturebutton.h"
#include "senderrig.h"

// The program screens on top of a sender whose link talks to a memory port
// (TSenderRig), with the input dialogs they ask their values through.
struct TProgramRig : TSenderRig {
  TfrmInputString Input;
  TfrmNumInput Numbers;
  TfrmGCodeView View;
  TfrmToolLibrary Library;

  TProgramRig() {
    View.SetGCodeSender(&Sender);
    View.frmInputString = &Input;
    Library.GCodeSender = &Sender;
    Library.frmInputString = &Input;
    Library.frmNumInput = &Numbers;
  }

  // Loads a program and shows it in the view, as the main screen does.
  void Show(const QByteArray& program) {
    Load(program);
    View.show();
    View.ProgramLoaded();
  }

  // A column of the grid as it is drawn.
  static QStringList Column(const TDrawGrid& grid, int column) {
    QStringList texts;
    for (qsizetype row = 0; row < grid.RowCount(); ++row) texts << grid.OnCellText(column, row);
    return texts;
  }
  // Touches button, types text into the input dialog it opens (field is
  // that dialog's value field) and touches OK. The titles and texts of the
  // windows that opened, the dialog first.
  static QStringList Enter(QAbstractButton* button, QLineEdit* field, const QString& text) {
    TModalWatch watch([field, text](QWidget* modal) {
      field->setText(text);
      static_cast<QDialog*>(modal)->accept();
    });
    button->click();
    return watch.Texts;
  }
  QStringList Texts() const {
    QStringList texts;
    for (const TGCodeLine& line : Sender.Lines) texts << line.TextString();
    return texts;
  }
};

// A touch drag on a grid: pressed at from, moved through each y in turn
// (same x), released at the last.
inline void Drag(TDrawGrid& grid, QPoint from, const QList<int>& ys) {
  QWidget* target = grid.viewport();
  auto send = [target](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(target, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  QPoint at = from;
  for (int y : ys) {
    at.setY(y);
    send(QEvent::MouseMove, at, Qt::LeftButton);
  }
  send(QEvent::MouseButtonRelease, at, Qt::NoButton);
}
