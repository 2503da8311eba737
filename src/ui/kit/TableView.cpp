#include "TableView.h"

#include "Fonts.h"
#include "RichLabel.h"
#include "Symbols.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kDragToReveal = 30; // points of left drag that open a row's actions
const DynamicColor kCellText{QColor(0, 0, 0), QColor(255, 255, 255)};
const DynamicColor kCellDetail{QColor(60, 60, 67), QColor(235, 235, 245)};
} // namespace

TableCell::TableCell(Style style, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(6);
    content_ = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    labels_ = new QWidget(content_);
    auto* col = new QVBoxLayout(labels_);
    col->setContentsMargins(16, 10, 4, 10);
    col->setSpacing(2);
    text_ = new QLabel(labels_);
    text_->setObjectName("kit.cell.text");
    text_->setWordWrap(true);
    text_->setFont(Fonts::system(17));
    Appearance::bind(text_, QPalette::WindowText, kCellText);
    detail_ = new RichLabel(labels_);
    detail_->setObjectName("kit.cell.detail");
    detail_->setFont(Fonts::system(14));
    Appearance::bind(detail_, QPalette::WindowText, kCellDetail);
    detail_->setTextFormat(Qt::AutoText);
    detail_->setVisible(style == Style::Subtitle);
    col->addWidget(text_);
    col->addWidget(detail_);
    contentLayout->addWidget(labels_);
    row->addWidget(content_, 1);
    setMinimumHeight(44);
}

void TableCell::useCustomContent()
{
    labels_->hide();
    static_cast<QVBoxLayout*>(content_->layout())->removeWidget(labels_);
}

void TableCell::setDisclosureIndicator(bool shown)
{
    disclosure_ = shown;
    update();
}

void TableCell::setBackground(const DynamicColor& color)
{
    background_ = color;
    update();
}

void TableCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_.resolved());
    if (disclosure_) {
        const QPixmap chevron = Symbols::pixmap("chevron.right", 13, QColor(142, 142, 147));
        if (!chevron.isNull()) p.drawPixmap(width() - 12 - chevron.width(), (height() - chevron.height()) / 2, chevron);
    }
}

TableView::TableView(Style style, QWidget* parent) : QScrollArea(parent), style_(style)
{
    setObjectName("kit.tableView");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget();
    layout_ = new QVBoxLayout(body_);
    const int inset = style_ == Style::InsetGrouped ? 16 : 0;
    layout_->setContentsMargins(inset, 0, inset, 16);
    layout_->setSpacing(0);
    layout_->addStretch(1);
    setWidget(body_);
    setBackground(background_);
}

void TableView::setBackground(const DynamicColor& color)
{
    background_ = color;
    Appearance::bind(viewport(), QPalette::Window, color);
    Appearance::bind(body_, QPalette::Window, color);
    viewport()->setAutoFillBackground(true);
    body_->setAutoFillBackground(true);
}

void TableView::reloadData()
{
    closeActions();
    while (QLayoutItem* it = layout_->takeAt(0)) {
        if (it->widget() && it->widget() != tableHeader_) it->widget()->deleteLater();
        delete it;
    }
    cells_.clear();
    headers_.clear();
    if (tableHeader_) layout_->addWidget(tableHeader_);
    if (!source_) {
        layout_->addStretch(1);
        return;
    }
    const int sections = source_->numberOfSections();
    cells_.resize(sections);
    for (int s = 0; s < sections; ++s) {
        QWidget* header = source_->headerForSection(s);
        headers_.push_back(header);
        if (header) layout_->addWidget(header);
        auto* group = new QWidget(body_);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(0);
        const int rows = source_->numberOfRows(s);
        cells_[s].resize(rows);
        for (int r = 0; r < rows; ++r) {
            TableCell* cell = source_->cellForRow({s, r});
            if (!cell) cell = new TableCell();
            auto* frame = new QWidget(group);
            frame->setObjectName("kit.row");
            auto* frameLayout = new QHBoxLayout(frame);
            frameLayout->setContentsMargins(0, 0, 0, 0);
            frameLayout->setSpacing(0);
            cell->setParent(frame);
            frameLayout->addWidget(cell, 1);
            frame->installEventFilter(this);
            groupLayout->addWidget(frame);
            if (r + 1 < rows) {
                auto* line = new QWidget(group);
                line->setFixedHeight(1);
                Appearance::bind(line, QPalette::Window, DynamicColor(QColor(198, 198, 200), QColor(56, 56, 58)));
                line->setAutoFillBackground(true);
                groupLayout->addWidget(line);
            }
            Row& row = cells_[s][r];
            row.frame = frame;
            row.cell = cell;
            row.index = {s, r};
        }
        if (style_ == Style::InsetGrouped) {
            // Round the group's corners by masking it; its rows paint their own backgrounds.
            group->installEventFilter(this);
            group->setProperty("kit.roundedGroup", true);
        }
        layout_->addWidget(group);
        layout_->addSpacing(style_ == Style::InsetGrouped ? 12 : 0);
    }
    layout_->addStretch(1);
}

