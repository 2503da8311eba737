#include "BVImageViewerVC.h"

#include "Fonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

BVImageViewerVC::BVImageViewerVC(const QImage& image, QWidget* parent) : ViewController(parent), image_(image)
{
    setObjectName("BVImageViewerVC");
}

void BVImageViewerVC::viewDidLoad()
{
    auto* close = new QPushButton("Đóng", this);
    close->setObjectName("viewer.close");
    close->setFlat(true);
    close->setFont(Fonts::bold(16));
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(
        "QPushButton { color: white; background: transparent; border: none; padding: 6px 4px; }");
    close->adjustSize();
    connect(close, &QPushButton::clicked, this, [this] { onClose(); });
    close_ = close;
    placeCloseButton();
}

void BVImageViewerVC::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    placeCloseButton();
}

void BVImageViewerVC::placeCloseButton()
{
    // 8 below the top and 16 inside the trailing edge, whatever size the window gives the viewer.
    if (close_) close_->move(width() - 16 - close_->width(), 8);
}

void BVImageViewerVC::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (image_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
}

void BVImageViewerVC::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void BVImageViewerVC::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint())) onClose();
}

void BVImageViewerVC::onClose()
{
    dismiss();
}
