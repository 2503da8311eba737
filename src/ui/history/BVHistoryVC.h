#pragma once
// The invoice history, root of the "Lịch sử" tab: the invoices of one month, searched, filtered by
// payment, sorted and grouped by day, with the month total, what is still owed and the costs kept
// outside invoice totals. It keeps no data: every reload reads the store afresh.

#include "BVDataReadyGate.h"
#include "BVHistoryList.h"
#include "BVHistoryMonth.h"
#include "ViewController.h"

#include <memory>

class QLabel;
class QVBoxLayout;
class SearchBar;
class SegmentedControl;
class TableView;
class BVWrappingButton;

class BVHistoryVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVHistoryVC(QWidget* parent = nullptr);
    ~BVHistoryVC() override;

    // Day 1 of the shown month at 00:00, local time.
    double monthStart() const { return monthStart_; }
    void setMonthStart(double monthStart) { monthStart_ = monthStart; }
    bool sortAscending() const { return sortAscending_; }
    const std::vector<DaySection>& sections() const { return list_->sections(); }
    const Json& houseLines() const { return list_->houseLines(); }
    const Json& chuaTinhLines() const { return chuaTinhLines_; }

    // Rebuilds everything the screen shows from the store.
    void reload();
    void prevMonth();
    void nextMonth();
    // The month and year sheet over the screen; a choice moves the history to that month.
    void presentMonthYearPicker();
    // Pushes the list of the shown month's costs kept outside invoice totals.
    void onChuaTinh();

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeEmptyLabel();

    double monthStart_ = 0;
    bool sortAscending_ = false;
    // A reload waits for the worker's parse of the data file; it runs once that is done.
    BVDataReadyGate dataReady_;
    Json chuaTinhLines_ = Json::array();
    std::unique_ptr<BVHistoryList> list_;

    SearchBar* searchBar_ = nullptr;
    SegmentedControl* filterSeg_ = nullptr;
    SegmentedControl* sortSeg_ = nullptr;
    QLabel* monthTitleLabel_ = nullptr;
    QLabel* monthTotalLabel_ = nullptr;
    QLabel* debtSummaryLabel_ = nullptr;
    BVWrappingButton* chuaTinhButton_ = nullptr;
    TableView* tableView_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QVBoxLayout* rootLayout_ = nullptr;
};
