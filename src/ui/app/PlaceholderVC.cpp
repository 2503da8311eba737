/*
 * Builds the symbol, heading and body column when the view loads, then positions it by hand there
 * and again on later resizes. The texts are stored at construction, so a subclass supplies nothing
 * but strings.
 */
#include "PlaceholderVC.h"

#include "BVTheme.h"
#include "BVViews.h"
#include "Symbols.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kSpacing = 14;
constexpr int kSideMargin = 32;
constexpr int kAboveCentre = 40;
} // namespace

PlaceholderVC::PlaceholderVC(Texts texts, QWidget* parent) : ViewController(parent), texts_(std::move(texts))
{
    // Reads the member, since the parameter has already been moved from.
    setTitle(texts_.title);
}

void PlaceholderVC::viewDidLoad()
{
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());

    stack_ = new QWidget(this);
    stack_->setObjectName("placeholder.stack");
    auto* column = new QVBoxLayout(stack_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    auto* symbol = new SymbolView(texts_.symbol, 44, BVNavyText());
    symbol->setObjectName("placeholder.symbol");
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    QLabel* heading = BVLabel(texts_.heading, true, BVNavyText(), 18);
    heading->setObjectName("placeholder.heading");
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);

    QLabel* body = BVLabel(texts_.body, false, BVSubInk(), 14.5);
    body->setObjectName("placeholder.body");
    body->setAlignment(Qt::AlignHCenter);
    column->addWidget(body);

    placeStack();
}

void PlaceholderVC::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    placeStack();
}

// On a 390 by 844 screen the column is 390 - 64 = 326 wide and centred at 422 - 40 = 382, so one
// 200 high starts at 282.
void PlaceholderVC::placeStack()
{
    // A resize can arrive before viewDidLoad has built the column.
    if (!stack_) return;
    const int w = qMax(0, width() - 2 * kSideMargin);
    const int h = stack_->layout()->totalHeightForWidth(w);
    const int centreY = height() / 2 - kAboveCentre;
    stack_->setGeometry(kSideMargin, centreY - h / 2, w, h);
}