void TableView::setTableHeaderView(QWidget* header)
{
    if (tableHeader_ == header) return;
    if (tableHeader_) {
        layout_->removeWidget(tableHeader_);
        tableHeader_->deleteLater();
    }
    tableHeader_ = header;
    if (header) {
        header->setParent(body_);
        layout_->insertWidget(0, header);
        header->show();
    }
}

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < numberOfSections() ? static_cast<int>(cells_[section].size()) : 0;
}

TableCell* TableView::cellAt(const IndexPath& index) const
{
    if (index.section < 0 || index.section >= numberOfSections()) return nullptr;
    const auto& rows = cells_[index.section];
    return index.row >= 0 && index.row < static_cast<int>(rows.size()) ? rows[index.row].cell.data() : nullptr;
}

QWidget* TableView::headerAt(int section) const
{
    return section >= 0 && section < static_cast<int>(headers_.size()) ? headers_[section].data() : nullptr;
}

TableView::Row* TableView::rowAt(const IndexPath& index)
{
    if (!cellAt(index)) return nullptr;
    return &cells_[index.section][index.row];
}

TableView::Row* TableView::rowFor(QObject* o)
{
    for (auto& section : cells_)
        for (auto& row : section)
            if (row.frame == o) return &row;
    return nullptr;
}

void TableView::tapRow(const IndexPath& index)
{
    if (!cellAt(index) || !source_) return;
    closeActions();
    source_->didSelectRow(index);
}

QStringList TableView::offeredActions(const IndexPath& index)
{
    QStringList titles;
    if (!source_ || !cellAt(index)) return titles;
    for (const RowAction& a : source_->trailingActions(index)) titles << a.title;
    return titles;
}

void TableView::run(const IndexPath&, const RowAction& action)
{
    if (!action.handler) {
        closeActions();
        return;
    }
    QPointer<TableView> self(this);
    action.handler([self](bool) {
        if (self) self->closeActions();
    });
}

bool TableView::performAction(const IndexPath& index, const QString& title)
{
    if (!source_ || !cellAt(index)) return false;
    for (const RowAction& a : source_->trailingActions(index)) {
        if (a.title != title) continue;
        run(index, a);
        return true;
    }
    return false;
}

QMenu* TableView::openContextMenu(const IndexPath& index)
{
    Row* row = rowAt(index);
    if (!row || !source_) return nullptr;
    const std::vector<RowAction> actions = source_->trailingActions(index);
    if (actions.empty()) return nullptr;
    if (menu_) menu_->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName("kit.rowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowAction& a : actions) {
        QAction* qa = menu->addAction(a.title);
        connect(qa, &QAction::triggered, this, [this, index, a] { run(index, a); });
    }
    menu->popup(row->frame->mapToGlobal(QPoint(row->frame->width() / 2, row->frame->height() / 2)));
    menu_ = menu;
    return menu;
}

bool TableView::revealActions(const IndexPath& index)
{
    Row* row = rowAt(index);
    if (!row || !source_) return false;
    closeActions();
    const std::vector<RowAction> actions = source_->trailingActions(index);
    if (actions.empty()) return false;
    auto* panel = new QWidget(row->frame);
    panel->setObjectName("kit.rowActions");
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (const RowAction& a : actions) {
        auto* b = new QPushButton(a.title, panel);
        b->setObjectName("kit.rowAction");
        b->setFont(Fonts::bold(15));
        b->setMinimumWidth(76);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        const QString bg = a.destructive ? "#FF3B30" : "#8E8E93";
        b->setStyleSheet("QPushButton { color: white; border: none; background: " + bg + "; }");
        connect(b, &QPushButton::clicked, this, [this, index, a] { run(index, a); });
        h->addWidget(b);
    }
    static_cast<QHBoxLayout*>(row->frame->layout())->addWidget(panel);
    panel->show();
    row->actions = panel;
    return true;
}

void TableView::closeActions()
{
    for (auto& section : cells_)
        for (auto& row : section)
            if (row.actions) {
                row.actions->hide();
                row.actions->deleteLater();
                row.actions = nullptr;
            }
}

bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->property("kit.roundedGroup").toBool()) {
        auto* group = static_cast<QWidget*>(watched);
        QPainterPath path;
        path.addRoundedRect(QRectF(group->rect()), 10, 10);
        group->setMask(QRegion(path.toFillPolygon().toPolygon()));
        return false;
    }
    Row* row = rowFor(watched);
    if (!row) return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        row->pressAt = e->position().toPoint();
        row->dragging = false;
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!row->dragging && row->pressAt.x() - e->position().toPoint().x() > kDragToReveal) {
            row->dragging = true;
            revealActions(row->index);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const IndexPath index = row->index;
        const bool dragged = row->dragging;
        row->dragging = false;
        if (!dragged && !row->actions) tapRow(index);
        else if (!dragged) closeActions();
        return true;
    }
    case QEvent::ContextMenu: openContextMenu(row->index); return true;
    default: return QScrollArea::eventFilter(watched, event);
    }
}

void TableView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    if (!dismissKeyboard_) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && window()->isAncestorOf(focus)) focus->clearFocus();
}
