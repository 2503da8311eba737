#pragma once
// "Chưa tính (ngoài hoá đơn)": the costs kept outside invoice totals that the history handed over,
// grouped by day in the order the days first appear, with day totals and a grand total. A tap opens
// the invoice behind a line. A snapshot: it does not follow later store changes.

#include "BVDaySection.h"
#include "Json.h"
#include "TableView.h"
#include "ViewController.h"

#include <memory>
#include <vector>

class BVChuaTinhVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVChuaTinhVC(TableView::Style style = TableView::Style::InsetGrouped, QWidget* parent = nullptr);

    // Set before the list is shown.
    void setLines(const Json& lines) { lines_ = lines.is_array() ? lines : Json::array(); }
    const Json& lines() const { return lines_; }
    TableView* tableView() const { return table_; }

  protected:
    void viewDidLoad() override;

  private:
    int numberOfSections() override;
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    QWidget* headerForSection(int section) override;
    void didSelectRow(const IndexPath& index) override;

    TableView::Style style_;
    Json lines_ = Json::array();
    std::vector<DaySection> daySections_;
    TableView* table_ = nullptr;
};
