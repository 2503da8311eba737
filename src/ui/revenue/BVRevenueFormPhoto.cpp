// The receipt form's photo card: choosing a picture from a file, removing it, the full-screen
// viewer, the note under the photo and the Drive copy of a photo missing on this device.
#include "BVRevenueFormVC.h"

#include "BVDrive.h"
#include "BVImageViewerVC.h"
#include "BVReceiptPhoto.h"
#include "BVRevenueFormParts.h"
#include "BVRoundedFill.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "Files.h"
#include "Presenter.h"
#include "QtText.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace receipt_ui;

namespace {

constexpr double kMaxPhotoEdge = 1600;
constexpr int kJpegQuality = 80;

// The photo, aspect-filled and clipped to rounded corners on a light grey box; a tap opens it.
class PhotoView : public QWidget {
  public:
    PhotoView(const QImage* image, std::function<void()> tapped) : image_(image), tapped_(std::move(tapped))
    {
        setObjectName("receipt.photo");
        setFixedHeight(190);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPainterPath path = BVFillRounded(p, QRectF(rect()), 10, QColor::fromRgbF(0.92, 0.92, 0.92));
        if (image_->isNull()) return;
        p.setClipPath(path);
        const QSize filled = image_->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled),
                    *image_);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && tapped_) tapped_();
    }

  private:
    const QImage* image_;
    std::function<void()> tapped_;
};

// The picture in a file; null when the file is missing or holds no readable image.
QImage readImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QWidget* BVRevenueFormVC::photoCard()
{
    QVBoxLayout* stack = nullptr;
    QWidget* view = card(&stack);
    view->setObjectName("receipt.photoCard");
    stack->addWidget(cardTitle("ẢNH PHIẾU BÁN HÀNG"));
    photoView_ = new PhotoView(&shownImage_, [this] { viewPhoto(); });
    stack->addWidget(photoView_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    QAbstractButton* take = borderedButton("Chụp ảnh", [this] { takePhoto(); });
    take->setObjectName("receipt.takePhoto");
    QAbstractButton* pick = borderedButton("Chọn ảnh", [this] { pickPhoto(); });
    pick->setObjectName("receipt.pickPhoto");
    removePhotoBtn_ = borderedButton(
        "Xoá ảnh", [this] { removePhoto(); }, BVRed());
    removePhotoBtn_->setObjectName("receipt.removePhoto");
    for (QAbstractButton* button : {take, pick, removePhotoBtn_}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    stack->addLayout(buttons);

    photoNoteLabel_ = caption(QString());
    photoNoteLabel_->setObjectName("receipt.photoNote");
    stack->addWidget(photoNoteLabel_);
    return view;
}

void BVRevenueFormVC::loadPhoto()
{
    showStoredPhoto();
    fetchDrivePhotoIfNeeded();
}

void BVRevenueFormVC::showStoredPhoto()
{
    shownImage_ = QImage();
    if (!draft_.imageFile) return;
    if (const auto path = BVStore::revenueImagePathForFileName(*draft_.imageFile))
        shownImage_ = readImage(QString::fromStdString(path->string()));
    photoView_->update();
}

void BVRevenueFormVC::takePhoto()
{
    // A desktop has no camera source; a picture comes from a file ("Chọn ảnh").
    alert("Không có camera", "Thiết bị này không dùng được camera (máy ảo / không có camera).");
}

void BVRevenueFormVC::pickPhoto()
{
    Presenter::shared().chooseImageFile(this, [form = QPointer<BVRevenueFormVC>(this)](const QString& path) {
        if (form && !path.isEmpty()) form->usePickedFile(path);
    });
}

void BVRevenueFormVC::usePickedFile(const QString& path)
{
    const QImage image = readImage(path);
    if (image.isNull()) {
        alert("Không mở được ảnh", "Tệp này không phải là ảnh.");
        return;
    }
    pendingImage_ = image;
    imageRemoved_ = false;
    shownImage_ = image;
    photoView_->update();
    refreshPhotoUI();
}

void BVRevenueFormVC::removePhoto()
{
    pendingImage_ = QImage();
    imageRemoved_ = true;
    shownImage_ = QImage();
    photoView_->update();
    refreshPhotoUI();
}

void BVRevenueFormVC::viewPhoto()
{
    const QImage image = !pendingImage_.isNull() ? pendingImage_ : shownImage_;
    if (image.isNull()) return;
    Presenter::shared().presentOverScreen(this, new BVImageViewerVC(image));
}

void BVRevenueFormVC::refreshPhotoUI()
{
    const bool pending = !pendingImage_.isNull();
    const bool stored = draft_.imageFile.has_value() && !imageRemoved_;
    photoView_->setVisible(pending || stored);
    removePhotoBtn_->setVisible(pending || stored);
    photoNoteLabel_->setText(qs(
        receiptPhotoNote(pending, stored, draft_.imageDriveId.has_value(), BVDrive::shared().isSignedIn())));
}

bool BVRevenueFormVC::storedPhotoShown() const
{
    return !shownImage_.isNull();
}

void BVRevenueFormVC::fetchDrivePhotoIfNeeded()
{
    if (!draft_.imageFile || !draft_.imageDriveId || imageRemoved_ || storedPhotoShown()) return;
    const auto path = BVStore::revenueImagePathForFileName(*draft_.imageFile);
    if (!path || fileExists(*path)) return;
    BVDrive::shared().fetchRevenuePhotoForRecordId(
        draft_.recordId, *draft_.imageDriveId, [form = QPointer<BVRevenueFormVC>(this)](bool ok) {
            if (!form || !ok) return;
            if (form->pendingImage_.isNull() && !form->imageRemoved_) form->showStoredPhoto();
            form->refreshPhotoUI();
        });
}

void BVRevenueFormVC::driveStatusChanged()
{
    if (imageRemoved_ || !pendingImage_.isNull()) return;
    // A Drive id the form knows is never cleared here.
    if (const auto driveId = stringForKey(BVStore::revenueWithId(draft_.recordId), "imageDriveId"))
        draft_.imageDriveId = driveId;
    fetchDrivePhotoIfNeeded();
    refreshPhotoUI();
}

std::optional<std::string> BVRevenueFormVC::encodedPendingImage() const
{
    const QImage scaled = downscaledImage(pendingImage_, kMaxPhotoEdge);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "JPG", kJpegQuality) || bytes.isEmpty())
        return std::nullopt;
    return bytes.toStdString();
}

QImage BVRevenueFormVC::downscaledImage(const QImage& image, double maxEdge)
{
    const BVPhotoSize size = receiptPhotoSize(image.width(), image.height(), maxEdge);
    if (size.width == image.width() && size.height == image.height()) return image;
    QImage scaled = image.scaled(size.width, size.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1);
    return scaled;
}
