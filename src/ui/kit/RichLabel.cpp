#include "RichLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
// Wider than any label: where the text is laid out without wrapping.
constexpr qreal kUnbounded = 1e6;

// The text as laid out: an amount never breaks from its "đ", a separator bullet ends its line
// rather than starting the next one, and a newline breaks the line. Each change keeps the length,
// so the runs' offsets still hold.
QString layoutText(QString text)
{
    const QChar noBreak(0x00A0);
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text[i].isDigit() && text[i + 1] == u' ' && text[i + 2] == u'đ') text[i + 1] = noBreak;
        if (text[i] == u' ' && text[i + 1] == u' ' && text[i + 2] == u'•') text[i] = text[i + 1] = noBreak;
    }
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}
} // namespace

RichLabel::RichLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Text to read, never to click: the press belongs to the row or button it sits in.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(true);
    Appearance::follow(this, [this] {
        forget(); // the runs' colours are part of the laid-out text
        update();
    });
}

RichLabel::~RichLabel() = default;

void RichLabel::setRuns(std::vector<TextRun> runs)
{
    runs_ = std::move(runs);
    runsText_.clear();
    for (const auto& r : runs_) runsText_ += r.text;
    forget();
    setText(runsText_);
    updateGeometry(); // the same text in other fonts takes another size
    update();
}

QStringList RichLabel::lines(int width) const
{
    QTextLayout& layout = textLayout();
    layOut(width);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines << layout.text().mid(line.textStart(), line.textLength());
    }
    return lines;
}

void RichLabel::forget()
{
    layout_.reset();
}

QMargins RichLabel::textMargins() const
{
    const int m = margin();
    return contentsMargins() + QMargins(m, m, m, m);
}

QTextLayout& RichLabel::textLayout() const
{
    Source now{text(), font(), alignment(), wordWrap()};
    if (layout_ && now == source_) return *layout_;
    source_ = std::move(now);
    layout_ = std::make_unique<QTextLayout>(layoutText(source_.text), source_.font);
    QTextOption option(source_.alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(source_.wordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout_->setTextOption(option);
    if (!runs_.empty() && runsText_ == source_.text) {
        QList<QTextLayout::FormatRange> formats;
        int start = 0;
        for (const TextRun& run : runs_) {
            QTextCharFormat format;
            format.setFont(run.font);
            format.setForeground(run.color.resolved());
            formats.append({start, static_cast<int>(run.text.size()), format});
            start += static_cast<int>(run.text.size());
        }
        layout_->setFormats(formats);
    }
    heights_.fill({-1, -1});
    nextHeight_ = 0;
    layOut(kUnbounded);
    qreal natural = 0;
    for (int i = 0; i < layout_->lineCount(); ++i) natural = std::max(natural, layout_->lineAt(i).naturalTextWidth());
    naturalWidth_ = natural;
    unwrappedHeight_ = static_cast<int>(std::ceil(layout_->boundingRect().height()));
    widestWord_ = static_cast<int>(std::ceil(layout_->minimumWidth()));
    return *layout_;
}

qreal RichLabel::layOut(qreal width) const
{
    QTextLayout& layout = *layout_;
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    laidWidth_ = width;
    return y;
}

int RichLabel::textHeight(int width) const
{
    textLayout();
    // Where nothing wraps the lines are those laid out without a bound.
    if (width >= naturalWidth_ || !wordWrap()) return unwrappedHeight_;
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    const int height = static_cast<int>(std::ceil(layOut(width)));
    heights_[nextHeight_] = {width, height};
    nextHeight_ = (nextHeight_ + 1) % static_cast<int>(heights_.size());
    return height;
}

int RichLabel::heightForWidth(int width) const
{
    const QMargins m = textMargins();
    return textHeight(std::max(0, width - m.left() - m.right())) + m.top() + m.bottom();
}

QSize RichLabel::sizeHint() const
{
    textLayout();
    const QMargins m = textMargins();
    // As a plain label does: no wider than about eighty characters, wrapping beyond.
    const int cap = fontMetrics().averageCharWidth() * 80;
    const int width = std::min(static_cast<int>(std::ceil(naturalWidth_)), cap);
    return QSize(width + m.left() + m.right(), textHeight(width) + m.top() + m.bottom());
}

QSize RichLabel::minimumSizeHint() const
{
    textLayout();
    const QMargins m = textMargins();
    const int width = wordWrap() ? widestWord_ : static_cast<int>(std::ceil(naturalWidth_));
    return QSize(width + m.left() + m.right(), unwrappedHeight_ + m.top() + m.bottom());
}

void RichLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange) forget();
    QLabel::changeEvent(event);
}

void RichLabel::paintEvent(QPaintEvent*)
{
    QTextLayout& layout = textLayout();
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    // Left-aligned lines are the same at any width the text fits in.
    const bool left = !(alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
    const qreal width = area.width();
    if (laidWidth_ != width && !(left && laidWidth_ >= naturalWidth_ && width >= naturalWidth_)) layOut(width);
    const qreal height = layout.boundingRect().height();
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter) top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom) top += area.height() - height;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}
