#include "RichLabel.h"

#include <QRegularExpression>

RichLabel::RichLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    // Text to read, never to click: a rich-text label would otherwise take the press that belongs to the
    // row or button it sits in.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(true);
    Appearance::follow(this, [this] { render(); });
}

void RichLabel::setRuns(std::vector<TextRun> runs)
{
    runs_ = std::move(runs);
    render();
}

QString RichLabel::plainText() const
{
    QString s;
    for (const auto& r : runs_) s += r.text;
    return s;
}

void RichLabel::render()
{
    QString html;
    for (const auto& r : runs_) {
        QString body = r.text.toHtmlEscaped();
        body.replace("\n", "<br>");
        // An amount never breaks from its "đ" where the line wraps.
        static const QRegularExpression amount(QStringLiteral("(\\d) đ"));
        body.replace(amount, QStringLiteral("\\1&nbsp;đ"));
        // A separator bullet ends its line rather than starting the next one.
        body.replace(QStringLiteral("  •"), QStringLiteral("&nbsp;&nbsp;•"));
        html += QString("<span style=\"color:%1; font-family:'%2'; font-size:%3pt; font-weight:%4;\">%5</span>")
                    .arg(r.color.resolved().name(QColor::HexRgb), r.font.family())
                    .arg(r.font.pointSizeF())
                    .arg(r.font.weight())
                    .arg(body);
    }
    // pre-wrap keeps runs of spaces (the "  •  " separators) that HTML would collapse.
    setText("<p style=\"margin:0; white-space:pre-wrap;\">" + html + "</p>");
}
