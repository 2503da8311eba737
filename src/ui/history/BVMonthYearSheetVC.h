#pragma once
// A bottom sheet over a dimmed screen with a month wheel and a year wheel: "Chọn" hands the choice
// to onDone, "Huỷ" or a tap on the dimmed area closes it with no change.

#include "ViewController.h"

#include <functional>

class PickerView;

class BVMonthYearSheetVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVMonthYearSheetVC(QWidget* parent = nullptr);

    // Set before the sheet is presented.
    void setInitialMonth(int month) { initialMonth_ = month; }
    void setInitialYear(int year) { initialYear_ = year; }
    void setStartYear(int year) { startYear_ = year; }
    void setEndYear(int year) { endYear_ = year; }
    void setOnDone(std::function<void(int month, int year)> onDone) { onDone_ = std::move(onDone); }

    int startYear() const { return startYear_; }
    int endYear() const { return endYear_; }
    int selectedMonth() const { return selectedMonth_; }
    int selectedYear() const { return selectedYear_; }
    PickerView* picker() const { return picker_; }
    // The area above the sheet; a tap there cancels.
    QWidget* dimmedArea() const { return dimmed_; }

    void onCancel();
    void onDoneTap();

  protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int initialMonth_ = 1;
    int initialYear_ = 1970;
    int startYear_ = 1970;
    int endYear_ = 1970;
    int selectedMonth_ = 1;
    int selectedYear_ = 1970;
    std::function<void(int, int)> onDone_;
    PickerView* picker_ = nullptr;
    QWidget* dimmed_ = nullptr;
};
