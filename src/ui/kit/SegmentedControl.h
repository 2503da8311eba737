#pragma once
// Segments in a row, one selected or none (-1). Code that sets the selection fires nothing;
// a user's tap fires onChange.

#include "Appearance.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    static constexpr int NoSegment = -1;
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    int count() const { return static_cast<int>(titles_.size()); }
    QString titleAt(int index) const { return titles_.value(index); }

    struct Look {
        DynamicColor selectedTint{QColor(14, 58, 93)};
        DynamicColor selectedText{QColor(255, 255, 255)};
        DynamicColor text{QColor(26, 31, 41), QColor(237, 241, 247)};
        DynamicColor background{QColor(118, 118, 128, 31), QColor(118, 118, 128, 61)};
        QFont selectedFont;
        QFont font;
    };
    void setLook(const Look& look);
    const Look& look() const { return look_; }

    QRect segmentRect(int index) const;
    std::function<void()> onChange;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList titles_;
    int selected_ = NoSegment;
    Look look_;
};
