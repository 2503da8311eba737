/*
 * Edits one loading-house record and turns the controls back into that record on request. The
 * constructor builds the blocks from top to bottom and wires their handlers; the bag type, the
 * tare switch and two owner-set flags then decide which blocks are visible. Hidden fields keep
 * their text, so switching back and forth loses no input. Edits reach the owner through changed(),
 * after which it can read rawDictionary() and biSnapshot(). Both take the net weight from
 * activeNetKg(), so they agree on whether the tare counts.
 */
#include "BVMuncuaRowView.h"

#include "BVFormBuilders.h"
#include "BVPriceInputView.h"
#include "BVReceiptHouses.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TextField.h"
#include "Uuid.h"
#include "bv_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown whenever the gross and tare codes give no net weight, including before anything is typed.
const QString EmptyNet = QStringLiteral("Khối lượng thực: —");

// The suggestion box: the input background, rounded, with a hairline border.
class SuggestBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The 0.5 wide pen is centred on the path and reaches 0.25 to each side, so the 0.25 inset
        // keeps the whole border inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        p.fillPath(path, BVInputBG().resolved());
        p.strokePath(path, QPen(BVHairlineBorder().resolved(), 0.5));
    }
};

// A column of widgets with no margins: the blocks whose visibility the row switches.
QWidget* block(QVBoxLayout** column, int spacing)
{
    // The widget has no parent until the caller adds it to a layout. The caller gets the column
    // through the out parameter and fills it there.
    auto* widget = new QWidget();
    *column = new QVBoxLayout(widget);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(spacing);
    return widget;
}

} // namespace

QString BVUnitCaption(long long unit)
{
    return qs(BVPriceUnitName(unit));
}

