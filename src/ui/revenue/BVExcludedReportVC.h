#pragma once
// "Báo cáo chi ngoài": the costs of one report that stay outside profit, first summed per cost
// section, then one by one, under a red header with their total. It shows the report it was given
// and changes nothing; it does not follow later store changes.

#include "Json.h"
#include "TableView.h"
#include "ViewController.h"

class BVExcludedReportVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVExcludedReportVC(TableView::Style style = TableView::Style::InsetGrouped,
                                QWidget* parent = nullptr);

    // Set once, before the screen is shown.
    void setReport(const Json& report) { report_ = report; }
    const Json& report() const { return report_; }
    TableView* tableView() const { return table_; }

    // "excludedBySection" for section 0, "excludedRows" for any other; empty when missing.
    const Json& rowsForSection(int section) const;
    QString titleForHeaderInSection(int section) const;

  protected:
    void viewDidLoad() override;

  private:
    int numberOfSections() override { return 2; }
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    QWidget* headerForSection(int section) override;

    TableView::Style style_;
    Json report_ = Json::object();
    TableView* table_ = nullptr;
};
