#pragma once
// A word-wrapping label of runs in different colours and weights (an attributed text); its colours
// follow the style. Plain text set with setText shows in the label's font and text colour.
//
// It lays its text out itself, once per width, and keeps the answers: a list asks each row's labels
// for their sizes many times while rows are made and placed, and a label laying its text out anew
// for every question made typing into a search field slow.

#include "Appearance.h"

#include <QFont>
#include <QLabel>

#include <array>
#include <memory>
#include <vector>

class QTextLayout;

struct TextRun {
    QString text;
    DynamicColor color;
    QFont font;
};

class RichLabel : public QLabel {
    Q_OBJECT
public:
    explicit RichLabel(QWidget* parent = nullptr);
    ~RichLabel() override;

    // Sets the runs; text() is then their text without attributes. Text set afterwards with
    // setText shows plainly.
    void setRuns(std::vector<TextRun> runs);
    const std::vector<TextRun>& runs() const { return runs_; }
    // The text without attributes.
    QString plainText() const { return text(); }
    // The lines the text is drawn in at a width of its text area.
    QStringList lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the laid-out text was made from; a change of any of it makes it again.
    struct Source {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        bool wordWrap = true;
        bool operator==(const Source&) const = default;
    };
    // The text laid out, made again when its source changed.
    QTextLayout& textLayout() const;
    // Lays the text out in lines at width (points); returns their height.
    qreal layOut(qreal width) const;
    // The text's height at a width, remembered for the last few widths.
    int textHeight(int width) const;
    void forget();
    QMargins textMargins() const;

    std::vector<TextRun> runs_;
    QString runsText_; // the text the runs were set with
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable Source source_;
    mutable qreal laidWidth_ = -1;  // the width the lines were last laid out at
    mutable qreal naturalWidth_ = 0; // the widest line where nothing wraps
    mutable int unwrappedHeight_ = 0;
    mutable int widestWord_ = 0;
    mutable std::array<std::pair<int, int>, 4> heights_{};
    mutable int nextHeight_ = 0;
};
