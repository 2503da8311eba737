#include "StyledButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
// The phone's bordered buttons sit on a translucent grey, a little stronger in the dark style.
const DynamicColor kBorderedBackground(QColor(118, 118, 128, 31), QColor(118, 118, 128, 61));
} // namespace

StyledButton::StyledButton(const QString& title, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(look), fill_(QColor(0, 122, 255)), titleColor_(QColor(255, 255, 255))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyledButton::setFill(const DynamicColor& fill)
{
    fill_ = fill;
    update();
}

void StyledButton::setTitleColor(const DynamicColor& color)
{
    titleColor_ = color;
    update();
}

void StyledButton::setInsets(const QMargins& insets)
{
    insets_ = insets;
    updateGeometry();
}

void StyledButton::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void StyledButton::setMaximumLines(int lines)
{
    maxLines_ = qMax(1, lines);
    updateGeometry();
}

QSize StyledButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(text()) + insets_.left() + insets_.right();
    const int h = maximumHeight() < QWIDGETSIZE_MAX
                      ? maximumHeight()
                      : fm.height() * maxLines_ + insets_.top() + insets_.bottom();
    return {w, h};
}

QSize StyledButton::minimumSizeHint() const
{
    return {insets_.left() + insets_.right(), sizeHint().height()};
}

void StyledButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = look_ == Look::Filled ? fill_.resolved() : kBorderedBackground.resolved();
    QColor title = titleColor_.resolved();
    if (!isEnabled()) {
        background.setAlphaF(background.alphaF() * 0.5);
        title.setAlphaF(title.alphaF() * 0.5);
    } else if (isDown()) {
        background = look_ == Look::Filled ? background.darker(115) : background.darker(140);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.fillPath(path, background);

    // The title, wrapped at word boundaries, centred, cut to the allowed lines.
    const QRect box = rect().marginsRemoved(insets_);
    QTextLayout layout(text(), font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (static_cast<int>(lines.size()) == maxLines_) {
            more = true;
            break;
        }
        line.setLineWidth(box.width());
        lines.push_back(line);
    }
    layout.endLayout();
    const QFontMetricsF fm(font());
    const double total = fm.height() * lines.size();
    double y = box.top() + (box.height() - total) / 2;
    p.setPen(title);
    p.setFont(font());
    for (std::size_t i = 0; i < lines.size(); ++i, y += fm.height()) {
        QString part = text().mid(lines[i].textStart(), lines[i].textLength()).trimmed();
        if (more && i + 1 == lines.size())
            part = fm.elidedText(part + QChar(0x2026), Qt::ElideRight, box.width());
        p.drawText(QRectF(box.left(), y, box.width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   part);
    }
}
