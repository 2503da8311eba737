#include "TextLines.h"

#include <QFontMetricsF>

qreal layOutLines(QTextLayout& layout, Qt::Alignment alignment, QTextOption::WrapMode wrap, int width, qreal top)
{
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    const qreal spacing = QFontMetricsF(layout.font()).lineSpacing();
    qreal y = top;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        y += spacing;
    }
    layout.endLayout();
    return y;
}
