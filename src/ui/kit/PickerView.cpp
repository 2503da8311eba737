#include "PickerView.h"

#include "Fonts.h"

#include <QHBoxLayout>

PickerView::PickerView(QWidget* parent) : QWidget(parent)
{
    setObjectName("kit.picker");
    look_.font = Fonts::system(21);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    setMinimumHeight(RowHeight * 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PickerView::setComponents(const std::vector<QStringList>& components)
{
    // The old wheels may be the very ones whose turn led here, so they go later; silenced and out
    // of sight meanwhile, so no stale wheel reports under a new component's number.
    for (PickerWheel* w : wheels_) {
        w->onChange = nullptr;
        w->hide();
        w->deleteLater();
    }
    wheels_.clear();
    for (const QStringList& titles : components) {
        auto* w = new PickerWheel(titles, this);
        w->setObjectName("kit.picker.wheel");
        w->setLook(look_);
        const int component = numberOfComponents();
        w->onChange = [this, w, component] {
            if (onSelect) onSelect(component, w->selectedIndex());
        };
        layout()->addWidget(w);
        wheels_.push_back(w);
    }
}

int PickerView::numberOfRows(int component) const
{
    const PickerWheel* w = wheel(component);
    return w ? w->count() : 0;
}

QString PickerView::titleFor(int component, int row) const
{
    const PickerWheel* w = wheel(component);
    return w ? w->itemText(row) : QString();
}

int PickerView::selectedRow(int component) const
{
    const PickerWheel* w = wheel(component);
    return w ? w->selectedIndex() : -1;
}

void PickerView::selectRow(int row, int component)
{
    if (PickerWheel* w = wheel(component)) w->setSelectedIndex(row);
}

PickerWheel* PickerView::wheel(int component) const
{
    return component >= 0 && component < numberOfComponents() ? wheels_[component] : nullptr;
}

QRect PickerView::rowRect(int component, int row) const
{
    const PickerWheel* w = wheel(component);
    return w ? w->itemRect(row) : QRect();
}

void PickerView::setLook(const Look& look)
{
    look_ = look;
    for (PickerWheel* w : wheels_)
        w->setLook(look_);
}
