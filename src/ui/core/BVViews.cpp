#include "BVViews.h"

#include "BVTheme.h"
#include "ButtonTitle.h"
#include "DoneBar.h"
#include "ElidedLabel.h"
#include "Fonts.h"
#include "PhraseLabel.h"
#include "SearchBar.h"
#include "TextField.h"
#include "ViewController.h"
#include "WrappingLabel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>
#include <qdrawutil.h>

namespace {

// The card's soft shadow: black at 0.07, blurred 24, 3 lower, corners 6. Blurred once, through the
// same drop-shadow effect, for a small card; painted stretched around any card.
constexpr int kShadowBlur = 24;
constexpr int kShadowDrop = 3;
constexpr int kCardCorner = 6;
// Wide enough that its edges' middles are unaffected by the blurred corners.
constexpr int kShadowSample = 4 * (kShadowBlur + kCardCorner);
constexpr int kShadowCornerSlice = 2 * kShadowBlur + kCardCorner + 2;

const QPixmap& cardShadowPixmap()
{
    static const QPixmap pixmap = [] {
        QPainterPath card;
        card.addRoundedRect(QRectF(0, 0, kShadowSample, kShadowSample), kCardCorner, kCardCorner);
        QGraphicsScene scene;
        auto* item = scene.addPath(card, Qt::NoPen, Qt::black);
        // The shadow is cast far below the sample, so it can be cut out without the sample on it.
        const int away = kShadowSample + 4 * kShadowBlur;
        auto* shadow = new QGraphicsDropShadowEffect();
        shadow->setColor(QColor(0, 0, 0, qRound(0.07 * 255)));
        shadow->setBlurRadius(kShadowBlur);
        shadow->setOffset(0, away + kShadowDrop);
        item->setGraphicsEffect(shadow);
        const QRect all(-kShadowBlur, -kShadowBlur, kShadowSample + 2 * kShadowBlur,
                        away + kShadowDrop + kShadowSample + 2 * kShadowBlur);
        QImage whole(all.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter p(&whole);
        scene.render(&p, QRectF(whole.rect()), QRectF(all));
        p.end();
        const int side = kShadowSample + 2 * kShadowBlur;
        return QPixmap::fromImage(whole.copy(0, away + kShadowDrop, side, side));
    }();
    return pixmap;
}

// The card's shadow rectangle for a card at geometry.
QRect cardShadowRect(const QRect& geometry)
{
    return geometry.translated(0, kShadowDrop).adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur, kShadowBlur);
}

// A graphics effect would re-render the whole card, however tall, on every change inside it; the
// card's parent paints the shadow instead, under the card, only where it is repainted anyway.
class CardView : public QWidget {
  public:
    CardView() { setObjectName("BVCardView"); }
    void setCornerRadius(double radius)
    {
        radius_ = radius;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius_, radius_);
        p.fillPath(path, BVSheet().resolved());
        p.strokePath(path, QPen(BVHairlineBorder().resolved(), 0.5));
    }

    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ParentAboutToChange:
            if (parentWidget()) {
                parentWidget()->removeEventFilter(this);
                parentWidget()->update(cardShadowRect(geometry()));
            }
            break;
        case QEvent::ParentChange:
            if (parentWidget()) parentWidget()->installEventFilter(this);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (parentWidget()) {
                parentWidget()->update(cardShadowRect(shadowDrawnAt_));
                parentWidget()->update(cardShadowRect(geometry()));
            }
            shadowDrawnAt_ = geometry();
            break;
        default:
            break;
        }
        return QWidget::event(e);
    }

    // The parent paints itself first, then the shadow; the card and its siblings go on top.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || watched != parentWidget() || isHidden()) return false;
        static_cast<QObject*>(watched)->event(e);
        const QRect target = cardShadowRect(geometry());
        if (static_cast<QPaintEvent*>(e)->region().intersects(target)) {
            QPainter p(parentWidget());
            const QPixmap& shadow = cardShadowPixmap();
            const int slice = qMin(kShadowCornerSlice, qMin(target.width(), target.height()) / 2);
            const QMargins margins(slice, slice, slice, slice);
            qDrawBorderPixmap(
                &p, target, margins, shadow, shadow.rect(),
                QMargins(kShadowCornerSlice, kShadowCornerSlice, kShadowCornerSlice, kShadowCornerSlice));
        }
        return true;
    }

  private:
    QRect shadowDrawnAt_;
    double radius_ = kCardCorner;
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
        // Only editing ends: with no field being edited, moving the focus would take it from a button
        // still held down (the press gave it the focus), and its click would be lost.
        QWidget* editing = QApplication::focusWidget();
        if (!qobject_cast<QLineEdit*>(editing) && !qobject_cast<QTextEdit*>(editing) &&
            !qobject_cast<QAbstractSpinBox*>(editing))
            return false;
        if (action_) action_();
        return false; // never cancels the tap
    }

  private:
    ViewController* controller_;
    std::function<void()> action_;
};

