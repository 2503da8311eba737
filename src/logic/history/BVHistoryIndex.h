#pragma once
// The stored invoices and receipts in date order, with invoices found by id. A month of the
// history is then a slice of this order instead of a walk through every record of every year.

#include "Json.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class BVHistoryIndex {
  public:
    // Points into invoices and revenues, which must outlive the index.
    BVHistoryIndex(const Json& invoices, const Json& revenues);

    // The index of the store's lists as the data file holds them now: made again only when the
    // store hands out new lists (after a write, a reload or a change of the file).
    static std::shared_ptr<const BVHistoryIndex> ofStore();

    bool hasAnyInvoices() const { return hasAnyInvoices_; }
    // Invoices dated in [start, end), by date; equal dates keep their stored order.
    std::vector<const Json*> invoicesBetween(double start, double end) const;
    // Receipts dated in [start, end), in their stored order.
    std::vector<const Json*> receiptsBetween(double start, double end) const;
    // The same receipts, each with its date as a number (its "ts"), read once when indexed.
    std::vector<std::pair<double, const Json*>> datedReceiptsBetween(double start, double end) const;
    // The first stored invoice with that id, or null.
    const Json* invoiceWithId(const std::string& id) const;

  private:
    struct Dated {
        double ts;
        std::size_t position; // in the stored list
        const Json* record;
    };
    static std::vector<Dated> datedRecords(const Json& list);
    static std::vector<Dated> slice(const std::vector<Dated>& dated, double start, double end,
                                    bool storedOrder);
    static std::vector<const Json*> between(const std::vector<Dated>& dated, double start, double end,
                                            bool storedOrder);

    bool hasAnyInvoices_ = false;
    std::vector<Dated> invoices_;
    std::vector<Dated> receipts_;
    std::unordered_map<std::string, const Json*> invoiceById_;
};
