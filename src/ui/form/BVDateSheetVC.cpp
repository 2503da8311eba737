#include "BVDateSheetVC.h"

#include "BVTheme.h"
#include "BVViews.h"
#include "ButtonTitle.h"
#include "Fonts.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The sheet's own panel: rounded on its two top corners only.
class SheetPanel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = 16;
        QPainterPath path;
        path.moveTo(0, height());
        path.lineTo(0, r);
        path.quadTo(0, 0, r, 0);
        path.lineTo(width() - r, 0);
        path.quadTo(width(), 0, width(), r);
        path.lineTo(width(), height());
        path.closeSubpath();
        p.fillPath(path, BVSheet().resolved());
    }
};

// The see-through area above the sheet: a tap on it cancels.
class DimArea : public QWidget {
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

QPushButton* sheetButton(const QString& title, const DynamicColor& color, const QFont& font)
{
    auto* button = new QPushButton(buttonTitle(title));
    button->setFlat(true);
    button->setFont(font);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    Appearance::follow(button, [button, color] {
        button->setStyleSheet(QString("QPushButton { border: none; background: transparent; color: %1; padding: 0 4px; }")
                                  .arg(color.resolved().name()));
    });
    return button;
}

} // namespace

BVDateSheetVC::BVDateSheetVC(QWidget* parent) : ViewController(parent)
{
    setObjectName("BVDateSheetVC");
}

void BVDateSheetVC::viewDidLoad()
{
    setTitle(sheetTitle_);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* dim = new DimArea();
    dim->setObjectName("dateSheet.dim");
    dim->onTap = [this] { onCancel(); };
    dim_ = dim;
    root->addWidget(dim_, 1);

    sheet_ = new SheetPanel();
    sheet_->setObjectName("dateSheet.sheet");
    auto* column = new QVBoxLayout(sheet_);
    column->setContentsMargins(0, 6, 0, 6); // no safe area on a desktop: the bottom gap alone
    column->setSpacing(2);

    // "Huỷ" | title | "Xong": the title stays centred on the sheet whatever the buttons' widths, in the
    // room between them; a long one wraps there and the bar grows, above the wheel.
    auto* bar = new QGridLayout();
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setHorizontalSpacing(8);
    QPushButton* cancel = sheetButton("Huỷ", BVSubInk(), Fonts::system(16));
    cancel->setObjectName("dateSheet.cancel");
    QPushButton* done = sheetButton("Xong", BVNavyText(), Fonts::bold(16));
    done->setObjectName("dateSheet.done");
    QLabel* title = BVLabel(sheetTitle_, true, BVNavyText(), 16);
    title->setObjectName("dateSheet.title");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const int side = qMax(cancel->sizeHint().width(), done->sizeHint().width());
    bar->setColumnMinimumWidth(0, side);
    bar->setColumnMinimumWidth(2, side);
    bar->setColumnStretch(1, 1);
    bar->addWidget(cancel, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(title, 0, 1);
    bar->addWidget(done, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(bar);

    picker_ = new DatePicker(pickerMode_);
    column->addWidget(picker_);
    root->addWidget(sheet_, 0);

    connect(cancel, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(done, &QPushButton::clicked, this, [this] { onDoneTap(); });
}

void BVDateSheetVC::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));
}

void BVDateSheetVC::onCancel()
{
    if (cancelHandler) cancelHandler();
    dismiss();
}

void BVDateSheetVC::onDoneTap()
{
    if (onDone && picker_) onDone(picker_->date());
    dismiss();
}
