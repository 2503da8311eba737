/*
 * Lists the stored tare entries and lets the user add, edit and delete them through alerts. Adding
 * and tapping a row both lead to openBiEditorForRecord, whose save button calls saveBiEditor to
 * check the fields and write to the store. A successful write comes back as a store notification,
 * and reload then replaces records_, the list that the table callbacks index. A failed save offers
 * the editor again with what was typed. The callbacks of the alerts hold a QPointer, since an
 * alert may outlive the screen.
 */
#include "BVBiHistoryVC.h"

#include "BVBiHistory.h"
#include "BVBiRowCell.h"
#include "BVSettingsViews.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteGate.h"
#include "Dates.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "QtText.h"
#include "TableBackgroundView.h"
#include "Uuid.h"

#include <QLabel>
#include <QVBoxLayout>

BVBiHistoryVC::BVBiHistoryVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Lịch sử Bì");
    // The button is there whatever the user's rights; onAddBi asks for the right and tells the
    // user when it is missing.
    BarButtonItem add = BarButtonItem::withTitle("Thêm Bì", [this] { onAddBi(); });
    add.objectName = "biHistory.add";
    setRightBarButton(add);
}

BVBiHistoryVC::~BVBiHistoryVC()
{
    // The observers added in viewDidLoad capture this and must not outlive it.
    NotificationCenter::shared().removeObserver(this);
}

std::string BVBiHistoryVC::codeOf(const Json& record, const std::string& key)
{
    return BVBiCodeOf(record, key);
}

bool BVBiHistoryVC::hasGross(const Json& record)
{
    return BVBiHasGross(record);
}

bool BVBiHistoryVC::hasTare(const Json& record)
{
    return BVBiHasTare(record);
}

void BVBiHistoryVC::viewDidLoad()
{
    setObjectName("biHistory");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new TableView(TableView::Style::Plain, this);
    table_->setObjectName("biHistory.table");
    table_->setBackground(BVBG());
    // records_ starts as an empty array, so a count asked for before the reload at the end is
    // simply 0.
    table_->setSource(this);

    auto* header = new QWidget();
    header->setObjectName("biHistory.header");
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 10, 16, 10);
    QLabel* note = BVLabel("Sửa hoặc xoá ở đây KHÔNG thay đổi hoá đơn đã lưu — hoá đơn giữ nguyên số lúc tạo.", false,
                           BVSubInk(), 13.5);
    note->setObjectName("biHistory.note");
    column->addWidget(note);
    table_->setTableHeaderView(header);
    root->addWidget(table_);

    auto& center = NotificationCenter::shared();
    // Both notifications lead to the same full reload, so a change made elsewhere shows up here
    // too.
    for (const char* name : {BVStoreDidChangeNotification, BVStoreDidReloadNotification})
        center.addObserver(this, name, [this](const std::string&) { reload(); });
    reload();
}

// The new list must be in place before reloadData, because the table's counts and cells come from
// records_.
void BVBiHistoryVC::reload()
{
    records_ = BVBiRecordsNewestFirst(BVStore::loadBiHistory());
    table_->reloadData();
}

// Besides counting, this keeps the empty-list text in step with the list. Any entry removes the
// text. With none, a label is made only if no background is set, so repeated counts on an empty
// list do not build it again.
int BVBiHistoryVC::numberOfRows(int)
{
    const int count = static_cast<int>(records_.size());
    if (count > 0) {
        setTableBackgroundView(table_, nullptr);
    } else if (!tableBackgroundView(table_)) {
        QLabel* empty = BVLabel("Chưa có mục Bì nào.\nBấm “Thêm Bì” để ghi một mục riêng, hoặc Bì sẽ tự ghi khi tạo "
                                "dòng Mùn cưa mới có bật Bì.",
                                false, BVSubInk(), 15);
        empty->setObjectName("biHistory.empty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 0, 24, 0);
        setTableBackgroundView(table_, empty);
    }
    return count;
}

TableCell* BVBiHistoryVC::cellForRow(const IndexPath& index)
{
    auto* cell = new BVBiRowCell();
    cell->configure(BVBiRowOf(records_.at(static_cast<size_t>(index.row))));
    return cell;
}

void BVBiHistoryVC::didSelectRow(const IndexPath& index)
{
    // An index from before a reload may point past a list that has become shorter; such a tap does
    // nothing.
    if (index.row < 0 || index.row >= static_cast<int>(records_.size())) return;
    openBiEditorForRecord(records_[static_cast<size_t>(index.row)], std::string());
}

std::vector<RowAction> BVBiHistoryVC::trailingActions(const IndexPath& index)
{
    if (index.row < 0 || index.row >= static_cast<int>(records_.size())) return {};
    // A copy, because a reload can replace records_ before the action is pressed.
    const Json record = records_[static_cast<size_t>(index.row)];
    // Nothing goes until the user confirms; the row slides back meanwhile.
    return {RowAction{"Xoá", true, [this, record](std::function<void(bool)> done) {
                          done(false);
                          confirmDeleteRecord(record);
                      }}};
}

// Asks first for the right to write, then offers the saved houses as a start for the entry. Each
// choice passes a null record, which makes the editor open a new entry.
void BVBiHistoryVC::onAddBi()
{
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    Alert sheet = Alert::actionSheet("Thêm Bì", "Chọn nhà đã lưu, hoặc nhập tên tự do");
    QPointer<BVBiHistoryVC> self(this);
    for (const Json& house : BVStore::loadSavedHouses()) {
        const std::string name = stringForKey(house, "name").value_or("");
        // A house without a name would give a button with no text.
        if (name.empty()) continue;
        // The name is captured by value, as the loop's house is gone by the time the button is
        // pressed.
        sheet.addAction(qs(name), ActionRole::Default, [self, name] {
            if (self) self->openBiEditorForRecord(nullptr, name);
        });
    }
    sheet.addAction("Nhập tên tự do / để trống", ActionRole::Default, [self] {
        if (self) self->openBiEditorForRecord(nullptr, std::string());
    });
    sheet.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, sheet);
}

