#include "NavigationController.h"

#include "ButtonTitle.h"
#include "DesktopBack.h"
#include "Focus.h"
#include "Fonts.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kBarHeight = 44;
constexpr int kPromptHeight = 30;
constexpr int kBarMargin = 8;
constexpr int kGap = 8;
const char* kOwnedElsewhere = "kit.ownedElsewhere";
const char* kSymbol = "kit.symbol"; // the symbol a bar button shows, tinted with the bar's tint
} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("kit.navigationBar");
    appearance_.titleFont = Fonts::bold(17);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    prompt_ = new QLabel(this);
    prompt_->setObjectName("kit.navigationBar.prompt");
    prompt_->setAlignment(Qt::AlignCenter);
    prompt_->setFixedHeight(kPromptHeight);
    prompt_->setFont(Fonts::system(13));
    prompt_->hide();
    outer->addWidget(prompt_);

    // The row is laid out by hand (layoutRow): the buttons keep their natural widths at the ends, and
    // the title centres on the bar when it fits between them, else takes the room left and elides.
    row_ = new QWidget(this);
    row_->setFixedHeight(kBarHeight);
    left_ = new QWidget(row_);
    right_ = new QWidget(row_);
    leftLayout_ = new QHBoxLayout(left_);
    rightLayout_ = new QHBoxLayout(right_);
    for (auto* l : {leftLayout_, rightLayout_}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
    }
    title_ = new QLabel(row_);
    title_->setObjectName("kit.navigationBar.title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    // Only the buttons take clicks in the bar.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->lower();
    row_->installEventFilter(this);
    outer->addWidget(row_);
    setAppearance(appearance_);
}

void NavigationBar::setAppearance(const NavigationBarAppearance& appearance)
{
    appearance_ = appearance;
    title_->setFont(appearance_.titleFont);
    Appearance::bind(title_, QPalette::WindowText, appearance_.titleColor);
    Appearance::bind(prompt_, QPalette::WindowText, appearance_.titleColor);
    for (auto* b : findChildren<QToolButton*>()) {
        Appearance::bind(b, QPalette::ButtonText, appearance_.tint);
        tintSymbol(b);
    }
    layoutRow(); // the title's font decides its width
    update();
}

void NavigationBar::tintSymbol(QToolButton* button)
{
    const QString symbol = button->property(kSymbol).toString();
    if (!symbol.isEmpty()) button->setIcon(QIcon(Symbols::pixmap(symbol, 22, appearance_.tint.resolved())));
}

QString NavigationBar::titleText() const
{
    return fullTitle_;
}

QString NavigationBar::promptText() const
{
    return prompt_->isHidden() ? QString() : prompt_->text();
}

QWidget* NavigationBar::makeButton(const BarButtonItem& item)
{
    auto* b = new QToolButton();
    b->setObjectName(item.objectName.isEmpty() ? "kit.bar." + (item.title.isEmpty() ? item.symbol : item.title)
                                               : item.objectName);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Fonts::system(17));
    Appearance::bind(b, QPalette::ButtonText, appearance_.tint);
    if (!item.symbol.isEmpty()) {
        b->setProperty(kSymbol, item.symbol);
        // In the bar's tint now, at each style change and at each new appearance: one set after the
        // button was made (the stack's first screen is shown before the app styles its bar) reaches it.
        Appearance::follow(b, [this, b] { tintSymbol(b); });
        b->setIconSize(QSize(22, 22));
        b->setToolTip(item.symbol);
    } else {
        b->setText(buttonTitle(item.title));
    }
    b->setStyleSheet("QToolButton { border: none; background: transparent; padding: 4px; }");
    auto action = item.action;
    QObject::connect(b, &QToolButton::clicked, b, [action] {
        if (action) action();
    });
    return b;
}

