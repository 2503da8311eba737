#pragma once
// The invoice form, root of the "Tính tiền" tab: one scrolling card on which a trip-cost invoice is
// typed (trip information, the eleven cost sections, the summary with sale and profit, payment and
// note) and a total bar with the save button. Every edit rebuilds the invoice from the controls and
// has the store compute it; nothing is stored until the user saves.

#include "Json.h"
#include "Keyboard.h"
#include "ViewController.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class BVFormTotalBar;
class BVPriceInputView;
class BVRowView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SegmentedControl;
class Switch;
class TextField;

class BVFormVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVFormVC(QWidget* parent = nullptr);
    ~BVFormVC() override;

    // True while the form holds input that differs from what was last built, saved, reset or
    // loaded; false before the screen has loaded.
    bool hasUnsavedEdits() const;

    // Shows a saved invoice and edits it from now on (the detail screen's edit hand-off). The
    // form's current contents are replaced without a question.
    void loadInvoiceForEditing(const Json& invoice);
    // An empty new invoice with the settings' defaults.
    void resetForm();

    // The invoice as the controls hold it, not yet computed (once the screen has loaded).
    Json draftInvoice() const;
    // Builds the draft, has the store compute it and writes every computed label. Returns the
    // computed invoice the labels show; null before the screen has loaded.
    Json recompute();

    // The id of the saved invoice being edited; nullopt for a new one.
    std::optional<std::string> editingId() const { return editingId_; }
    // The row views of a section in display order.
    const std::vector<BVRowView*>& rowsOfSection(const std::string& key) const;
    // The invoice's date and time as the form shows it; now until the form has one.
    double selectedDate() const;

    // The save button's action.
    void onSave();

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    // Screen (BVFormVC.cpp).
    void buildUI();
    QWidget* mastheadBand();
    QWidget* metaBlock();
    QPushButton* datePillButton();
    void refreshDatePills();
    void editDateTime();
    void drivePulled();
    void showToast(const QString& text);
    void bvDismissKeyboard();

    // Section blocks (BVFormSectionBlock.cpp).
    QWidget* sectionBlockForKey(const std::string& key, const QString& number);

    // Summary, sale, payment and note (BVFormSummary.cpp).
    QWidget* summaryBlock();
    QWidget* saleInputs();
    QWidget* summaryLines();
    void addPaymentControls(QVBoxLayout* block);
    QWidget* noteBlock();
    TextField* formFieldWithPlaceholder(const QString& placeholder, KeyboardKind keyboard);
    void refreshPaymentMethodVisibility();

    // State and live recompute (BVFormState.cpp).
    void includeSwitchChanged();
    void jumboBagSwitchChanged();
    void applyJumboBagOptionToRows();
    // computed: the draft as the store just computed it, when the caller has it; null computes it.
    void prefillCongCauQuantityIfNeeded(const Json* computed = nullptr);
    void refreshSaleBlocks();
    void saleSwitchChanged();
    void saleBasisChanged();
    void saleQtyCodeEditedAction();
    void saleQtyBagsEditedAction();
    void refreshSaleQtyParseLabel();
    void paymentStatusChanged();
    void applyPaymentToForm(const Json& payment);
    void plusTapped(const std::string& key);
    BVRowView* newRowForSection(const std::string& key);
    void addRowForSection(const std::string& key, const Json* dict);
    void removeRow(BVRowView* row, const std::string& key);
    void clearSection(const std::string& key);
    void refreshEmptyLabelForSection(const std::string& key);
    Json computedDraft() const;
    void writeComputedLabels(const Json& invoice);
    std::string draftSignature() const;
    void markDraftBaseline();

    // Saving, editing and resetting (BVFormSave.cpp).
    void promptToSaveNewHousesForInvoice(const Json& invoice, bool isNew);
    // Asks about houses[index] and the rest; kept gathers the houses the user chose to save, which
    // are stored with the invoice in one write.
    void promptToSaveNewHouses(const std::vector<Json>& houses, std::size_t index, const Json& invoice,
                               bool isNew, const Json& kept);
    void finishSaveInvoice(const Json& invoice, bool isNew, const Json& keptHouses);
    // What the save of one input needs once the disk has answered.
    struct SaveInFlight {
        Json invoice;
        bool isNew = false;
        // The input as it was saved, and which input it was (see inputGeneration_).
        std::string signature;
        std::uint64_t generation = 0;
    };
    void saveAnswered(const SaveInFlight& save, bool saved);
    void sharePDFForInvoice(const Json& invoice);
    void onNew();
    void applySaleFromInvoice(const Json& invoice);
    void scrollToTop();

    QScrollArea* scrollView_ = nullptr;
    QVBoxLayout* contentStack_ = nullptr;
    // No date yet (before the first build) is its own state: 0 is 1 January 1970, a date like any other.
    std::optional<double> selectedDate_;
    QPushButton* timePill_ = nullptr;
    QPushButton* datePill_ = nullptr;
    QLabel* soPhieuLabel_ = nullptr;

    std::map<std::string, std::vector<BVRowView*>> sectionRows_;
    std::map<std::string, QVBoxLayout*> sectionStacks_;
    std::map<std::string, QLabel*> sectionSubtotals_;
    std::map<std::string, QLabel*> sectionEmptyLabels_;
    std::map<std::string, Switch*> sectionSwitches_;
    std::map<std::string, QLabel*> sectionSwitchNotes_;
    std::map<std::string, QWidget*> summaryRowViews_;
    std::map<std::string, QLabel*> summaryValueLabels_;
    std::map<std::string, QLabel*> summaryTitleLabels_;

    Switch* jumboBagSwitch_ = nullptr;
    QWidget* muncuaSummaryRow_ = nullptr;
    QLabel* muncuaSummaryQtyLabel_ = nullptr;
    QLabel* muncuaSummaryMoneyLabel_ = nullptr;

    Switch* saleSwitch_ = nullptr;
    QWidget* saleInputsStack_ = nullptr;
    QLabel* saleTotalsLabel_ = nullptr;
    SegmentedControl* saleBasisSeg_ = nullptr;
    QWidget* saleQtyTonBlock_ = nullptr;
    TextField* saleQtyCodeField_ = nullptr;
    QLabel* saleQtyParseLabel_ = nullptr;
    QWidget* saleQtyBagBlock_ = nullptr;
    TextField* saleQtyBagsField_ = nullptr;
    BVPriceInputView* salePriceInput_ = nullptr;

    QWidget* excludedMemoRow_ = nullptr;
    QLabel* excludedMemoValue_ = nullptr;
    QLabel* summaryTotalValue_ = nullptr;
    QWidget* saleResultRow_ = nullptr;
    QLabel* saleRevenueValue_ = nullptr;
    QLabel* saleProfitValue_ = nullptr;

    SegmentedControl* payStatusSeg_ = nullptr;
    SegmentedControl* payMethodSeg_ = nullptr;
    QWidget* payMethodRow_ = nullptr;
    TextField* noteField_ = nullptr;

    BVFormTotalBar* totalBar_ = nullptr;

    std::optional<std::string> editingId_;
    std::optional<std::string> draftBaseline_;
    // Counts the times the input was replaced (a new form, an invoice loaded), so that a save the disk
    // answers later settles only the input it saved.
    std::uint64_t inputGeneration_ = 0;
    // From the store write until the disk answers: another tap on the save button does nothing.
    bool saveUnderWay_ = false;
    bool saleQtyCodeEdited_ = false;
    bool saleQtyBagsEdited_ = false;
};
