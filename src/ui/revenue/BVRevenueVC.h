#pragma once
// The revenue and profit list, root of the "Thu – Lãi" tab: one month of sale receipts by day,
// with the month's invoices that no receipt links yet, the month's totals, the three report
// buttons, search, a day filter and the sort. In read-only mode it only shows. It keeps no data:
// every reload reads the store afresh.

#include "BVDaySection.h"
#include "Json.h"
#include "TableView.h"
#include "ViewController.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class SearchBar;
class SegmentedControl;

class BVRevenueVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVRevenueVC(QWidget* parent = nullptr);
    ~BVRevenueVC() override;

    // Day 1 of the viewed month at 00:00, local time.
    double monthStart() const { return monthStart_; }
    std::optional<double> filterDay() const { return filterDay_; }
    bool sortAscending() const { return sortAscending_; }
    const std::vector<DaySection>& sections() const { return sections_; }
    TableView* tableView() const { return tableView_; }

    // Recomputes the list, the title and the texts from the store.
    void reload();
    // "+" for everyone but a read-only user.
    void applyReadOnlyUI();

    // Controls (the list's own Part).
    void prevMonth();
    void nextMonth();
    void monthTitleTapped();
    void presentDayFilterSheet();
    void onAdd();

    // Report actions (BVRevenueExport.cpp).
    void onExcludedReport();
    void onExport();
    void pickDayThenExport();
    void onAggregateReport();
    // A date-only sheet titled title on initial (now when none); then gets the picked date once
    // the sheet has closed. Cancelling ends the flow.
    void pickDateWithTitle(const QString& title, std::optional<double> initial,
                           std::function<void(double)> then);
    void exportCustomRangeFrom(double firstDay, double lastDay);
    void chooseExportOptionsForReport(const Json& report, double start, double end, bool isYearScope);
    void chooseFormatForReport(const Json& report);
    void exportPDF(const Json& report);
    void exportExcel(const Json& report);
    void shareFile(const std::filesystem::path& path);

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int numberOfSections() override;
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    QWidget* headerForSection(int section) override;
    void didSelectRow(const IndexPath& index) override;
    std::vector<RowAction> trailingActions(const IndexPath& index) override;

    QWidget* borderedButton(const QString& title, void (BVRevenueVC::*action)());
    // Back to the whole month: no day filter, "Cả tháng" selected.
    void clearDayFilter();
    void deleteReceipt(const Json& receipt, const std::function<void(bool)>& done);
    void placeEmptyLabel();
    const Json& entryAt(const IndexPath& index) const;

    double monthStart_ = 0;
    std::optional<double> filterDay_;
    bool sortAscending_ = false;
    std::vector<DaySection> sections_;

    TableView* tableView_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QLabel* monthTitleLabel_ = nullptr;
    QLabel* monthTotalsLabel_ = nullptr;
    SearchBar* searchBar_ = nullptr;
    SegmentedControl* daySeg_ = nullptr;
    SegmentedControl* sortSeg_ = nullptr;
};
