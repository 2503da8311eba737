#pragma once
// The loading-house row: a house name with suggestions from the saved loading houses, Jumbo bags
// priced by weight or small bags priced per bag, the weighing code (or, through the tare block,
// gross and tare codes giving a net weight), bag counts, the price and the house's own payment.
// Its record always holds the eight keys "name", "bagType", "weightCode", "bags", "jumboBags",
// "priceT", "priceUnit" and "payment"; biSnapshot() gives the tare entry while the tare counts.

#include "BVHouseSuggestions.h"
#include "BVRowView.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class Switch;

// The caption of a price unit: 1 "Chục", 2 "Trăm", 3 "Triệu", any other "Nghìn".
QString BVUnitCaption(long long unit);

class BVMuncuaRowView : public BVRowView {
    Q_OBJECT
public:
    explicit BVMuncuaRowView(QWidget* parent = nullptr);
    ~BVMuncuaRowView() override;

    TextField* nameField() const { return nameField_; }
    QWidget* suggestWrap() const { return suggestWrap_; }
    SegmentedControl* bagSeg() const { return bagSeg_; }
    QWidget* weightBlock() const { return weightBlock_; }
    TextField* weightField() const { return weightField_; }
    QLabel* parseLabel() const { return parseLabel_; }
    QWidget* biBlock() const { return biBlock_; }
    Switch* biSwitch() const { return biSwitch_; }
    QWidget* biFieldsBlock() const { return biFieldsBlock_; }
    TextField* grossField() const { return grossField_; }
    TextField* tareField() const { return tareField_; }
    QLabel* netLabel() const { return netLabel_; }
    QLabel* biErrorLabel() const { return biErrorLabel_; }
    QWidget* bagsBlock() const { return bagsBlock_; }
    TextField* bagsField() const { return bagsField_; }
    QWidget* jumboBagsBlock() const { return jumboBagsBlock_; }
    TextField* jumboBagsField() const { return jumboBagsField_; }
    BVPriceInputView* priceInput() const { return priceInput_; }
    SegmentedControl* payStatusSeg() const { return payStatusSeg_; }
    SegmentedControl* payMethodSeg() const { return payMethodSeg_; }

    // The suggestion buttons shown now, in order.
    std::vector<QAbstractButton*> suggestionButtons() const;

    void refreshPaymentMethodVisibility();
    void paymentChanged();
    // Selects the status and method of a PaymentRecord; fires no onChange.
    void applyPaymentDictionary(const Json& payment);
    void typeChanged();
    void refreshJumboBagsVisibility();
    bool showsJumboBags() const { return showsJumboBags_; }
    // Fires no onChange.
    void setShowsJumboBags(bool shows);
    void refreshSuggestions();
    void suggestionTapped(const Json& house);
    bool allowsTare() const { return allowsTare_; }
    // Off also turns the tare switch off; fires no onChange.
    void setAllowsTare(bool allows);
    void refreshBiVisibility();
    void biSwitchChanged();
    void biEdited();
    // The tare is allowed, switched on and the bags are Jumbo.
    bool tareActive() const;
    // False only while the tare counts and its codes give no net weight.
    bool tareInputValid() const;
    // Made once, on the first request, and kept for the row's life.
    std::string biId() const;
    // The eight tare keys while the tare counts and is valid; null otherwise.
    Json biSnapshot() const;
    void weightEdited();

    Json rawDictionary() const override;
    // Calls onChange once.
    void loadFromDictionary(const Json& record) override;

private:
    bool jumbo() const;
    // The net kilograms while the tare counts and its codes are valid.
    std::optional<long long> activeNetKg() const;

    TextField* nameField_;
    QWidget* suggestWrap_;
    std::unique_ptr<BVHouseSuggestions> suggestions_;
    SegmentedControl* bagSeg_;
    QWidget* weightBlock_;
    TextField* weightField_;
    QLabel* parseLabel_;
    QWidget* biBlock_;
    Switch* biSwitch_;
    QWidget* biFieldsBlock_;
    TextField* grossField_;
    TextField* tareField_;
    QLabel* netLabel_;
    QLabel* biErrorLabel_;
    QWidget* bagsBlock_;
    TextField* bagsField_;
    QWidget* jumboBagsBlock_;
    TextField* jumboBagsField_;
    BVPriceInputView* priceInput_;
    SegmentedControl* payStatusSeg_;
    SegmentedControl* payMethodSeg_;

    bool showsJumboBags_ = false;
    bool allowsTare_ = false;
    mutable std::optional<std::string> biIdStorage_;
};
