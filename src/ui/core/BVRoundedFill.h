#pragma once
// A view painted as a rounded rectangle over its whole area, in a colour that follows the interface
// style: cards, badges, pills and tappable rows.

#include "Appearance.h"

#include <QPainterPath>
#include <QWidget>

class QPainter;

// Fills rect as a rounded rectangle, antialiased; the path, to clip what is drawn on it.
QPainterPath BVFillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill);

class BVRoundedFill : public QWidget {
  public:
    BVRoundedFill(const DynamicColor& fill, double radius, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    DynamicColor fill_;
    double radius_;
};
