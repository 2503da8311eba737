#pragma once
// One sale receipt: created new (optionally linked to an invoice), edited, or viewed read-only.
// Four cards (the sale, the trip's cost, the photo, the summary) and the save and delete buttons.
// Nothing is written before the save or the delete; leaving with the back button drops the edits.

#include "BVHouseSuggestions.h"
#include "BVReceiptDraft.h"
#include "Json.h"
#include "ViewController.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BVPriceInputView;
class BVReceiptPhotoSave;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TextField;

class BVRevenueFormVC : public ViewController {
    Q_OBJECT
  public:
    // record: a stored receipt, or null for a new one.
    explicit BVRevenueFormVC(const Json& record, QWidget* parent = nullptr);
    ~BVRevenueFormVC() override;

    // Both are set before the screen loads.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void setPresetInvoiceId(const std::string& invoiceId) { presetInvoiceId_ = invoiceId; }
    bool readOnly() const { return readOnly_; }

    // The receipt as the controls hold it now (once the screen has loaded).
    BVReceiptDraft draft() const;
    const std::string& recordId() const { return draft_.recordId; }
    double selectedDate() const { return draft_.ts; }
    // The photo of this visit: a picked picture not yet written, or the stored photo removed.
    bool hasPendingImage() const { return !pendingImage_.isNull(); }
    bool imageRemoved() const { return imageRemoved_; }
    // The picture the photo card shows (null when it shows none).
    QImage shownImage() const { return shownImage_; }
    // True from the store write of a save until the disk has answered it.
    bool saveUnderWay() const { return saveUnderWay_; }

    // The picture scaled so that its longer side is at most maxEdge, drawn at scale 1.
    static QImage downscaledImage(const QImage& image, double maxEdge);

  protected:
    void viewDidLoad() override;

  private:
    // Screen and live summary (BVRevenueFormVC.cpp).
    void buildUI();
    QWidget* saleCard();
    QWidget* summaryCard();
    void loadRecordIntoUI();
    void applyReadOnly();
    // A form opened for changes stops offering its save and delete while the device may not write.
    void applyWriteAccess();
    void refreshSummary();
    void refreshDatePills();
    void editDateTime();

    // Cost card (BVRevenueFormCosts.cpp).
    QWidget* costCard();
    void pickInvoice();
    void selectAllLines();
    void selectNoLines();
    void toggleLine(std::size_t index);
    void refreshChiMode();
    void rebuildChecklist();
    QWidget* checklistRowForLine(std::size_t index);

    // Photo card (BVRevenueFormPhoto.cpp).
    QWidget* photoCard();
    void loadPhoto();
    void takePhoto();
    void pickPhoto();
    void usePickedFile(const QString& path);
    void removePhoto();
    void viewPhoto();
    void refreshPhotoUI();
    void fetchDrivePhotoIfNeeded();
    void driveStatusChanged();
    void showStoredPhoto();
    bool storedPhotoShown() const;
    std::optional<std::string> encodedPendingImage() const;

    // Saving, deleting and selling houses (BVRevenueFormSave.cpp).
    void onSave();
    void finishSave(const Json& record, std::shared_ptr<BVReceiptPhotoSave> photo);
    void onDelete();
    void deleteConfirmed();
    void refreshHouseSuggestions();
    void promptToSaveRevenueHouse(const std::string& name, std::function<void()> then);
    void promptRevenueHouseUnit(const std::string& name, double price, std::function<void()> then);
    void alert(const QString& title, const QString& message);

    Json editingRecord_;
    bool readOnly_ = false;
    std::string presetInvoiceId_;
    // The state that no control holds: id, date, link and lines, photo names.
    BVReceiptDraft draft_;
    QImage pendingImage_;
    QImage shownImage_;
    bool imageRemoved_ = false;
    // From the store write until the disk answers: another tap on save or delete does nothing.
    bool saveUnderWay_ = false;

    QScrollArea* scrollView_ = nullptr;
    QWidget* content_ = nullptr;
    QAbstractButton* saveButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    QPushButton* timePill_ = nullptr;
    QPushButton* datePill_ = nullptr;
    TextField* tonsField_ = nullptr;
    QLabel* tonsHintLabel_ = nullptr;
    BVPriceInputView* priceView_ = nullptr;
    QLabel* revenueLabel_ = nullptr;
    TextField* houseNameField_ = nullptr;
    QWidget* houseSuggestWrap_ = nullptr;
    std::unique_ptr<BVHouseSuggestions> houseSuggestions_;
    TextField* noteField_ = nullptr;
    QAbstractButton* invoiceButton_ = nullptr;
    QWidget* checklistBox_ = nullptr;
    QVBoxLayout* checklistRows_ = nullptr;
    QLabel* chiTotalLabel_ = nullptr;
    QWidget* manualBox_ = nullptr;
    BVPriceInputView* chiManualView_ = nullptr;
    QWidget* photoView_ = nullptr;
    QAbstractButton* removePhotoBtn_ = nullptr;
    QLabel* photoNoteLabel_ = nullptr;
    QLabel* sumRevenueLabel_ = nullptr;
    QLabel* sumChiLabel_ = nullptr;
    QLabel* sumProfitLabel_ = nullptr;
};
