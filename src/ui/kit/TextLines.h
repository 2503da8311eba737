#pragma once
// Lines of a paragraph laid out at a width, one line spacing of its font apart: what the kit's
// labels that wrap their own way (phrases, alert texts) draw and measure with.

#include <QTextLayout>

// Lays layout's text out at width (at least 1) with wrap, the lines aligned as alignment says,
// the first at top; answers the y below the last line. layout is then ready to draw.
qreal layOutLines(QTextLayout& layout, Qt::Alignment alignment, QTextOption::WrapMode wrap, int width, qreal top);
