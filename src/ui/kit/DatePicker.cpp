#include "DatePicker.h"

#include "Dates.h"
#include "PickerWheel.h"

#include <QHBoxLayout>

#include <algorithm>

namespace {

QStringList numbers(int from, int to, bool twoDigits)
{
    QStringList items;
    for (int n = from; n <= to; ++n) items << (twoDigits ? QString("%1").arg(n, 2, 10, QChar('0')) : QString::number(n));
    return items;
}

} // namespace

DatePicker::DatePicker(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode)
{
    setObjectName("kit.datePicker");
    QStringList months;
    for (int m = 1; m <= 12; ++m) months << QString("tháng %1").arg(m);
    day_ = new PickerWheel(numbers(1, 31, false));
    month_ = new PickerWheel(months);
    year_ = new PickerWheel(numbers(FirstYear, LastYear, false));
    hour_ = new PickerWheel(numbers(0, 23, true));
    minute_ = new PickerWheel(numbers(0, 59, true));
    wheels_ = {day_, month_, year_, hour_, minute_};
    const char* names[] = {"kit.datePicker.day", "kit.datePicker.month", "kit.datePicker.year",
                           "kit.datePicker.hour", "kit.datePicker.minute"};
    const int stretch[] = {2, 4, 3, 2, 2};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < wheels_.size(); ++i) {
        wheels_[i]->setObjectName(names[i]);
        wheels_[i]->onChange = [this] { userTurned(); };
        row->addWidget(wheels_[i], stretch[i]);
    }
    setDate(nowSeconds());
    applyMode();
}

void DatePicker::setMode(Mode mode)
{
    mode_ = mode;
    applyMode();
}

void DatePicker::applyMode()
{
    const bool time = mode_ == Mode::DateAndTime;
    hour_->setVisible(time);
    minute_->setVisible(time);
}

double DatePicker::date() const
{
    return makeLocalDate(FirstYear + year_->selectedIndex(), month_->selectedIndex() + 1, day_->selectedIndex() + 1,
                         hour_->selectedIndex(), minute_->selectedIndex(), second_);
}

void DatePicker::setDate(double seconds)
{
    const DateParts parts = localParts(seconds);
    year_->setSelectedIndex(std::clamp(parts.year, int(FirstYear), int(LastYear)) - FirstYear);
    month_->setSelectedIndex(parts.month - 1);
    refreshDays();
    day_->setSelectedIndex(parts.day - 1);
    hour_->setSelectedIndex(parts.hour);
    minute_->setSelectedIndex(parts.minute);
    second_ = parts.second;
}

void DatePicker::refreshDays()
{
    const int days = daysInMonth(FirstYear + year_->selectedIndex(), month_->selectedIndex() + 1);
    if (day_->count() != days) day_->setItems(numbers(1, days, false)); // 31 April becomes 30 April
}

void DatePicker::userTurned()
{
    refreshDays();
    if (onChange) onChange();
}

QSize DatePicker::sizeHint() const
{
    return QSize(320, PickerWheel::RowHeight * 6);
}
