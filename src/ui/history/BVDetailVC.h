#pragma once
// One saved invoice: its card, its payment (as a whole and per loading house), exports as a PDF,
// an image or a workbook, the way back to the form for editing, and delete. In read-only mode it
// offers no change; exporting stays. Writes only through BVStore, the temporary folder and the
// photo library.

#include "Json.h"
#include "ViewController.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QVBoxLayout;
class StyledButton;

class BVDetailVC : public ViewController {
    Q_OBJECT
  public:
    // The screen for a stored invoice; the caller pushes it.
    explicit BVDetailVC(const Json& invoice, QWidget* parent = nullptr);
    ~BVDetailVC() override;

    // The screen's own copy of the invoice, refreshed from the store after each payment change.
    const Json& invoice() const { return invoice_; }

  protected:
    void viewDidLoad() override;

  private:
    // Screen and read-only mode (BVDetailVC.cpp).
    void applyReadOnlyUI();
    void roleMayHaveChanged();
    void installBillCard();
    void onEdit();
    void onDelete();
    void deleteConfirmed();

    // Payment card and payment changes (BVDetailPayment.cpp).
    QWidget* buildPaymentCard();
    void refreshPaymentCard();
    void onMarkPaid();
    void onMarkDebt();
    // The button names the owed house it was made for; the payment applies only while that row is
    // still that owed house.
    void onHousePaid(int rowIndex, const std::string& houseName);
    void applyPaymentStatus(int status, int method);
    void applyHousePayment(int rowIndex, const std::string& houseName, int method);
    // Re-reads the stored invoice, lets change alter it and writes it back; then shows what is stored.
    void changeStoredInvoice(const std::function<bool(Json& stored)>& change);
    void showStoredInvoice(const Json& stored);
    void showInvoiceGone();
    void showWriteFailed();

    // Exports (BVDetailExport.cpp).
    std::string exportBaseName() const;
    void onSharePDF();
    void onExport();
    void onShareXLSX();
    // Writes bytes into the temporary folder under the base name and extension, then shares them.
    void shareWrittenExport(const std::string& bytes, const std::string& extension);
    void exportImageToPhotos(bool png);
    void photoImageDidFinishSaving(const QString& error, bool failed);
    void sharePendingPhotoImage();
    // The alerts of a failed export: of an image, and of a file to share.
    void showExportError(const QString& message);
    void showFileExportError(const QString& message);

    Json invoice_;
    QVBoxLayout* stack_ = nullptr;
    QWidget* billHolder_ = nullptr;
    QWidget* billCard_ = nullptr;
    QWidget* paymentCard_ = nullptr;
    StyledButton* editButton_ = nullptr;
    StyledButton* deleteButton_ = nullptr;
    QImage pendingPhotoImage_;
    bool pendingPhotoIsPNG_ = true;
};
