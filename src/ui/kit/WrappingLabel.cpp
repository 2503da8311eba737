#include "WrappingLabel.h"

#include "TextLines.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

namespace {
// A label is never held wider than this many average characters by one word of its text.
constexpr int kWidestHeldWord = 10;

// Calls line for each line of text laid out at width, a word wider than width broken at its end.
template <class OnLine>
qreal layOutBreaking(const QString& text, const QFont& font, Qt::Alignment alignment, int width, OnLine line)
{
    qreal y = 0;
    const qreal spacing = QFontMetricsF(font).lineSpacing();
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        const qreal below =
            layOutLines(layout, alignment, QTextOption::WrapAtWordBoundaryOrAnywhere, width, y);
        line(layout);
        y = qMax(below, y + spacing);
    }
    return y;
}
} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int WrappingLabel::widestWord() const
{
    if (widestWord_ < 0 || measuredText_ != text() || measuredFont_ != font()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QFontMetrics fm(font());
        widestWord_ = 0;
        for (const QString& word : text().split(blanks, Qt::SkipEmptyParts))
            widestWord_ = qMax(widestWord_, fm.horizontalAdvance(word));
        measuredText_ = text();
        measuredFont_ = font();
    }
    return widestWord_;
}

bool WrappingLabel::breaksWordsAt(int textWidth) const
{
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return wordWrap() && plain && pixmap().isNull() && widestWord() > textWidth;
}

int WrappingLabel::textWidth(int width) const
{
    const QMargins m = contentsMargins();
    return width - m.left() - m.right() - 2 * margin();
}

int WrappingLabel::ownHeight(int textWidth) const
{
    const QFontMetrics fm(font());
    const qreal below = layOutBreaking(text(), font(), alignment(), textWidth, [](const QTextLayout&) {});
    // As a plain label: a line's spacing between lines, the font's height for the last.
    return qCeil(below) - fm.lineSpacing() + fm.height();
}

QSize WrappingLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (!wordWrap()) return size;
    const QMargins m = contentsMargins();
    const int held = kWidestHeldWord * fontMetrics().averageCharWidth() + m.left() + m.right() + 2 * margin();
    size.setWidth(qMin(size.width(), held));
    return size;
}

int WrappingLabel::heightForWidth(int width) const
{
    const int inner = textWidth(width);
    if (!breaksWordsAt(inner)) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    return ownHeight(inner) + m.top() + m.bottom() + 2 * margin();
}

void WrappingLabel::paintEvent(QPaintEvent* event)
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (!breaksWordsAt(area.width())) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const int height = ownHeight(area.width());
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    layOutBreaking(text(), font(), QStyle::visualAlignment(layoutDirection(), alignment()), area.width(),
                   [&](const QTextLayout& layout) { layout.draw(&p, QPointF(area.left(), top)); });
}