BVMuncuaRowView::BVMuncuaRowView(QWidget* parent) : BVRowView(parent)
{
    setObjectName("BVMuncuaRowView");
    QVBoxLayout* column = nullptr;

    // 1. Name and delete button.
    nameField_ = fieldWithPlaceholder("Tên nhà / nguồn bốc (vd: Nhà anh Tư)", KeyboardKind::Default);
    nameField_->setObjectName("row.name");
    addEditHandler(nameField_, [this] { refreshSuggestions(); });
    nameField_->onEditingBegan = [this] { refreshSuggestions(); };
    nameField_->onEditingEnded = [this] { suggestions_->hideSoon(); };
    stack()->addWidget(headerRowWithTitleField(nameField_));

    // 2. Suggestions.
    suggestWrap_ = new SuggestBox();
    suggestWrap_->setObjectName("row.suggestions");
    suggestions_ = std::make_unique<BVHouseSuggestions>(
        suggestWrap_, "row.suggestion",
        [](const Json& house) {
            // The three-argument form of arg() replaces all places in one pass, so a house name
            // that itself contains "%2" is shown as typed and does not swallow the price.
            return QString("%1  •  %2 %3/tấn")
                .arg(qs(stringForKey(house, "name").value_or("")),
                     qs(BVQtyStr(BVStore::savedHousePriceT(house))),
                     BVUnitCaption(intForKey(house, "priceUnit")));
        },
        [this](const Json& house) { suggestionTapped(house); });
    stack()->addWidget(suggestWrap_);

    // 3. Bag type.
    bagSeg_ = segmentedWithItems({"Bao Jumbo", "Bao nhỏ"});
    bagSeg_->setObjectName("row.bagType");
    addChangeHandler(bagSeg_, [this] { typeChanged(); });
    stack()->addWidget(bagSeg_);

    // 4. Weighing code.
    weightBlock_ = block(&column, 4);
    column->addWidget(caption("KHỐI LƯỢNG"));
    weightField_ = fieldWithPlaceholder("Mã khối lượng — vd: 6545", KeyboardKind::NumberPad);
    weightField_->setObjectName("row.weight");
    addEditHandler(weightField_, [this] { weightEdited(); });
    column->addWidget(weightField_);
    parseLabel_ = makeWeightHint();
    column->addWidget(parseLabel_);
    stack()->addWidget(weightBlock_);

    // 5. Tare.
    biBlock_ = block(&column, 6);
    biBlock_->setObjectName("row.bi");
    auto* switchLine = new QHBoxLayout();
    switchLine->setSpacing(8);
    // The stretch of 1 gives the label the spare width and keeps the switch at the right edge.
    switchLine->addWidget(BVLabel("Bì (trừ bì khi tính tiền)", false, BVInk(), 13.5), 1, Qt::AlignVCenter);
    biSwitch_ = new Switch();
    biSwitch_->setObjectName("row.biSwitch");
    biSwitch_->setOnTint(BVGold());
    biSwitch_->onChange = [this] { biSwitchChanged(); };
    switchLine->addWidget(biSwitch_, 0, Qt::AlignVCenter);
    column->addLayout(switchLine);
    // The inner fields need a column of their own because column must still point at the outer
    // tare block when biFieldsBlock_ is added to it below.
    QVBoxLayout* fields = nullptr;
    biFieldsBlock_ = block(&fields, 4);
    fields->addWidget(caption("LƯỢNG TỔNG (MÃ CÂN)"));
    grossField_ = fieldWithPlaceholder("Mã lượng tổng — vd: 6545", KeyboardKind::NumberPad);
    grossField_->setObjectName("row.gross");
    addEditHandler(grossField_, [this] { biEdited(); });
    fields->addWidget(grossField_);
    fields->addWidget(caption("BÌ (MÃ CÂN)"));
    tareField_ = fieldWithPlaceholder("Mã bì — vd: 120", KeyboardKind::NumberPad);
    tareField_->setObjectName("row.tare");
    addEditHandler(tareField_, [this] { biEdited(); });
    fields->addWidget(tareField_);
    netLabel_ = BVLabel(EmptyNet, true, BVNavyText(), 13.5);
    netLabel_->setObjectName("row.net");
    fields->addWidget(netLabel_);
    biErrorLabel_ = BVLabel(QString(), false, BVRed(), 12.5);
    biErrorLabel_->setObjectName("row.biError");
    fields->addWidget(biErrorLabel_);
    biFieldsBlock_->hide();
    // Nested in biBlock_, so hiding the tare block hides these fields too, whatever the switch
    // says.
    column->addWidget(biFieldsBlock_);
    biBlock_->hide();
    stack()->addWidget(biBlock_);

    // 6. and 7. Bag counts.
    bagsBlock_ = block(&column, 4);
    column->addWidget(caption("SỐ BAO"));
    bagsField_ = fieldWithPlaceholder("Vd: 13", KeyboardKind::NumberPad);
    bagsField_->setObjectName("row.bags");
    column->addWidget(bagsField_);
    stack()->addWidget(bagsBlock_);
    jumboBagsBlock_ = block(&column, 4);
    column->addWidget(caption("SỐ BAO JUMBO"));
    jumboBagsField_ = fieldWithPlaceholder("Vd: 20", KeyboardKind::NumberPad);
    jumboBagsField_->setObjectName("row.jumboBags");
    column->addWidget(jumboBagsField_);
    stack()->addWidget(jumboBagsBlock_);

    // 8. and 9. Price and amount.
    priceInput_ = new BVPriceInputView("GIÁ MỖI TẤN", "Vd: 85");
    // The price input calls back through a QPointer, so a call that arrives once the row is gone
    // does nothing.
    priceInput_->onChange = [row = QPointer<BVMuncuaRowView>(this)] {
        if (row) row->changed();
    };
    stack()->addWidget(priceInput_);
    stack()->addWidget(amountFooterRow());

    // 10. Payment of this house.
    stack()->addWidget(caption("THANH TOÁN"));
    payStatusSeg_ = segmentedWithItems({"Đã trả", "Còn nợ"});
    payStatusSeg_->setObjectName("row.payStatus");
    addChangeHandler(payStatusSeg_, [this] { paymentChanged(); });
    stack()->addWidget(payStatusSeg_);
    payMethodSeg_ = segmentedWithItems({"CK", "Tiền mặt"});
    payMethodSeg_->setObjectName("row.payMethod");
    addChangeHandler(payMethodSeg_, [this] { paymentChanged(); });
    stack()->addWidget(payMethodSeg_);

    // 11. Starting state; no callback is set yet.
    applyPaymentDictionary(BVStore::defaultPaymentDictionary());
    // Must come after all blocks exist, since it reads the bag type and tare switch and sets the
    // visibility of the weight, bag, Jumbo count and tare blocks.
    typeChanged();
}

// The editing handlers use suggestions_, a member that is destroyed before the base class deletes
// the child fields. Without clearing them, a focus loss during that deletion would reach a
// suggestion object that no longer exists.
BVMuncuaRowView::~BVMuncuaRowView()
{
    // A field being edited loses its focus while the row is torn down; the row is gone by then.
    nameField_->onEditingBegan = nullptr;
    nameField_->onEditingEnded = nullptr;
}

bool BVMuncuaRowView::jumbo() const
{
    // The segments follow the order given in the constructor: 0 is "Bao Jumbo", 1 is "Bao nhỏ".
    return bagSeg_->selectedIndex() == 0;
}

// ---- Payment ----

void BVMuncuaRowView::refreshPaymentMethodVisibility()
{
    // Index 1 is "Còn nợ": a house still owed has no payment method to choose. The hidden segment
    // keeps its selection, and rawDictionary() still passes it on.
    payMethodSeg_->setVisible(payStatusSeg_->selectedIndex() != 1);
}

