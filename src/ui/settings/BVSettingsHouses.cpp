// The settings' two saved-house cards: collapsible lists of loading and selling houses with their
// price per tonne, and the add, edit and delete flows.
#include "BVSettingsVC.h"

#include "BVSettingsTexts.h"
#include "BVSettingsViews.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteGate.h"
#include "Fonts.h"
#include "Presenter.h"
#include "QtText.h"
#include "Text.h"
#include "bv_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lower case, for use in the middle of a sentence: the add form reads "Nhập tên nhà bán và giá mỗi
// tấn:" for a selling house.
QString kindWord(bool isSell)
{
    return isSell ? "nhà bán" : "nhà bốc";
}

} // namespace

// The two cards share all their code. The last argument, false for loading and true for selling
// houses, is passed through every later step and decides which list, store call and wording is
// used.
QWidget* BVSettingsVC::pickupHousesCard()
{
    return houseListCardWithTitle("NHÀ BỐC ĐÃ LƯU",
                                  "Tên nhà bốc + giá/tấn dùng cho phiếu Mùn cưa. Gõ tên trong phiếu sẽ gợi ý nhà đã "
                                  "lưu; lưu tên mới ngay khi lưu phiếu.",
                                  false);
}

QWidget* BVSettingsVC::sellHousesCard()
{
    return houseListCardWithTitle("NHÀ BÁN ĐÃ LƯU",
                                  "Tên nhà bán + giá/tấn dùng cho phiếu Thu – Lãi. Gõ tên trong phiếu sẽ gợi ý nhà đã "
                                  "lưu; lưu tên mới ngay khi lưu phiếu.",
                                  true);
}

