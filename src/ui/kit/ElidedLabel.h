#pragma once
// A one-line label whose text ends in "…" where its width is too short; text() keeps the whole
// text. It asks for no width of its own, so the row it stands in keeps its place.

#include <QLabel>

class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
