#pragma once
// The invoices a receipt can be linked to, newest first, and the texts of their rows in the picker.

#include "Json.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class BVReceiptInvoiceChoices {
  public:
    // Every stored invoice as the data file holds it now, ordered by "ts", newest first; invoices
    // of the same moment keep their stored order. An invoice without "ts" counts as 1970.
    static BVReceiptInvoiceChoices load();

    std::size_t count() const { return order_.size(); }
    const Json& at(std::size_t index) const { return (*invoices_)[order_[index]]; }

    // "PC-… — <first loading house>" or "PC-… — Hoá đơn".
    static std::string title(const Json& invoice);
    // "dd/MM/yyyy HH:mm  •  Tổng: <money>".
    static std::string detail(const Json& invoice);

  private:
    std::shared_ptr<const Json> invoices_;
    std::vector<std::size_t> order_;
};
