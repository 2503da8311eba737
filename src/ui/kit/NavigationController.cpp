#include "NavigationController.h"

#include "Fonts.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeight = 44;
constexpr int kPromptHeight = 30;
const char* kOwnedElsewhere = "kit.ownedElsewhere";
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

    auto* row = new QWidget(this);
    row->setFixedHeight(kBarHeight);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(8, 0, 8, 0);
    left_ = new QWidget(row);
    right_ = new QWidget(row);
    leftLayout_ = new QHBoxLayout(left_);
    rightLayout_ = new QHBoxLayout(right_);
    for (auto* l : {leftLayout_, rightLayout_}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
    }
    title_ = new QLabel(row);
    title_->setObjectName("kit.navigationBar.title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents); // taps reach the buttons over its ends
    // The title centres on the whole bar; the buttons stand over its ends.
    grid->addWidget(title_, 0, 0, 1, 3);
    grid->addWidget(left_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(right_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    outer->addWidget(row);
    setAppearance(appearance_);
}

void NavigationBar::setAppearance(const NavigationBarAppearance& appearance)
{
    appearance_ = appearance;
    title_->setFont(appearance_.titleFont);
    Appearance::bind(title_, QPalette::WindowText, appearance_.titleColor);
    Appearance::bind(prompt_, QPalette::WindowText, appearance_.titleColor);
    for (auto* b : findChildren<QToolButton*>()) Appearance::bind(b, QPalette::ButtonText, appearance_.tint);
    update();
}

QString NavigationBar::titleText() const
{
    return title_->text();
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
        const DynamicColor tint = appearance_.tint;
        const QString symbol = item.symbol;
        Appearance::follow(b, [b, tint, symbol] { b->setIcon(QIcon(Symbols::pixmap(symbol, 22, tint.resolved()))); });
        b->setIconSize(QSize(22, 22));
        b->setToolTip(item.symbol);
    } else {
        b->setText(item.title);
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
    title_->setText(top ? top->title() : QString());
    const QString prompt = top ? top->prompt() : QString();
    prompt_->setText(prompt);
    prompt_->setVisible(!prompt.isEmpty());
    if (!top) return;
    if (back) {
        BarButtonItem item = BarButtonItem::withTitle("‹ " + backTitle, back);
        item.objectName = "kit.bar.back";
        backButton_ = static_cast<QToolButton*>(makeButton(item));
        backTitle_ = backTitle;
        leftLayout_->addWidget(backButton_);
    }
    for (const auto& item : top->rightBarButtons()) rightLayout_->addWidget(makeButton(item));
    fitBackTitle();
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitBackTitle();
}

void NavigationBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitBackTitle();
}

// As on a phone, a back title that would run into the centred title shrinks to the chevron alone.
void NavigationBar::fitBackTitle()
{
    if (!backButton_) return;
    const QString full = "‹ " + backTitle_;
    const int titleWidth = QFontMetrics(title_->font()).horizontalAdvance(title_->text());
    const int room = (width() - titleWidth) / 2 - 8 /* bar margin */ - 8 /* gap */ - 8 /* padding */;
    const int needed = QFontMetrics(backButton_->font()).horizontalAdvance(full);
    backButton_->setText(!isVisible() || needed <= room ? full : QString("‹"));
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), appearance_.background.resolved());
}

NavigationController::NavigationController(ViewController* root, QWidget* parent) : ViewController(parent)
{
    setObjectName("kit.navigationController");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new NavigationBar(this);
    layout->addWidget(bar_);
    content_ = new QWidget(this);
    contentLayout_ = new QStackedLayout(content_);
    layout->addWidget(content_, 1);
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