// Runs for a user's choice and reports it. applyPaymentDictionary() shares the visibility step but
// leaves the reporting to its caller.
void BVMuncuaRowView::paymentChanged()
{
    refreshPaymentMethodVisibility();
    changed();
}

void BVMuncuaRowView::applyPaymentDictionary(const Json& payment)
{
    BVSelectPaymentSegments(payStatusSeg_, payMethodSeg_, payment);
    refreshPaymentMethodVisibility();
}

// ---- Bag type and visibility ----

void BVMuncuaRowView::typeChanged()
{
    const bool isJumbo = jumbo();
    // For Jumbo bags this is a first setting that refreshBiVisibility() below may override: with
    // the tare switched on, the weight block is hidden again and the gross and tare fields take
    // its place. The order of the two therefore matters.
    weightBlock_->setVisible(isJumbo);
    bagsBlock_->setVisible(!isJumbo);
    priceInput_->setCaptionText(isJumbo ? "GIÁ MỖI TẤN" : "GIÁ MỖI BAO");
    refreshJumboBagsVisibility();
    refreshBiVisibility();
    changed();
}

void BVMuncuaRowView::refreshJumboBagsVisibility()
{
    // The owner's flag is kept while small bags are selected, so the Jumbo count comes back when
    // the type returns to Jumbo.
    jumboBagsBlock_->setVisible(jumbo() && showsJumboBags_);
}

void BVMuncuaRowView::setShowsJumboBags(bool shows)
{
    showsJumboBags_ = shows;
    refreshJumboBagsVisibility();
}

// ---- Name suggestions ----

std::vector<QAbstractButton*> BVMuncuaRowView::suggestionButtons() const
{
    return suggestions_->buttons();
}

void BVMuncuaRowView::refreshSuggestions()
{
    // Filters the saved houses by the text typed so far. The houses are loaded anew on each call,
    // so one saved in the meantime can appear.
    suggestions_->show(savedHouseSuggestions(BVStore::loadSavedHouses(), ss(nameField_->text())));
}

// Fills in the name, price unit and price. Weight, bag counts and payment are left as they are,
// since they belong to this trip and not to the saved house.
void BVMuncuaRowView::suggestionTapped(const Json& house)
{
    if (!house.is_object()) return;
    nameField_->setText(qs(stringForKey(house, "name").value_or("")));
    priceInput_->setUnit(intForKey(house, "priceUnit"));
    priceInput_->setTypedValue(BVStore::savedHousePriceT(house));
    suggestions_->hide();
    changed();
}

// ---- Tare ----

void BVMuncuaRowView::setAllowsTare(bool allows)
{
    allowsTare_ = allows;
    // Turning the switch off stops the tare from counting, but the typed codes stay in their
    // fields. Allowing the tare again does not turn the switch back on.
    if (!allows) biSwitch_->setOn(false);
    refreshBiVisibility();
}

void BVMuncuaRowView::refreshBiVisibility()
{
    biBlock_->setVisible(jumbo() && allowsTare_);
    biFieldsBlock_->setVisible(biSwitch_->isOn());
    // Touched for Jumbo bags alone: with small bags typeChanged() has hidden the weight block, and
    // showing it here because the switch is off would bring it back wrongly.
    if (jumbo()) weightBlock_->setVisible(!biSwitch_->isOn());
}

void BVMuncuaRowView::biSwitchChanged()
{
    refreshBiVisibility();
    biEdited();
    changed();
}

// Recomputes the net label and the error from the two codes, whether or not the tare counts at the
// moment.
void BVMuncuaRowView::biEdited()
{
    int64_t netKg = 0;
    // The byte arrays are named so that the pointers passed to the C function stay valid during
    // the call.
    const QByteArray gross = grossField_->text().toUtf8();
    const QByteArray tare = tareField_->text().toUtf8();
    if (bv_bi_net_kg(gross.constData(), tare.constData(), &netKg)) {
        // The core works in whole kilograms and the label shows tonnes: 6425 kg is formatted from
        // 6.425.
        netLabel_->setText(QString("Khối lượng thực: %1 tấn").arg(qs(BVQtyStr(netKg / 1000.0))));
        biErrorLabel_->clear();
    } else {
        netLabel_->setText(EmptyNet);
        // With one field still empty the input is unfinished rather than wrong, so the error waits
        // until both have text.
        const bool bothTyped = !grossField_->text().isEmpty() && !tareField_->text().isEmpty();
        biErrorLabel_->setText(bothTyped ? "Bì phải nhỏ hơn lượng tổng và mã cân phải hợp lệ." : QString());
    }
    changed();
}

bool BVMuncuaRowView::tareActive() const
{
    return allowsTare_ && biSwitch_->isOn() && jumbo();
}

