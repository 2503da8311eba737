#pragma once
// A word-wrapping label whose lines break only between phrases: at a line break of its text, or after
// the separator that parts two phrases ("Tổng thu: 1 đ  •  Tổng chi: 2 đ"). A phrase wider than the
// label by itself breaks at its spaces (a word wider than the label where its line ends), or, when
// asked, ends in "…". text() stays the text as set.

#include <QLabel>

class PhraseLabel : public QLabel {
  public:
    explicit PhraseLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // What parts two phrases; a line may end after it. "  •  " unless set.
    void setSeparator(const QString& separator);
    // A phrase too wide for a line by itself ends in "…" instead of wrapping.
    void setElideLongPhrases(bool elide);

    // The lines the text is drawn in at a width of the label.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The text with its phrases held together where they fit in width.
    QString heldTogether(int width) const;

    QString separator_ = QStringLiteral("  •  ");
    bool elideLongPhrases_ = false;
};
