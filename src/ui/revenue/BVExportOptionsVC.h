#pragma once
// The small dialog in which the user picks the detail blocks of a long-range report: a breakdown by
// month, one by year (not for a one-year report) and the per-receipt detail. It only shows
// switches and hands their states back; it computes nothing.

#include "ViewController.h"

#include <functional>

class QHBoxLayout;
class Switch;

class BVExportOptionsVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVExportOptionsVC(QWidget* parent = nullptr);

    // Both are set before the dialog is shown. In year scope the yearly row is left out.
    bool isYearScope() const { return isYearScope_; }
    void setIsYearScope(bool yearScope) { isYearScope_ = yearScope; }
    // Gets (monthly, yearly, receipts) once the dialog has closed on "Xuất báo cáo".
    std::function<void(bool monthly, bool yearly, bool receipts)> onDone;

    Switch* monthlySwitch() const { return monthlySwitch_; }
    Switch* yearlySwitch() const { return yearlySwitch_; } // null in year scope
    Switch* receiptsSwitch() const { return receiptsSwitch_; }

    // One option row: the label, then the switch.
    QHBoxLayout* toggleRowWithLabel(const QString& text, Switch* sw);
    // "Đầy đủ": every switch on; the dialog stays open.
    void onPresetFull();
    // "Xuất báo cáo": closes, then hands the choice to onDone.
    void onExport();
    // "Huỷ": closes; onDone is not called.
    void onCancel();

  protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isYearScope_ = false;
    Switch* monthlySwitch_ = nullptr;
    Switch* yearlySwitch_ = nullptr;
    Switch* receiptsSwitch_ = nullptr;
};