void NavigationBar::show(ViewController* top, const QString& backTitle, std::function<void()> back)
{
    auto clear = [](QHBoxLayout* layout) {
        while (QLayoutItem* it = layout->takeAt(0)) {
            if (it->widget()) it->widget()->deleteLater();
            delete it;
        }
    };
    clear(leftLayout_);
    clear(rightLayout_);
    backButton_ = nullptr;
    backTitle_.clear();
    fullTitle_ = top ? top->title() : QString();
    title_->setText(fullTitle_);
    const QString prompt = top ? top->prompt() : QString();
    prompt_->setText(prompt);
    prompt_->setVisible(!prompt.isEmpty());
    if (!top) {
        layoutRow();
        return;
    }
    if (back) {
        BarButtonItem item = BarButtonItem::withTitle("‹ " + backTitle, back);
        item.objectName = "kit.bar.back";
        backButton_ = static_cast<QToolButton*>(makeButton(item));
        backTitle_ = backTitle;
        leftLayout_->addWidget(backButton_);
    }
    for (const auto& item : top->rightBarButtons()) rightLayout_->addWidget(makeButton(item));
    // A widget put into a bar already on screen stays hidden until shown (Qt only queues its show),
    // and the row is measured now: a hidden button would get no room and never be seen.
    for (QHBoxLayout* layout : {leftLayout_, rightLayout_})
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* button = layout->itemAt(i)->widget()) button->show();
    layoutRow();
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

bool NavigationBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == row_ && event->type() == QEvent::Resize) layoutRow();
    return QWidget::eventFilter(watched, event);
}

void NavigationBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutRow();
}

// As on a phone: a back title that would run into the centred title shrinks to the chevron alone; a
// title too long for the middle moves off centre into the room between the buttons and elides there.
void NavigationBar::layoutRow()
{
    // In a widened window the bar's items stand over the centred content.
    const int band = qMin(row_->width(), kReadableWidth);
    const int x0 = (row_->width() - band) / 2;
    const int w = band;
    const int h = kBarHeight;
    // Rounded up, with a point to spare: a title measured a fraction short would be elided.
    const int titleWidth = fullTitle_.isEmpty()
                               ? 0
                               : int(std::ceil(QFontMetricsF(title_->font()).horizontalAdvance(fullTitle_))) + 2;
    if (backButton_) {
        const QString full = "‹ " + backTitle_;
        const int room = (w - titleWidth) / 2 - kBarMargin - kGap - 8 /* padding */;
        const int needed = QFontMetrics(backButton_->font()).horizontalAdvance(full);
        // Before the bar is first shown its width is not known yet: the full title until then.
        backButton_->setText(buttonTitle(!isVisible() || needed <= room ? full : QString("‹")));
    }
    leftLayout_->activate();
    rightLayout_->activate();
    const QSize leftSize = leftLayout_->count() ? left_->sizeHint() : QSize(0, 0);
    const QSize rightSize = rightLayout_->count() ? right_->sizeHint() : QSize(0, 0);
    left_->setGeometry(x0 + kBarMargin, (h - leftSize.height()) / 2, leftSize.width(), leftSize.height());
    right_->setGeometry(x0 + w - kBarMargin - rightSize.width(), (h - rightSize.height()) / 2, rightSize.width(),
                        rightSize.height());
    left_->setVisible(leftLayout_->count() > 0);
    right_->setVisible(rightLayout_->count() > 0);
    const int from = kBarMargin + leftSize.width() + (leftSize.width() ? kGap : 0);
    const int to = w - kBarMargin - rightSize.width() - (rightSize.width() ? kGap : 0);
    const int room = qMax(0, to - from);
    QRect titleRect((w - titleWidth) / 2, 0, titleWidth, h);
    if (titleRect.left() < from || titleRect.right() > to) {
        titleRect = QRect(from, 0, room, h);
        if (titleWidth < room) titleRect = QRect((from + to - titleWidth) / 2, 0, titleWidth, h);
    }
    title_->setText(titleRect.width() >= titleWidth
                        ? fullTitle_
                        : QFontMetrics(title_->font()).elidedText(fullTitle_, Qt::ElideRight, titleRect.width()));
    title_->setGeometry(titleRect.translated(x0, 0));
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), appearance_.background.resolved());
}

