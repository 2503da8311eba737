#include "BVRowView.h"

#include "BVFormBuilders.h"
#include "BVPriceInputView.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "DoneBar.h"
#include "Fonts.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "Symbols.h"
#include "TextField.h"
#include "bv_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

BVRowView::BVRowView(QWidget* parent) : QWidget(parent)
{
    setObjectName("BVRowView");
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(11, 10, 11, 10);
    stack_->setSpacing(8);
    amountLabel_ = BVMoneyLabel("0 đ", true, BVNavyText(), 15.5);
    amountLabel_->setObjectName("row.amount");
    amountLabel_->setWordWrap(false);
    amountLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amountLabel_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred); // never squeezed
    // Owned by the row until a kind places it in its footer.
    amountLabel_->setParent(this);
    amountLabel_->hide();
}

Json BVRowView::rawDictionary() const
{
    return Json::object();
}

void BVRowView::loadFromDictionary(const Json&) {}

void BVRowView::setAmountText(const QString& text)
{
    amountLabel_->setText(text);
}

void BVRowView::changed()
{
    if (onChange) onChange();
}

QLabel* BVRowView::caption(const QString& text) const
{
    return BVFormCaption(text);
}

TextField* BVRowView::fieldWithPlaceholder(const QString& placeholder, KeyboardKind keyboard)
{
    TextField* field = BVPriceInputView::makeField(placeholder, keyboard);
    // The bar's "Xong" ends the editing itself.
    field->setInputAccessory(BVDoneToolbar());
    field->onEditingChanged = [this] { changed(); };
    return field;
}

SegmentedControl* BVRowView::segmentedWithItems(const QStringList& titles)
{
    auto* segments = new SegmentedControl(titles);
    segments->setLook(BVSegmentLook(13.5));
    segments->setFixedHeight(36);
    segments->setSelectedIndex(0);
    segments->onChange = [this] { changed(); };
    return segments;
}

void BVRowView::addEditHandler(TextField* field, std::function<void()> handler)
{
    auto previous = field->onEditingChanged;
    field->onEditingChanged = [handler = std::move(handler), previous] {
        handler();
        if (previous) previous();
    };
}

void BVRowView::addChangeHandler(SegmentedControl* segments, std::function<void()> handler)
{
    auto previous = segments->onChange;
    segments->onChange = [handler = std::move(handler), previous] {
        handler();
        if (previous) previous();
    };
}

QLabel* BVRowView::makeWeightHint()
{
    QLabel* hint = BVLabel("Vd: 6545 = 6 tấn 545 kg", false, BVSubInk(), 12.5);
    hint->setObjectName("row.parse");
    hint->setWordWrap(false); // one line, its height known without measuring the text
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long text never widens the row
    return hint;
}

void BVRowView::showWeightHint(QLabel* hint, const QString& text)
{
    bool ok = false;
    BVSetLabelText(hint, qs(BVWeightParseText(ss(text), &ok)));
    BVSetLabelColor(hint, text.isEmpty() ? BVSubInk() : ok ? BVGreen() : BVRed());
}

int BVRowView::intForKey(const Json& record, std::string_view key)
{
    const Json* value = valueForKey(record, key);
    if (!value) return 0;
    return static_cast<int>(std::clamp<long long>(integerValue(*value), INT_MIN, INT_MAX));
}

double BVRowView::numberOf(const TextField* field)
{
    return bv_parse_number(field->text().toUtf8().constData());
}

void BVRowView::setField(TextField* field, double number)
{
    field->setText(number == 0 ? QString() : qs(BVQtyStr(number)));
}

bool BVRowView::applyLegacyPriceFromDict(const Json& record, const std::string& resolvedKey,
                                         BVPriceInputView* input)
{
    if (hasKey(record, "priceUnit") || !hasKey(record, resolvedKey)) return false;
    const double dong = numberForKey(record, resolvedKey);
    if (dong == 0) return false;
    input->setUnit(0);
    input->setTypedValue(dong / (input->shiftedUnits() ? 100.0 : 1000.0));
    return true;
}

QWidget* BVRowView::headerRowWithTitleField(TextField* titleField)
{
    auto* header = new QWidget();
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(titleField, 1, Qt::AlignVCenter);
    deleteButton_ = new QPushButton();
    deleteButton_->setObjectName("row.delete");
    deleteButton_->setFlat(true);
    deleteButton_->setFixedWidth(30);
    deleteButton_->setFocusPolicy(Qt::NoFocus);
    deleteButton_->setCursor(Qt::PointingHandCursor);
    deleteButton_->setStyleSheet("QPushButton { border: none; background: transparent; }");
    // White 0.62 at opacity 0.8: a quiet grey in both styles.
    deleteButton_->setIcon(QIcon(Symbols::pixmap("xmark.circle.fill", 15, QColor(158, 158, 158, 204))));
    deleteButton_->setIconSize(QSize(15, 15));
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteTapped(); });
    line->addWidget(deleteButton_, 0, Qt::AlignVCenter);
    return header;
}

void BVRowView::deleteTapped()
{
    if (onDelete) onDelete(this);
}

QWidget* BVRowView::amountFooterRow()
{
    auto* footer = new QWidget();
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(caption("THÀNH TIỀN"), 1, Qt::AlignVCenter);
    line->addWidget(amountLabel_, 0, Qt::AlignVCenter);
    amountLabel_->show();
    return footer;
}

void BVRowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    p.fillPath(path, BVRowBG().resolved());
    p.strokePath(path, QPen(BVHairlineBorder().resolved(), 0.5));
}
