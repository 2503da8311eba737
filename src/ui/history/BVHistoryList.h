#pragma once
// The history's list: one section a day (a header with the day and its total, a row an invoice)
// and, when loading houses are still owed on paid invoices, a last section of house debts. A tap
// opens the invoice; an invoice row offers "Xoá", which deletes at once.

#include "BVDaySection.h"
#include "Json.h"
#include "TableView.h"

#include <QString>

#include <functional>
#include <vector>

class ViewController;

// "Thứ tư, 21/10/2026": the weekday, a comma and the date of a day, its first letter a capital.
QString BVHistoryDayTitle(double day);

class BVHistoryList : public TableViewSource {
  public:
    // screen hosts the alerts and the detail screen. A delete needs no reload of its own: a written
    // one posts the store's change, which the screen reloads on, and a failed one changed nothing.
    explicit BVHistoryList(ViewController* screen);

    void setContent(std::vector<DaySection> sections, Json houseLines);
    const std::vector<DaySection>& sections() const { return sections_; }
    const Json& houseLines() const { return houseLines_; }
    bool isHouseSection(int section) const;

    // The loading houses named in an invoice row's title: "Hoá đơn" without any, else the first
    // house (or its bag type) and "  +N nhà" for the others.
    static QString houseLeadForInvoice(const Json& invoice);

    int numberOfSections() override;
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    QWidget* headerForSection(int section) override;
    void didSelectRow(const IndexPath& index) override;
    std::vector<RowAction> trailingActions(const IndexPath& index) override;

  private:
    TableCell* houseDebtCell(const Json& line) const;
    TableCell* invoiceCell(const Json& invoice) const;
    void deleteInvoice(const Json& invoice, const std::function<void(bool)>& done);

    ViewController* screen_;
    std::vector<DaySection> sections_;
    Json houseLines_ = Json::array();
};