NavigationController::NavigationController(ViewController* root, QWidget* parent) : ViewController(parent)
{
    setObjectName("kit.navigationController");
    DesktopBack::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new NavigationBar(this);
    layout->addWidget(bar_);
    auto* area = new QWidget(this);
    auto* centring = new QHBoxLayout(area);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    content_ = new QWidget(area);
    content_->setMaximumWidth(kReadableWidth);
    contentLayout_ = new QStackedLayout(content_);
    // The content takes all the width up to its maximum; the spacers share what is left.
    centring->addStretch(1);
    centring->addWidget(content_, 1000);
    centring->addStretch(1);
    layout->addWidget(area, 1);
    if (root) setViewControllers({root});
}

NavigationController::~NavigationController()
{
    // Screens owned elsewhere must outlive this container.
    for (ViewController* vc : stack_)
        if (vc->property(kOwnedElsewhere).toBool()) {
            contentLayout_->removeWidget(vc);
            vc->setParent(nullptr);
        }
}

void NavigationController::setOwnedElsewhere(ViewController* vc, bool owned)
{
    vc->setProperty(kOwnedElsewhere, owned);
}

void NavigationController::adopt(ViewController* vc)
{
    vc->nav_ = this;
    // Built before it joins the layout: a stacked layout shows a widget at once when it is the only
    // one, and children made in an already visible widget would stay hidden.
    vc->loadViewIfNeeded();
    contentLayout_->addWidget(vc);
    connect(vc, &ViewController::navigationItemChanged, this, &NavigationController::refreshBar,
            Qt::UniqueConnection);
}

void NavigationController::release(ViewController* vc)
{
    Focus::endEditingIn(vc);
    disconnect(vc, &ViewController::navigationItemChanged, this, &NavigationController::refreshBar);
    contentLayout_->removeWidget(vc);
    vc->hide();
    vc->nav_ = nullptr;
    if (shown_ == vc) shown_ = nullptr;
    vc->setParent(nullptr);
    if (!vc->property(kOwnedElsewhere).toBool()) vc->deleteLater();
}

void NavigationController::push(ViewController* vc, bool)
{
    if (!vc) return;
    adopt(vc);
    stack_.push_back(vc);
    showTop();
}

bool NavigationController::pop(bool)
{
    if (stack_.size() < 2) return false;
    ViewController* top = stack_.back();
    stack_.pop_back();
    release(top);
    showTop();
    return true;
}

void NavigationController::popToRoot(bool)
{
    while (stack_.size() > 1) {
        ViewController* top = stack_.back();
        stack_.pop_back();
        release(top);
    }
    showTop();
}

void NavigationController::setViewControllers(std::vector<ViewController*> stack, bool)
{
    std::vector<ViewController*> old = stack_;
    stack_.clear();
    for (ViewController* vc : old)
        if (std::find(stack.begin(), stack.end(), vc) == stack.end()) release(vc);
    for (ViewController* vc : stack) {
        if (std::find(old.begin(), old.end(), vc) == old.end()) adopt(vc);
        stack_.push_back(vc);
    }
    showTop();
}

void NavigationController::showTop()
{
    ViewController* top = topViewController();
    if (top && top != shown_) {
        // A stack off screen (a tab not chosen, a window not shown yet) does not make its top
        // screen load its data now: that waits until the stack comes into view.
        const bool onScreen = isVisible();
        if (shown_) Focus::endEditingIn(shown_);
        if (onScreen) top->notifyWillAppear();
        contentLayout_->setCurrentWidget(top);
        shown_ = top;
        if (onScreen) top->notifyDidAppear();
        appearancePending_ = !onScreen;
    }
    refreshBar();
    emit stackChanged();
}

void NavigationController::refreshBar()
{
    ViewController* top = topViewController();
    QString backTitle;
    std::function<void()> back;
    if (stack_.size() > 1) {
        backTitle = stack_[stack_.size() - 2]->title();
        back = [this] { pop(true); };
    }
    bar_->show(top, backTitle, back);
}

void NavigationController::viewWillAppear()
{
    appearancePending_ = false;
    if (ViewController* top = topViewController()) top->notifyWillAppear();
}

void NavigationController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    // Shown on its own, not through a container that tells it it appears.
    if (!appearancePending_) return;
    appearancePending_ = false;
    if (ViewController* top = topViewController()) {
        top->notifyWillAppear();
        top->notifyDidAppear();
    }
}
