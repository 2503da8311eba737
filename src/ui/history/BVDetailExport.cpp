// The detail screen's exports: the PDF and the workbook through the share sheet, PNG and JPG
// images into the photo library (then offered for sharing). Files go to the temporary folder
// under "hoadon-" and the invoice number, replacing an earlier file of the same name.
#include "BVDetailVC.h"

#include "BVExcel.h"
#include "BVFileExport.h"
#include "BVInvoiceCard.h"
#include "BVStore.h"
#include "PhotoLibrary.h"
#include "Presenter.h"
#include "QtText.h"

#include <QBuffer>
#include <QPointer>

namespace {
constexpr int kJpegQuality = 92;
} // namespace

std::string BVDetailVC::exportBaseName() const
{
    return "hoadon-" + BVStore::invoiceNumberForDate(BVStore::num(invoice_, "ts"));
}

void BVDetailVC::shareWrittenExport(const std::string& bytes, const std::string& extension)
{
    const std::filesystem::path path = BVWriteExportFile(this, exportBaseName() + "." + extension, bytes);
    if (!path.empty()) BVShareExportFile(this, path);
}

void BVDetailVC::onSharePDF()
{
    const std::optional<std::string> pdf = BVInvoiceCard::pdfDataForInvoice(invoice_);
    if (!pdf) {
        showFileExportError("Không tạo được tệp PDF của hoá đơn.");
        return;
    }
    shareWrittenExport(*pdf, "pdf");
}

void BVDetailVC::onShareXLSX()
{
    shareWrittenExport(BVExcel::xlsxDataForInvoice(invoice_), "xlsx");
}

void BVDetailVC::onExport()
{
    QPointer<BVDetailVC> self(this);
    Presenter::shared().present(
        this, Alert::actionSheet("Xuất hoá đơn",
                                 "Ảnh PNG/JPG lưu thẳng vào Thư viện ảnh; PDF/Excel mở bảng chia sẻ")
                  .addAction("Ảnh PNG", ActionRole::Default,
                             [self] {
                                 if (self) self->exportImageToPhotos(true);
                             })
                  .addAction("Ảnh JPG", ActionRole::Default,
                             [self] {
                                 if (self) self->exportImageToPhotos(false);
                             })
                  .addAction("File PDF", ActionRole::Default,
                             [self] {
                                 if (self) self->onSharePDF();
                             })
                  .addAction("File Excel (.xlsx)", ActionRole::Default,
                             [self] {
                                 if (self) self->onShareXLSX();
                             })
                  .addAction("Huỷ", ActionRole::Cancel));
}

void BVDetailVC::exportImageToPhotos(bool png)
{
    const QImage image = BVInvoiceCard::renderedImageForInvoice(invoice_);
    if (image.isNull()) {
        showExportError("Không tạo được ảnh hoá đơn.");
        return;
    }
    pendingPhotoImage_ = image;
    pendingPhotoIsPNG_ = png;
    QString error;
    const QString saved = PhotoLibrary::save(image, qs(exportBaseName()), png ? "PNG" : "JPG", &error);
    photoImageDidFinishSaving(error, saved.isEmpty());
}

void BVDetailVC::photoImageDidFinishSaving(const QString& error, bool failed)
{
    if (failed) {
        showExportError(error.isEmpty() ? QString("Không lưu được ảnh vào Thư viện.") : error);
        return;
    }
    QPointer<BVDetailVC> self(this);
    Presenter::shared().present(
        this, Alert("Đã lưu ảnh vào Thư viện", "Ảnh hoá đơn đã được lưu vào Thư viện ảnh của bạn.")
                  .addAction("Chia sẻ", ActionRole::Default,
                             [self] {
                                 if (self) self->sharePendingPhotoImage();
                             })
                  .addAction("Xong"));
}

void BVDetailVC::sharePendingPhotoImage()
{
    if (pendingPhotoImage_.isNull()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool encoded = pendingPhotoIsPNG_ ? pendingPhotoImage_.save(&buffer, "PNG")
                                            : pendingPhotoImage_.save(&buffer, "JPG", kJpegQuality);
    if (!encoded) return;
    shareWrittenExport(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                       pendingPhotoIsPNG_ ? "png" : "jpg");
}

void BVDetailVC::showExportError(const QString& message)
{
    Presenter::shared().present(this, Alert("Xuất ảnh chưa được", message).addAction("OK"));
}

void BVDetailVC::showFileExportError(const QString& message)
{
    BVShowFileExportError(this, message);
}
