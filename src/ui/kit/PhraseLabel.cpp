#include "PhraseLabel.h"

#include <QPainter>
#include "TextLines.h"

#include <QTextLayout>

#include <cmath>

namespace {
const QChar kNoBreakSpace(0x00A0);

// Lays text out at width; calls line for each line laid out.
template <class OnLine>
void layOutPhrases(const QString& text, const QFont& font, Qt::Alignment alignment, int width, OnLine line)
{
    QTextLayout layout(text, font);
    layOutLines(layout, alignment, QTextOption::WrapAtWordBoundaryOrAnywhere, width, 0);
    for (int i = 0; i < layout.lineCount(); ++i)
        line(layout, layout.lineAt(i));
}
} // namespace

PhraseLabel::PhraseLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void PhraseLabel::setSeparator(const QString& separator)
{
    separator_ = separator;
    updateGeometry();
    update();
}

void PhraseLabel::setElideLongPhrases(bool elide)
{
    elideLongPhrases_ = elide;
    updateGeometry();
    update();
}

QString PhraseLabel::heldTogether(int width) const
{
    const QFontMetrics fm(font());
    // The separator stays at the end of the line it closes: only its last space may break.
    QString joint = separator_;
    const QString trimmed = separator_.trimmed();
    const int last = separator_.lastIndexOf(trimmed) + trimmed.size();
    for (int i = 0; i < last; ++i)
        if (joint[i] == QLatin1Char(' ')) joint[i] = kNoBreakSpace;
    QStringList lines;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        QStringList phrases = line.split(separator_);
        for (int i = 0; i < phrases.size(); ++i) {
            QString& phrase = phrases[i];
            // A phrase that closes with the separator must fit together with it.
            const QString tail = i + 1 < phrases.size() ? joint.left(last) : QString();
            if (fm.horizontalAdvance(phrase + tail) <= width)
                phrase.replace(QLatin1Char(' '), kNoBreakSpace);
            else if (elideLongPhrases_)
                phrase = fm.elidedText(phrase, Qt::ElideRight, width - fm.horizontalAdvance(tail))
                             .replace(QLatin1Char(' '), kNoBreakSpace);
        }
        lines << phrases.join(joint);
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList PhraseLabel::lines(int width) const
{
    QStringList out;
    for (const QString& paragraph : heldTogether(width).split(QLatin1Char('\n')))
        layOutPhrases(paragraph, font(), alignment(), width,
                      [&](const QTextLayout& layout, const QTextLine& l) {
                          out << layout.text()
                                     .mid(l.textStart(), l.textLength())
                                     .replace(kNoBreakSpace, QLatin1Char(' '))
                                     .trimmed();
                      });
    return out;
}

int PhraseLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lineCount = static_cast<int>(lines(width - m.left() - m.right()).size());
    // As a plain label: a line's spacing between lines, the font's height for the last.
    const QFontMetrics fm(font());
    return qMax(0, lineCount - 1) * fm.lineSpacing() + fm.height() + m.top() + m.bottom();
}

QSize PhraseLabel::sizeHint() const
{
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize PhraseLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void PhraseLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    qreal y = area.top();
    for (const QString& paragraph : heldTogether(area.width()).split(QLatin1Char('\n'))) {
        qreal height = 0;
        layOutPhrases(paragraph, font(), alignment(), area.width(),
                      [&](const QTextLayout& layout, const QTextLine& l) {
                          if (l.lineNumber() == 0) {
                              layout.draw(&p, QPointF(area.left(), y));
                              height = 0;
                          }
                          height = l.y() + QFontMetricsF(font()).lineSpacing();
                      });
        y += height;
    }
}
