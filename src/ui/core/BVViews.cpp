#include "BVViews.h"

#include "BVTheme.h"
#include "DoneBar.h"
#include "Fonts.h"
#include "ViewController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>

namespace {

class CardView : public QWidget {
public:
    CardView()
    {
        setObjectName("BVCardView");
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(0.07 * 255)));
        shadow->setBlurRadius(24); // Qt's blur radius is about twice the phone's shadow radius
        shadow->setOffset(0, 3);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        p.fillPath(path, BVSheet().resolved());
        p.strokePath(path, QPen(BVHairlineBorder().resolved(), 0.5));
    }
};

class HairlineView : public QWidget {
public:
    HairlineView()
    {
        setObjectName("BVHairlineView");
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), BVHairline().resolved());
    }
};

// Watches the app's mouse releases and runs the action for those inside the screen, letting them through.
class TapToDismiss : public QObject {
public:
    TapToDismiss(ViewController* controller, std::function<void()> action)
        : QObject(controller), controller_(controller), action_(std::move(action))
    {
        setObjectName("BVTapToDismiss");
        qApp->installEventFilter(this);
    }
    ~TapToDismiss() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        if (target != controller_ && !controller_->isAncestorOf(target)) return false;
        // A tap into a field starts editing there; ending it at once would undo the tap.
        if (qobject_cast<QLineEdit*>(target) || qobject_cast<QTextEdit*>(target) ||
            qobject_cast<QAbstractSpinBox*>(target) || qobject_cast<QTextEdit*>(target->parentWidget()))
            return false;
        if (action_) action_();
        return false; // never cancels the tap
    }

private:
    ViewController* controller_;
    std::function<void()> action_;
};

} // namespace

QLabel* BVLabel(const QString& text, bool bold, const DynamicColor& color, double size)
{
    auto* label = new QLabel(text);
    label->setFont(bold ? Fonts::bold(size) : Fonts::system(size));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    Appearance::bind(label, QPalette::WindowText, color);
    return label;
}

QLabel* BVMoneyLabel(const QString& text, bool bold, const DynamicColor& color, double size)
{
    QLabel* label = BVLabel(text, bold, color, size);
    label->setFont(Fonts::monospacedDigits(size, bold ? QFont::Bold : QFont::DemiBold));
    return label;
}

QWidget* BVCardView()
{
    return new CardView();
}

QWidget* BVHairlineView()
{
    return new HairlineView();
}

DoneBar* BVDoneToolbar()
{
    return new DoneBar();
}

void BVInstallTapToDismiss(ViewController* controller, std::function<void()> action)
{
    new TapToDismiss(controller, std::move(action));
}