// Builds one card and stores its header, content, row layout and empty note in the list's record.
// The refresh methods use those pointers without a check, so both cards must exist before the
// first refresh.
QWidget* BVSettingsVC::houseListCardWithTitle(const QString&, const QString& description, bool isSell)
{
    // A reference, not a copy: the widgets assigned below have to land in the member that the
    // later refreshes read.
    HouseList& list = listFor(isSell);
    const QString prefix = isSell ? "settings.sellHouses" : "settings.pickupHouses";
    QWidget* c = BVCardView();
    auto* inner = new QVBoxLayout(c);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(11);

    // The header's text, which begins with the card's title, is set by refreshHouseCardHeaders.
    list.header = BVSettingsPlainButton(QString(), Fonts::bold(14.5), BVNavyText(), true);
    list.header->setObjectName(prefix + ".header");
    list.header->setFixedHeight(30);
    // The click carries only the kind of list; the toggle methods look up the list itself.
    connect(list.header, &QPushButton::clicked, this,
            [this, isSell] { isSell ? toggleSellHousesCard() : togglePickupHousesCard(); });
    inner->addWidget(list.header);

    // Everything below the header sits in this one widget, so that opening and closing the card is
    // a single visibility change.
    list.content = new QWidget();
    list.content->setObjectName(prefix + ".content");
    auto* body = new QVBoxLayout(list.content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    body->addWidget(BVLabel(description, false, BVSubInk(), 13.5));
    // The rows get a widget of their own. New ones are appended at the end of its layout and so
    // stay above the add button, which belongs to the outer one.
    auto* rows = new QWidget();
    list.stack = new QVBoxLayout(rows);
    list.stack->setContentsMargins(0, 0, 0, 0);
    list.stack->setSpacing(8);
    list.emptyNote = BVLabel(isSell ? "Chưa lưu nhà bán nào. Lưu tên nhà bán ngay trong phiếu Thu – Lãi (khi lưu "
                                      "phiếu, app sẽ hỏi)."
                                    : "Chưa lưu nhà bốc nào. Lưu tên nhà ngay trong phiếu Mùn cưa (khi lưu phiếu, "
                                      "app sẽ hỏi).",
                             false, BVSubInk(), 13.5);
    list.emptyNote->setObjectName(prefix + ".empty");
    // The note stays in the layout as its first item and is only shown or hidden. House number i
    // therefore sits at layout position i + 1.
    list.stack->addWidget(list.emptyNote);
    body->addWidget(rows);
    QPushButton* add = BVSettingsPlainButton("＋ Thêm nhà mới", Fonts::bold(15), BVNavyText(), false);
    add->setObjectName(prefix + ".add");
    connect(add, &QPushButton::clicked, this, [this, isSell] { isSell ? addSavedSellHouse() : addSavedHouse(); });
    body->addWidget(add, 0, Qt::AlignLeft);
    inner->addWidget(list.content);

    // Both cards start closed each time the screen is built.
    list.expanded = false;
    // Hidden to agree with the flag just set. toggle takes the visibility from the flag, so if the
    // two began apart, the first tap would seem to do nothing.
    list.content->hide();
    return c;
}

// Reads both lists from the store again, so the numbers are right even if something else changed
// them since the last full refresh.
void BVSettingsVC::refreshHouseCardHeaders()
{
    pickupList_.count = BVStore::loadSavedHouses().size();
    sellList_.count = BVStore::loadSavedSellHouses().size();
    for (HouseList* list : {&pickupList_, &sellList_})
        list->header->setText(qs(BVSavedHouseHeader(list->isSell, list->count, list->expanded)));
}

void BVSettingsVC::toggle(HouseList& list)
{
    // Flipped before anything else, because refreshHouseListIntoStack leaves at once for a closed
    // list and would only mark it stale again.
    list.expanded = !list.expanded;
    // Rows are brought up to date only if a refresh arrived while the card was closed. If 12
    // houses were reported meanwhile, they are drawn now, before the content becomes visible; with
    // nothing missed, the rows are still right.
    if (list.expanded && list.stale)
        refreshHouseListIntoStack(list, list.isSell ? BVStore::loadSavedSellHouses() : BVStore::loadSavedHouses());
    list.content->setVisible(list.expanded);
    refreshHouseCardHeaders();
}

void BVSettingsVC::togglePickupHousesCard()
{
    toggle(pickupList_);
}

void BVSettingsVC::toggleSellHousesCard()
{
    toggle(sellList_);
}

// Each list is read from the store once, and the same copy serves the rows and the header's count,
// so the two cannot disagree.
void BVSettingsVC::refreshSavedHousesList()
{
    const Json pickup = BVStore::loadSavedHouses();
    const Json sell = BVStore::loadSavedSellHouses();
    refreshHouseListIntoStack(pickupList_, pickup);
    refreshHouseListIntoStack(sellList_, sell);
    // The headers take the counts just read; a toggle reads them again.
    pickupList_.count = pickup.size();
    sellList_.count = sell.size();
    for (HouseList* list : {&pickupList_, &sellList_}) {
        const QString text = qs(BVSavedHouseHeader(list->isSell, list->count, list->expanded));
        if (list->header->text() != text) list->header->setText(text);
    }
    // The count of the tare history belongs to another card but is updated here too, so its label
    // must also exist before this method first runs.
    const QString count = qs(BVBiCountText(BVStore::loadBiHistory().size()));
    if (biCountLabel_->text() != count) biCountLabel_->setText(count);
}

void BVSettingsVC::refreshHouseListIntoStack(HouseList& list, const Json& houses)
{
    // Rows are kept and only changed texts set again: rebuilding a long list on every refresh (each
    // status notification) would cost far more than the rest of the screen. A closed card's rows
    // wait until it opens.
    if (!list.expanded) {
        // Only remembered: toggle sees the mark when the card opens and draws the rows then.
        list.stale = true;
        return;
    }
    list.stale = false;
    const std::size_t count = houses.size();
    list.emptyNote->setVisible(count == 0);
    // Surplus rows are taken from the end whichever house was deleted; the loop below then
    // rewrites the others. Deleting A from A, B, C removes the third row's widgets and turns rows
    // 0 and 1 into B and C.
    while (list.rows.size() > count) {
        if (QWidget* gone = list.rows.back().view) {
            // Hidden at once, because deleteLater waits for the event loop and the row would
            // otherwise stay visible until then. The delay also keeps the row's widgets alive for
            // any code of theirs still running.
            gone->hide();
            gone->deleteLater();
        }
        list.rows.pop_back();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Json& house = houses[i];
        if (i < list.rows.size()) {
            HouseRow& row = list.rows[i];
            if (row.house == house) continue;
            // Stored even when the visible text turns out the same: the edit and delete buttons
            // read the house from here, and a field that the text does not show must reach them
            // too.
            row.house = house;
            const QString text = qs(BVSavedHouseRowText(house));
            if (row.label->text() != text) row.label->setText(text);
            continue;
        }
        HouseRow row;
        row.house = house;
        auto* view = new QWidget();
        view->setObjectName("settings.houseRow");
        auto* line = new QHBoxLayout(view);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        row.label = BVLabel(qs(BVSavedHouseRowText(house)), false, BVInk(), 15);
        row.label->setObjectName("settings.houseRow.text");
        line->addWidget(row.label, 1, Qt::AlignVCenter);
        const bool isSell = list.isSell;
        QPushButton* edit = BVSettingsPlainButton("Sửa", Fonts::system(15), BVNavyText(), false);
        edit->setObjectName("settings.houseRow.edit");
        // The button remembers its row number, not its house, because a row is reused for
        // whichever house comes to stand in its place. The number stays valid as long as the
        // button exists, since rows are removed only from the end.
        connect(edit, &QPushButton::clicked, this, [this, isSell, i] {
            // A copy, because saving at the end of the flow refreshes the list and may overwrite
            // the row's own house.
            const Json house = listFor(isSell).rows.at(i).house;
            isSell ? editSavedSellHouse(house) : editSavedHouse(house);
        });
        line->addWidget(edit, 0, Qt::AlignVCenter);
        QPushButton* remove = BVSettingsPlainButton("Xoá", Fonts::system(15), BVRed(), false);
        remove->setObjectName("settings.houseRow.delete");
        connect(remove, &QPushButton::clicked, this, [this, isSell, i] {
            const Json house = listFor(isSell).rows.at(i).house;
            isSell ? deleteSavedSellHouse(house) : deleteSavedHouse(house);
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        row.view = view;
        // The widget and its record are added at the same end, so the layout and list.rows keep
        // the same order. The row numbers held by the buttons depend on that.
        list.stack->addWidget(view);
        list.rows.push_back(std::move(row));
    }
}

// A missing name is what tells promptHouseName to add a house rather than edit one; the price and
// unit given here are placeholders.
void BVSettingsVC::addSavedHouse()
{
    promptHouseName(std::nullopt, 0, 0, false);
}

void BVSettingsVC::addSavedSellHouse()
{
    promptHouseName(std::nullopt, 0, 0, true);
}

namespace {

// The edit form of a stored house: its name when it is text, its price and unit read tolerantly.
struct StoredHouse {
    // Empty when the stored name is missing or is not text. promptHouseName takes that as adding
    // and asks for a name.
    std::optional<QString> name;
    double price = 0;
    int unit = 0;
};

StoredHouse storedHouse(const Json& house)
{
    StoredHouse stored;
    if (auto name = stringForKey(house, "name")) stored.name = qs(*name);
    stored.price = BVStore::savedHousePriceT(house);
    const Json* unit = valueForKey(house, "priceUnit");
    // A house stored without a unit counts as unit 0, the first entry in the list of unit names.
    stored.unit = static_cast<int>(unit ? integerValue(*unit) : 0);
    return stored;
}

} // namespace

// Anything that is not an object has no fields to edit and is ignored without a message.
void BVSettingsVC::editSavedHouse(const Json& house)
{
    if (!house.is_object()) return;
    const StoredHouse stored = storedHouse(house);
    promptHouseName(stored.name, stored.price, stored.unit, false);
}

void BVSettingsVC::editSavedSellHouse(const Json& house)
{
    if (!house.is_object()) return;
    const StoredHouse stored = storedHouse(house);
    promptHouseName(stored.name, stored.price, stored.unit, true);
}

// First of two questions: this one takes the name and price, promptHouseUnitForName takes the unit
// and writes. When editing, the name is fixed and only the price is asked. typedName and
// typedPrice are filled only when the form returns after a failed write.
void BVSettingsVC::promptHouseName(const std::optional<QString>& name, double price, int unit, bool forSell,
                                   const QString& typedName, const std::optional<QString>& typedPrice)
{
    // Asked before the form opens, so that nobody fills it in only to learn at the end that the
    // change is not allowed.
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    const bool editing = name.has_value();
    Alert alert(editing ? "Sửa giá nhà đã lưu" : "Thêm nhà mới",
                editing ? "Nhà: " + *name : "Nhập tên " + kindWord(forSell) + " và giá mỗi tấn:");
    if (!editing) alert.addTextField("Tên nhà (vd: Nhà anh Tư)", typedName);
    // Text from a failed attempt comes first, even if empty; then, when editing, the stored price;
    // a new house starts with an empty field.
    alert.addTextField("Giá mỗi tấn", typedPrice.value_or(editing ? qs(BVQtyStr(price)) : QString()),
                       KeyboardKind::DecimalPad);
    QPointer<BVSettingsVC> self(this);
    alert.addAction("Tiếp tục", ActionRole::Default, [self, name, unit, forSell](const QStringList& texts) {
        if (!self) return;
        const bool editing = name.has_value();
        const QString houseName = editing ? *name : texts.value(0);
        // The form for editing has no name field, so the price is its first text; when adding, it
        // is the second.
        const QString priceText = texts.value(editing ? 0 : 1);
        // The number is what gets stored. The raw text travels beside it, so that a failed write
        // can bring the form back exactly as it was typed.
        const double typed = bv_parse_number(priceText.toUtf8().constData());
        self->promptHouseUnitForName(houseName, typed, unit, editing, forSell, priceText);
    });
    alert.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, alert);
}

void BVSettingsVC::promptHouseUnitForName(const QString& name, double price, int unit, bool isEdit, bool forSell,
                                          const QString& typedPrice)
{
    const std::string trimmed = trimUnicode(ss(name));
    // A blank name, or one the store cannot match by, ends the flow without a word.
    if (trimmed.empty() || BVStore::normalizedHouseName(trimmed).empty()) return;
    Alert sheet = Alert::actionSheet("Đơn vị giá", isEdit ? "Đơn vị hiện tại: " + qs(BVPriceUnitName(unit)) +
                                                                " — chọn đơn vị mới:"
                                                          : QString("Chọn đơn vị cho giá mỗi tấn vừa nhập:"));
    QPointer<BVSettingsVC> self(this);
    // The position in this list is the value stored as priceUnit: choosing the second name stores
    // 1. Changing the order of the names would therefore change the meaning of houses already
    // saved.
    const std::vector<std::string> names = BVPriceUnitNames();
    for (int chosen = 0; chosen < static_cast<int>(names.size()); ++chosen) {
        sheet.addAction(qs(names[static_cast<size_t>(chosen)]), ActionRole::Default,
                        [self, name, trimmed, price, unit, chosen, isEdit, forSell, typedPrice] {
                            // The role may have been taken away while the questions were open.
                            if (!self || !BVMayWriteOrTell(self, kBVChangeNotSavedTitle)) return;
                            // The trimmed name is stored, so blanks around it do not make a
                            // different house. Adding and editing both end in the same upsert.
                            const Json house{{"name", trimmed}, {"priceT", price}, {"priceUnit", chosen}};
                            const bool ok =
                                forSell ? BVStore::upsertSavedSellHouse(house) : BVStore::upsertSavedHouse(house);
                            // Done before the result is looked at, so the list shows what the
                            // store really holds after a failure as well.
                            self->refreshSavedHousesList();
                            if (ok) return;
                            // The form comes back with what was typed, to try again.
                            const std::optional<QString> editName =
                                isEdit ? std::optional<QString>(name) : std::nullopt;
                            // When adding, the name goes back into its field as typed; when
                            // editing, it is passed as the fixed name and no name text is needed.
                            // The unit handed back is the earlier one, and the second question is
                            // asked again.
                            self->showWriteFailure([self, editName, price, unit, forSell, name, typedPrice] {
                                if (self)
                                    self->promptHouseName(editName, price, unit, forSell,
                                                          editName ? QString() : name, typedPrice);
                            });
                        });
    }
    sheet.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, sheet);
}

void BVSettingsVC::deleteSavedHouse(const Json& house)
{
    promptDelete(house, false);
}

void BVSettingsVC::deleteSavedSellHouse(const Json& house)
{
    promptDelete(house, true);
}

void BVSettingsVC::promptDelete(const Json& house, bool isSell)
{
    // Permission is checked before the question and once more in the answer, as it may change
    // while the alert is open.
    if (!house.is_object() || !BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    const QString name = qs(stringForKey(house, "name").value_or(""));
    Alert alert(isSell ? "Xoá nhà bán đã lưu?" : "Xoá nhà đã lưu?",
                isSell ? "Xoá \"" + name + "\" khỏi danh sách nhà bán đã lưu? Các phiếu Thu – Lãi cũ không bị ảnh hưởng."
                       : "Xoá \"" + name + "\" khỏi danh sách nhà bốc đã lưu? Các hoá đơn cũ không bị ảnh hưởng.");
    QPointer<BVSettingsVC> self(this);
    // The house is deleted by its name, not its row number, so a refresh that reorders the rows
    // while the question is open cannot redirect the deletion to whichever house now stands in
    // that row.
    alert.addAction("Xoá", ActionRole::Destructive, [self, name, isSell] {
        if (!self || !BVMayWriteOrTell(self, kBVChangeNotSavedTitle)) return;
        const bool ok = isSell ? BVStore::deleteSavedSellHouseWithName(ss(name))
                               : BVStore::deleteSavedHouseWithName(ss(name));
        // Both lists are drawn again whether or not the deletion worked. After a failure the house
        // is therefore still shown, and the alert offers no form to return to, since nothing was
        // typed.
        self->refreshSavedHousesList();
        if (!ok) self->showWriteFailure();
    });
    alert.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, alert);
}
