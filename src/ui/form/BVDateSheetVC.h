#pragma once
// The bottom sheet in which a date, or a date and a time, is picked on wheels: "Huỷ", a title and
// "Xong" over the picker, on a dimmed view of the screen underneath. Presented with
// Presenter::presentOverScreen; the presenter sets picker()'s date once it is shown. It hands the
// picked date to onDone and closes; "Huỷ" or a tap on the dim runs cancelHandler and closes.

#include "DatePicker.h"
#include "ViewController.h"

#include <QString>

#include <functional>

class QPushButton;

class BVDateSheetVC : public ViewController {
    Q_OBJECT
public:
    explicit BVDateSheetVC(QWidget* parent = nullptr);

    // The wheels; null until the sheet's view has loaded (it is presented).
    DatePicker* picker() const { return picker_; }

    std::function<void(double date)> onDone;
    std::function<void()> cancelHandler;

    DatePicker::Mode pickerMode() const { return pickerMode_; }
    void setPickerMode(DatePicker::Mode mode) { pickerMode_ = mode; }
    QString sheetTitle() const { return sheetTitle_; }
    void setSheetTitle(const QString& title) { sheetTitle_ = title; }

    // "Huỷ" and the dim: cancelHandler, then close.
    void onCancel();
    // "Xong": onDone with the picker's date, then close.
    void onDoneTap();

    // The parts a test taps.
    QWidget* dimArea() const { return dim_; }
    QWidget* sheet() const { return sheet_; }

protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent* event) override;

private:
    DatePicker::Mode pickerMode_ = DatePicker::Mode::DateAndTime;
    QString sheetTitle_ = QStringLiteral("Ngày giờ");
    DatePicker* picker_ = nullptr;
    QWidget* dim_ = nullptr;
    QWidget* sheet_ = nullptr;
};
