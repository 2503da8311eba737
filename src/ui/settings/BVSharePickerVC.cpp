#include "BVSharePickerVC.h"

#include "BVDrive.h"
#include "BVTheme.h"
#include "Dates.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "RichLabel.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

BVSharePickerVC::BVSharePickerVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Chọn file được chia sẻ");
}

void BVSharePickerVC::viewDidLoad()
{
    setObjectName("sharePicker");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new TableView(TableView::Style::InsetGrouped, this);
    table_->setObjectName("sharePicker.table");
    table_->setBackground(BVBG());
    table_->setSource(this);
    root->addWidget(table_);
    table_->reloadData();
}

QString BVSharePickerVC::titleFor(const SharedFileCandidate& candidate)
{
    if (candidate.ownedByMe) return "File của chính bạn";
    return "Dữ liệu của " + qs(candidate.ownerEmail);
}

QString BVSharePickerVC::detailFor(const SharedFileCandidate& candidate)
{
    const char* role = candidate.ownedByMe ? "Chủ dữ liệu" : candidate.canEdit ? "Chỉnh sửa" : "Chỉ xem";
    return QString("Cập nhật: %1 • Quyền: %2")
        .arg(qs(formatDate(candidate.modifiedTime, "HH:mm") + " " + formatDate(candidate.modifiedTime, "dd/MM/yyyy")),
             QString::fromUtf8(role));
}

int BVSharePickerVC::numberOfRows(int)
{
    return static_cast<int>(candidates_.size());
}

TableCell* BVSharePickerVC::cellForRow(const IndexPath& index)
{
    const SharedFileCandidate& candidate = candidates_.at(static_cast<std::size_t>(index.row));
    auto* cell = new TableCell(TableCell::Style::Subtitle);
    cell->setObjectName("sharePicker.row");
    cell->setBackground(BVSheet());
    cell->setDisclosureIndicator(true);
    cell->textLabel()->setText(titleFor(candidate));
    cell->textLabel()->setFont(Fonts::bold(15));
    Appearance::bind(cell->textLabel(), QPalette::WindowText, BVInk());
    cell->detailLabel()->setText(detailFor(candidate));
    Appearance::bind(cell->detailLabel(), QPalette::WindowText, BVSubInk());
    return cell;
}

void BVSharePickerVC::didSelectRow(const IndexPath& index)
{
    if (index.row < 0 || index.row >= static_cast<int>(candidates_.size())) return;
    const std::string fileId = candidates_[static_cast<std::size_t>(index.row)].fileId;
    QPointer<BVSharePickerVC> self(this);
    Alert confirm("Kết nối dữ liệu này?", "Dữ liệu hiện tại trên máy sẽ được thay bằng dữ liệu trong file được chia "
                                          "sẻ (bản riêng tư của bạn trên Drive vẫn còn nguyên).");
    confirm.addAction("Huỷ", ActionRole::Cancel);
    confirm.addAction("Kết nối", ActionRole::Default, [self, fileId] {
        if (self) self->connectTo(fileId);
    });
    Presenter::shared().present(this, confirm);
}

void BVSharePickerVC::connectTo(const std::string& fileId)
{
    QPointer<BVSharePickerVC> self(this);
    BVDrive::shared().connectSharedFileWithId(fileId, [self](bool ok, std::optional<std::string> message) {
        // The user may have left the picker while the file downloaded.
        if (!self) return;
        if (ok) {
            if (NavigationController* nav = self->navigationController()) nav->pop(true);
            return;
        }
        Alert failed("Không kết nối được", message ? qs(*message) : QString());
        failed.addAction("OK");
        Presenter::shared().present(self, failed);
    });
}
