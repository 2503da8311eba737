#pragma once
// A word-wrapping label that no word can widen: a word wider than the label breaks where its line
// ends, instead of holding the label (and the page around it) as wide as the word. While every word
// fits, it measures and draws as a plain word-wrapping QLabel.

#include <QLabel>

class WrappingLabel : public QLabel {
  public:
    explicit WrappingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Whether it lays its own lines out at a width of its text: plain wrapping text with a word
    // wider than that.
    bool breaksWordsAt(int textWidth) const;
    int widestWord() const;
    int textWidth(int width) const;
    // The height of the lines at a width of the text.
    int ownHeight(int textWidth) const;

    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable int widestWord_ = -1;
};