// Opens the editor for a new entry when record is not an object, otherwise for that entry. Fields
// come from typed when given, else from BVBiEditorOpening.
void BVBiHistoryVC::openBiEditorForRecord(const Json& record, const std::string& presetHouse,
                                          const std::optional<BVBiFields>& typed, std::optional<double> reference)
{
    const bool editing = record.is_object();
    // The time is the given reference, else the entry's own "ts", else now. It is fixed when the
    // editor opens: a new entry begun at 10:00 whose write fails is still dated 10:00 when the
    // editor returns at 10:05.
    const double at = reference.value_or(editing ? numberForKey(record, "ts") : nowSeconds());
    const BVBiFields fields = typed.value_or(BVBiEditorOpening(record, presetHouse, at));
    Alert editor(editing ? "Sửa mục Bì" : "Thêm Bì", qs(BVBiLiveMessage(fields.gross, fields.tare)));
    editor.addTextField("Tên nhà", qs(fields.house));
    editor.addTextField("Ngày (dd/MM/yyyy)", qs(fields.date));
    editor.addTextField("Lượng tổng (mã cân)", qs(fields.gross), KeyboardKind::NumberPad);
    editor.addTextField("Bì (mã cân)", qs(fields.tare), KeyboardKind::NumberPad);
    QPointer<BVBiHistoryVC> self(this);
    const auto changed = [self](Presentation& shown) {
        if (self) self->biEditorFieldChanged(shown);
    };
    // Fields are known by the order they were added: 0 house, 1 date, 2 gross, 3 tare. The live
    // message depends on the last two only. biEditorFieldChanged and saveBiEditor read by the same
    // positions, so a new or moved field must be changed in all three.
    editor.fields[2].onEdit = changed;
    editor.fields[3].onEdit = changed;
    // record is captured by value, since the list it came from may be reloaded while the editor is
    // open.
    editor.addAction("Lưu", ActionRole::Default, [self, record, at](const QStringList& texts) {
        if (self) self->saveBiEditor(texts, record, at);
    });
    // A new entry is not in the store yet, so only an existing one offers deletion, which still
    // goes through the confirmation.
    if (editing) {
        editor.addAction("Xoá mục này", ActionRole::Destructive, [self, record] {
            if (self) self->confirmDeleteRecord(record);
        });
    }
    editor.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, editor);
}

// Rebuilds the message from both weights at each edit, since a change in either one affects it.
void BVBiHistoryVC::biEditorFieldChanged(Presentation& editor)
{
    const QStringList texts = editor.fieldTexts();
    if (texts.size() < 4) return;
    editor.setMessage(qs(BVBiLiveMessage(ss(texts[2]), ss(texts[3]))));
}

void BVBiHistoryVC::saveBiEditor(const QStringList& fieldTexts, const Json& record, double reference)
{
    // QStringList::value gives an empty string for a missing position, so a short list reads as
    // empty fields instead of failing.
    const BVBiFields typed{ss(fieldTexts.value(0)), ss(fieldTexts.value(1)), ss(fieldTexts.value(2)),
                           ss(fieldTexts.value(3))};
    // The right is asked again at saving: a row tap opens the editor without asking, and the right
    // may have gone while the user was typing.
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    const BVBiSave save = BVBiEditorSave(record, typed, reference, makeUuid());
    if (!save.ok()) {
        // A wrong entry is told and dropped; the user opens the editor again.
        showBiError(qs(save.error));
        return;
    }
    // The store's change notification reloads the list.
    if (BVStore::upsertBiHistoryRecord(save.record)) return;
    QPointer<BVBiHistoryVC> self(this);
    // The follow-up opens the editor again with the typed texts and the same reference, so that a
    // failed write does not cost the user the input.
    showWriteFailure([self, record, typed, reference] {
        if (self) self->openBiEditorForRecord(record, std::string(), typed, reference);
    });
}

// Deletion goes by id, so an entry without one is refused before anything is asked. The alert
// needs only the id afterwards, not the record.
void BVBiHistoryVC::confirmDeleteRecord(const Json& record)
{
    const auto biId = BVBiIdOf(record);
    if (!biId) {
        Alert refused("Chưa lưu được thay đổi", BVBiMissingIdMessage);
        refused.addAction("OK");
        Presenter::shared().present(this, refused);
        return;
    }
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    Alert ask("Xoá mục Bì?", qs(BVBiDeleteMessage(record)));
    QPointer<BVBiHistoryVC> self(this);
    ask.addAction("Xoá", ActionRole::Destructive, [self, id = *biId] {
        // The right is asked a second time because it can be lost while the question is on screen.
        // A success needs no reload here; the store's notification brings it.
        if (!self || !BVMayWriteOrTell(self, kBVChangeNotSavedTitle)) return;
        if (!BVStore::deleteBiHistoryRecordWithId(id)) self->showWriteFailure();
    });
    ask.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, ask);
}

void BVBiHistoryVC::showBiError(const QString& message)
{
    Alert alert("Chưa lưu được", message);
    alert.addAction("OK");
    Presenter::shared().present(this, alert);
}

// then is what follows the failure message: saving passes the reopening of the editor, deleting
// passes nothing.
void BVBiHistoryVC::showWriteFailure(std::function<void()> then)
{
    BVShowWriteFailure(this, std::move(then));
}
