#pragma once
// A label of runs in different colours and weights (an attributed text); its colours follow the style.

#include "Appearance.h"

#include <QFont>
#include <QLabel>

#include <vector>

struct TextRun {
    QString text;
    DynamicColor color;
    QFont font;
};

class RichLabel : public QLabel {
    Q_OBJECT
public:
    explicit RichLabel(QWidget* parent = nullptr);
    void setRuns(std::vector<TextRun> runs);
    const std::vector<TextRun>& runs() const { return runs_; }
    // The text without attributes.
    QString plainText() const;

private:
    void render();
    std::vector<TextRun> runs_;
};