// An empty result has two causes: the tare does not count, or it counts and its codes give no net
// weight. tareInputValid() tells them apart.
std::optional<long long> BVMuncuaRowView::activeNetKg() const
{
    if (!tareActive()) return std::nullopt;
    int64_t net = 0;
    // The temporary byte arrays live until the end of the whole condition, so the pointers are
    // valid throughout the call.
    if (!bv_bi_net_kg(grossField_->text().toUtf8().constData(), tareField_->text().toUtf8().constData(), &net))
        return std::nullopt;
    return net;
}

bool BVMuncuaRowView::tareInputValid() const
{
    return !tareActive() || activeNetKg().has_value();
}

std::string BVMuncuaRowView::biId() const
{
    // The storage is mutable so that this const getter can fill it. loadFromDictionary() does not
    // reset the id, and neither rawDictionary() nor biSnapshot() includes it.
    if (!biIdStorage_) biIdStorage_ = makeUuid();
    return *biIdStorage_;
}

Json BVMuncuaRowView::biSnapshot() const
{
    const std::optional<long long> net = activeNetKg();
    // Stops before any parsing when the tare does not count or is invalid, so a snapshot is never
    // built without a net weight.
    if (!net) return nullptr;
    int64_t grossKg = 0, tareKg = 0;
    const QByteArray gross = grossField_->text().toUtf8();
    const QByteArray tare = tareField_->text().toUtf8();
    // Just the kilograms are wanted here; null is passed for the other two results.
    bv_parse_weight_code(gross.constData(), &grossKg, nullptr, nullptr);
    bv_parse_weight_code(tare.constData(), &tareKg, nullptr, nullptr);
    const double typed = priceInput_->typedValue();
    const int unit = priceInput_->unit();
    // Dividing by 1000.0 keeps the fraction: a net of 6425 kg gives 6.425 in "netTons", where
    // whole-number division would give 6. The price is stored both as typed with its unit and
    // converted to dong.
    return Json{{"grossCode", gross.toStdString()},
                {"grossTons", grossKg / 1000.0},
                {"tareCode", tare.toStdString()},
                {"tareTons", tareKg / 1000.0},
                {"netTons", *net / 1000.0},
                {"priceT", typed},
                {"priceUnit", unit},
                {"price", bv_price_to_dong(unit, typed)}};
}

void BVMuncuaRowView::weightEdited()
{
    // Refreshes the hint under the field and does not call changed() itself.
    showWeightHint(parseLabel_, weightField_->text());
}

// ---- Record ----

Json BVMuncuaRowView::rawDictionary() const
{
    // While the tare counts and is valid, the net weight replaces the typed code: 6425 kg is
    // written as "6425" and weightField_ is ignored. With invalid tare codes there is no net, so
    // the text of weightField_ is written although its block is hidden; tareInputValid() is false
    // in that case.
    const std::optional<long long> net = activeNetKg();
    return Json{{"name", ss(nameField_->text())},
                {"bagType", bagSeg_->selectedIndex()},
                {"weightCode", net ? std::to_string(*net) : ss(weightField_->text())},
                {"bags", numberOf(bagsField_)},
                {"jumboBags", numberOf(jumboBagsField_)},
                {"priceT", priceInput_->typedValue()},
                {"priceUnit", priceInput_->unit()},
                {"payment", BVStore::paymentDictionaryWithStatus(payStatusSeg_->selectedIndex(),
                                                                 payMethodSeg_->selectedIndex())}};
}

// Leaves the tare switch and the gross and tare codes untouched. A record made with a tare carries
// its net weight in "weightCode", so it comes back here as a plain weight.
void BVMuncuaRowView::loadFromDictionary(const Json& record)
{
    nameField_->setText(qs(stringForKey(record, "name").value_or("")));
    // Every bag type other than 0 is priced per bag.
    bagSeg_->setSelectedIndex(intForKey(record, "bagType") == 0 ? 0 : 1);
    weightField_->setText(qs(stringForKey(record, "weightCode").value_or("")));
    setField(bagsField_, numberForKey(record, "bags"));
    setField(jumboBagsField_, numberForKey(record, "jumboBags"));
    // A price in the older "price" form is tried first; the unit and typed value are read when
    // that does not apply. A record without "priceUnit" leaves the input's current unit in place.
    if (!applyLegacyPriceFromDict(record, "price", priceInput_)) {
        if (hasKey(record, "priceUnit")) priceInput_->setUnit(intForKey(record, "priceUnit"));
        priceInput_->setTypedValue(numberForKey(record, "priceT"));
    }
    applyPaymentDictionary(BVStore::effectivePaymentOfMuncuaRow(record));
    // Comes after all fields are set, so the owner is told about the change when the row already
    // holds the complete record.
    typeChanged();
    weightEdited();
}
