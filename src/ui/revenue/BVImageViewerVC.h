#pragma once
// A receipt photo full screen on black: fitted to the screen, closed by "Đóng" or a tap on it.

#include "ViewController.h"

#include <QImage>

class BVImageViewerVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVImageViewerVC(const QImage& image, QWidget* parent = nullptr);
    const QImage& image() const { return image_; }
    void onClose();

  protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeCloseButton();
    QImage image_;
    QWidget* close_ = nullptr;
};
