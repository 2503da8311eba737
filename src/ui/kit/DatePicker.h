#pragma once
// A wheel date picker, the Vietnamese way: day, month ("tháng 4") and year, and in the
// date-and-time mode also the hour and minute (24-hour). The date is seconds since 1970 in local
// time. setDate in code fires nothing; a user's turn of any wheel fires onChange.

#include <QWidget>

#include <functional>
#include <vector>

class PickerWheel;

class DatePicker : public QWidget {
    Q_OBJECT
public:
    // The numbers are those the phone platform gives its own two modes.
    enum class Mode { Date = 1, DateAndTime = 2 };

    // Starts at the present time (the main run loop's clock).
    explicit DatePicker(Mode mode = Mode::DateAndTime, QWidget* parent = nullptr);

    void setMode(Mode mode);

    // The date shown. What the wheels do not show (the seconds, and the time of day in the date
    // mode) stays as the last date set had it.
    double date() const;
    void setDate(double seconds);

    // The wheels in screen order: day, month, year[, hour, minute].
    const std::vector<PickerWheel*>& wheels() const { return wheels_; }
    PickerWheel* dayWheel() const { return day_; }
    PickerWheel* monthWheel() const { return month_; }
    PickerWheel* yearWheel() const { return year_; }
    PickerWheel* hourWheel() const { return hour_; }
    PickerWheel* minuteWheel() const { return minute_; }

    static constexpr int FirstYear = 1970;
    static constexpr int LastYear = 2100;

    std::function<void()> onChange;

    QSize sizeHint() const override;

private:
    void userTurned();
    void refreshDays(); // the day wheel holds the days of the chosen month
    void applyMode();

    Mode mode_;
    PickerWheel* day_;
    PickerWheel* month_;
    PickerWheel* year_;
    PickerWheel* hour_;
    PickerWheel* minute_;
    std::vector<PickerWheel*> wheels_;
    int second_ = 0;
};
