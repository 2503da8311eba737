#pragma once
// One sale receipt: created new (optionally linked to an invoice), edited, or viewed read-only.

#include "Json.h"
#include "ViewController.h"

#include <string>

class BVRevenueFormVC : public ViewController {
    Q_OBJECT
public:
    // record: a stored receipt, or null for a new one.
    explicit BVRevenueFormVC(const Json& record, QWidget* parent = nullptr);

    // Both are set before the screen loads.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void setPresetInvoiceId(const std::string& invoiceId) { presetInvoiceId_ = invoiceId; }

protected:
    void viewDidLoad() override;

private:
    Json record_;
    bool readOnly_ = false;
    std::string presetInvoiceId_;
};