// Runs the action on a tap of the label: a press, then a release inside it.
class LabelTap : public QObject {
  public:
    LabelTap(QLabel* label, std::function<void()> action) : QObject(label), action_(std::move(action))
    {
        label->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The press is taken too, so that the release comes back to the label.
        if (event->type() == QEvent::MouseButtonPress) return true;
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        if (static_cast<QWidget*>(watched)->rect().contains(e->position().toPoint())) action_();
        return true;
    }

  private:
    std::function<void()> action_;
};

// A label in the bold or regular system font of size points, plain text in color.
QLabel* styledLabel(QLabel* label, bool bold, const DynamicColor& color, double size)
{
    label->setFont(bold ? Fonts::bold(size) : Fonts::system(size));
    label->setTextFormat(Qt::PlainText);
    Appearance::bind(label, QPalette::WindowText, color);
    return label;
}

} // namespace

QLabel* BVLabel(const QString& text, bool bold, const DynamicColor& color, double size)
{
    return styledLabel(new WrappingLabel(text), bold, color, size);
}

QLabel* BVOneLineLabel(const QString& text, bool bold, const DynamicColor& color, double size)
{
    return styledLabel(new ElidedLabel(text), bold, color, size);
}

PhraseLabel* BVPhraseLabel(const QString& text, bool bold, const DynamicColor& color, double size)
{
    auto* label = new PhraseLabel(text);
    styledLabel(label, bold, color, size);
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

void BVSetCardCornerRadius(QWidget* card, double radius)
{
    if (auto* view = dynamic_cast<CardView*>(card)) view->setCornerRadius(radius);
}

QWidget* BVHairlineView()
{
    return new HairlineView();
}

SegmentedControl::Look BVSegmentLook(double points)
{
    SegmentedControl::Look look;
    look.selectedTint = BVNavy();
    look.selectedText = DynamicColor(QColor(255, 255, 255));
    look.text = BVInk();
    look.selectedFont = Fonts::bold(points);
    look.font = Fonts::system(points);
    return look;
}

void BVStyleListSegment(SegmentedControl* segments)
{
    segments->setFixedHeight(32);
    segments->setLook(BVSegmentLook(13));
}

QPushButton* BVFlatTextButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(buttonTitle(title), parent);
    button->setFlat(true);
    button->setFont(Fonts::bold(14.5));
    button->setCursor(Qt::PointingHandCursor);
    Appearance::bind(button, QPalette::ButtonText, BVNavyText());
    return button;
}

BVMonthRow BVMonthPagerRow(QWidget* parent, const QString& name, double titlePoints,
                           std::function<void()> onPrev, std::function<void()> onNext,
                           std::function<void()> onTitle)
{
    QPushButton* prev = BVFlatTextButton("‹ Trước", parent);
    prev->setObjectName(name + ".prevMonth");
    QObject::connect(prev, &QPushButton::clicked, parent, [onPrev] { onPrev(); });
    QPushButton* next = BVFlatTextButton("Sau ›", parent);
    next->setObjectName(name + ".nextMonth");
    QObject::connect(next, &QPushButton::clicked, parent, [onNext] { onNext(); });
    QLabel* title = BVLabel("", true, BVNavyText(), titlePoints);
    title->setObjectName(name + ".monthTitle");
    title->setAlignment(Qt::AlignCenter);
    title->setCursor(Qt::PointingHandCursor);
    new LabelTap(title, std::move(onTitle));

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addWidget(prev, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(next, 0, Qt::AlignVCenter);
    return {row, title};
}

DoneBar* BVDoneToolbar()
{
    return new DoneBar();
}

SearchBar* BVListSearchBar(ViewController* screen, const QString& name, const QString& placeholder,
                           std::function<void()> reload)
{
    auto* bar = new SearchBar(placeholder, screen);
    bar->setObjectName(name);
    bar->field()->setInputAccessory(BVDoneToolbar());
    bar->onTextChanged = [reload](const QString&) { reload(); };
    bar->onSearch = [screen] { screen->endEditing(); };
    bar->onCancel = [screen, bar, reload] {
        bar->setText("");
        screen->endEditing();
        reload();
    };
    return bar;
}

void BVStyleAccountField(TextField* field, double points, int height, int rightPadding)
{
    TextField::Look look;
    look.background = BVFieldBG();
    look.text = BVInk();
    look.border = BVDynamic(QColor(60, 60, 67, 74), QColor(84, 84, 88, 153));
    look.borderWidth = 1;
    look.cornerRadius = 10;
    look.leftPadding = 12;
    look.rightPadding = rightPadding;
    field->setLook(look);
    Appearance::bind(field, QPalette::Highlight, BVNavy());
    field->setFont(Fonts::system(points));
    field->setFixedHeight(height);
    field->setInputAccessory(BVDoneToolbar());
}

void BVInstallTapToDismiss(ViewController* controller, std::function<void()> action)
{
    new TapToDismiss(controller, std::move(action));
}
