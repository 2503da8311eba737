/*
 * Fills a drop-down box with one button per matching house and hands the record behind a tapped
 * button to the owner. show() rebuilds the buttons from scratch and records each with its house in
 * shown_, which tapped() and buttons() later read. hide() and hideSoon() touch the box alone, so
 * shown_ keeps its entries while the box is hidden. The box belongs to the owner and is held
 * through a QPointer, which turns null once the box is destroyed.
 */
#include "BVHouseSuggestions.h"

#include "Appearance.h"
#include "BVTheme.h"
#include "ButtonTitle.h"
#include "DesktopBack.h"
#include "Fonts.h"
#include "RunLoop.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr double kHideDelay = 0.15; // lets a tap on a suggestion land after editing ends
} // namespace

BVHouseSuggestions::BVHouseSuggestions(QWidget* box, QString buttonName, Title title, Tapped tapped)
    : box_(box), buttonName_(std::move(buttonName)), title_(std::move(title)), tapped_(std::move(tapped))
{
    column_ = new QVBoxLayout(box);
    column_->setContentsMargins(6, 4, 6, 4);
    column_->setSpacing(2);
    box->hide();
    DesktopBack::setDropDown(box);
}

void BVHouseSuggestions::show(const Json& houses)
{
    // Deleting a button also takes it out of the column's layout. Where the button is already gone
    // its QPointer is null, and deleting null does nothing.
    for (auto& [button, house] : shown_)
        delete button.data();
    shown_.clear();
    if (!box_) return;
    if (houses.empty()) {
        box_->hide();
        return;
    }
    for (const Json& house : houses) {
        auto* button = new QPushButton(buttonTitle(title_(house)));
        button->setObjectName(buttonName_);
        button->setFlat(true);
        button->setFixedHeight(36);
        button->setFont(Fonts::system(15));
        button->setCursor(Qt::PointingHandCursor);
        // Tapping a suggestion must not end the name's editing first.
        button->setFocusPolicy(Qt::NoFocus);
        Appearance::follow(button, [button] {
            button->setStyleSheet(QString("QPushButton { border: none; background: transparent; text-align: "
                                          "left; padding: 0 4px; color: %1; }")
                                      .arg(BVNavyText().resolved().name()));
        });
        QObject::connect(button, &QPushButton::clicked, box_, [this, button] { tapped(button); });
        column_->addWidget(button);
        shown_.emplace_back(button, house);
    }
    box_->show();
}

void BVHouseSuggestions::hide()
{
    if (box_) box_->hide();
}

void BVHouseSuggestions::hideSoon()
{
    // The delayed call captures a copy of the QPointer instead of this object, so it still works
    // if the row or form is destroyed within the 0.15 seconds.
    RunLoop::main().after(kHideDelay, [box = box_] {
        if (box) box->hide();
    });
}

std::vector<QAbstractButton*> BVHouseSuggestions::buttons() const
{
    std::vector<QAbstractButton*> buttons;
    for (const auto& [button, house] : shown_)
        if (button) buttons.push_back(button);
    return buttons;
}

void BVHouseSuggestions::tapped(QAbstractButton* button)
{
    // The house is found by button identity rather than by title, so two houses with the same
    // title stay distinct.
    for (const auto& [candidate, house] : shown_) {
        if (candidate != button) continue;
        const Json record = house; // the owner may show other suggestions from here
        tapped_(record);
        return;
    }
}
