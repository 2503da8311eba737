#include "BVMonthYearSheetVC.h"

#include "BVTheme.h"
#include "BVViews.h"
#include "ButtonTitle.h"
#include "Fonts.h"
#include "PickerView.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The sheet: BVSheet with its two top corners rounded.
class SheetView : public QWidget {
  public:
    SheetView() { setObjectName("monthSheet.sheet"); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double radius = 16;
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        path.lineTo(r.right(), r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, BVSheet().resolved());
    }
};

QPushButton* sheetButton(const QString& title, const QFont& font, const DynamicColor& color)
{
    auto* button = new QPushButton(buttonTitle(title));
    button->setFlat(true);
    button->setFont(font);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    Appearance::bind(button, QPalette::ButtonText, color);
    return button;
}

} // namespace

BVMonthYearSheetVC::BVMonthYearSheetVC(QWidget* parent) : ViewController(parent)
{
    setObjectName("monthSheet");
}

void BVMonthYearSheetVC::viewDidLoad()
{
    selectedMonth_ = initialMonth_;
    selectedYear_ = initialYear_;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    dimmed_ = new QWidget(this);
    dimmed_->setObjectName("monthSheet.dim");
    dimmed_->setAttribute(Qt::WA_TranslucentBackground);
    dimmed_->installEventFilter(this);
    root->addWidget(dimmed_, 1);

    auto* sheet = new SheetView();
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 6, 0, 6);
    col->setSpacing(2);
    auto* bar = new QGridLayout();
    bar->setContentsMargins(16, 0, 16, 0);
    QPushButton* cancel = sheetButton("Huỷ", Fonts::system(16), BVSubInk());
    cancel->setObjectName("monthSheet.cancel");
    QLabel* title = BVLabel("Chọn tháng", true, BVNavyText(), 16);
    title->setAlignment(Qt::AlignCenter);
    QPushButton* done = sheetButton("Chọn", Fonts::bold(16), BVNavyText());
    done->setObjectName("monthSheet.done");
    // The title sits in the middle of the whole bar, whatever the widths of the two buttons.
    bar->addWidget(title, 0, 0, 1, 3, Qt::AlignCenter);
    bar->addWidget(cancel, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(done, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    bar->setColumnStretch(1, 1);
    col->addLayout(bar);
    connect(cancel, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(done, &QPushButton::clicked, this, [this] { onDoneTap(); });

    picker_ = new PickerView(sheet);
    PickerView::Look look = picker_->look();
    look.text = BVInk();
    picker_->setLook(look);
    QStringList months, years;
    for (int m = 1; m <= 12; ++m)
        months << QString("Tháng %1").arg(m);
    for (int y = startYear_; y <= endYear_; ++y)
        years << QString::number(y);
    picker_->setComponents({months, years});
    picker_->selectRow(initialMonth_ - 1, 0);
    picker_->selectRow(initialYear_ - startYear_, 1);
    picker_->onSelect = [this](int component, int row) {
        if (component == 0)
            selectedMonth_ = row + 1;
        else
            selectedYear_ = startYear_ + row;
    };
    col->addWidget(picker_);
    root->addWidget(sheet);
}

void BVMonthYearSheetVC::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));
}

bool BVMonthYearSheetVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dimmed_ && event->type() == QEvent::MouseButtonRelease) {
        onCancel();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void BVMonthYearSheetVC::onCancel()
{
    dismiss();
}

void BVMonthYearSheetVC::onDoneTap()
{
    if (onDone_) onDone_(selectedMonth_, selectedYear_);
    dismiss();
}
