#pragma once

#include <QPainter>
#include <QWidget>
#include <functional>

// A plain drawing surface whose painting is done by its owner's handler.
class TPaintBox : public QWidget {
 public:
  explicit TPaintBox(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  std::function<void(QPainter& painter)> OnPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!OnPaint) return;
    QPainter painter(this);
    OnPaint(painter);
  }
};
