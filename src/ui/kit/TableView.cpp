#include "TableView.h"

#include "ButtonTitle.h"
#include "Focus.h"
#include "Fonts.h"
#include "RichLabel.h"
#include "ScrollBars.h"
#include "Symbols.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kDragToReveal = 30; // points of left drag that open a row's actions
constexpr int kDragToScroll = 8;  // points of vertical drag that make a press a drag, not a tap
constexpr int kPullToRefresh = 60; // points of downward drag at the top that refresh
constexpr int kRefreshIndicatorSize = 30;
constexpr int kGroupRadius = 10;
constexpr int kGroupGap = 12;     // below each inset group
constexpr int kBottomMargin = 16; // below the last section
constexpr int kGroupInset = 16;   // left and right of inset groups
constexpr int kFirstRowHeightGuess = 60;
constexpr int kFirstHeaderHeightGuess = 40;
constexpr int kChevronSize = 13;
constexpr int kChevronRight = 12; // from the cell's right edge
const char kSectionProperty[] = "kit.section";
const char kRowProperty[] = "kit.rowIndex";
const DynamicColor kCellText{QColor(0, 0, 0), QColor(255, 255, 255)};
const DynamicColor kCellDetail{QColor(60, 60, 67), QColor(235, 235, 245)};
const DynamicColor kSeparator{QColor(198, 198, 200), QColor(56, 56, 58)};

// The frame around one cell: the separator line under every row but a section's last, and in
// inset groups the rounded corners of the section's first and last rows.
class RowFrame : public QWidget {
public:
    RowFrame(bool separator, bool roundTop, bool roundBottom, QWidget* parent)
        : QWidget(parent), separator_(separator), roundTop_(roundTop), roundBottom_(roundBottom)
    {
        setObjectName("kit.row");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, separator ? 1 : 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!separator_) return;
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), kSeparator.resolved());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (!roundTop_ && !roundBottom_) return;
        // A rounded rectangle reaching past the square ends, clipped to the frame.
        const qreal top = roundTop_ ? 0 : -kGroupRadius;
        const qreal bottom = roundBottom_ ? height() : height() + kGroupRadius;
        QPainterPath path;
        path.addRoundedRect(QRectF(0, top, width(), bottom - top), kGroupRadius, kGroupRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()) & QRegion(rect()));
    }

private:
    bool separator_;
    bool roundTop_;
    bool roundBottom_;
};
} // namespace

TableCell::TableCell(Style style, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, kChevronRight, 0);
    row->setSpacing(6);
    content_ = new QWidget(this);
    content_->setObjectName("kit.cell.content");
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    labels_ = new QWidget(content_);
    auto* labels = labels_;
    auto* col = new QVBoxLayout(labels);
    col->setContentsMargins(16, 10, 4, 10);
    col->setSpacing(2);
    text_ = new QLabel(labels);
    text_->setObjectName("kit.cell.text");
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText); // names people typed show as written
    text_->setFont(Fonts::system(17));
    Appearance::bind(text_, QPalette::WindowText, kCellText);
    detail_ = new RichLabel(labels);
    detail_->setObjectName("kit.cell.detail");
    detail_->setFont(Fonts::system(14));
    Appearance::bind(detail_, QPalette::WindowText, kCellDetail);
    detail_->setVisible(style == Style::Subtitle);
    col->addWidget(text_);
    col->addWidget(detail_);
    contentLayout->addWidget(labels);
    row->addWidget(content_, 1);
    setMinimumHeight(44);
}

void TableCell::useCustomContent()
{
    labels_->hide();
    static_cast<QVBoxLayout*>(content_->layout())->removeWidget(labels_);
    layout()->setContentsMargins(0, 0, 0, 0);
}

void TableCell::setDisclosureIndicator(bool shown)
{
    disclosure_ = shown;
    // The texts stop short of the chevron drawn at the right end.
    layout()->setContentsMargins(0, 0, shown ? kChevronRight + kChevronSize + 8 : kChevronRight, 0);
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
        const QPixmap chevron = Symbols::pixmap("chevron.right", kChevronSize, QColor(142, 142, 147));
        if (!chevron.isNull()) p.drawPixmap(width() - kChevronRight - chevron.width(), (height() - chevron.height()) / 2, chevron);
    }
}

TableView::TableView(Style style, QWidget* parent) : QScrollArea(parent), style_(style)
{
    setObjectName("kit.tableView");
    // The body is sized and its views placed by layoutRows, not by a layout.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBars::makeThin(this);
    body_ = new QWidget();
    body_->installEventFilter(this);
    setWidget(body_);
    setBackground(background_);
    // The scroll bar reports the person's own scrolls (the wheel reaches it too); moves made in code,
    // such as the list shrinking under a search, do not end the editing.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        userScroll_ = true;
        QMetaObject::invokeMethod(this, [this] { userScroll_ = false; }, Qt::QueuedConnection);
    });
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
    for (Section& section : sections_) {
        dropHeader(section);
        for (Row& row : section.rows)
            dropRow(row);
    }
    sections_.clear();
    tableHeaderSlot_.measuredWidth = -1; // its owner may have changed it along with the rows
    if (source_) {
        sections_.resize(std::max(0, source_->numberOfSections()));
        for (int s = 0; s < numberOfSections(); ++s) {
            auto& rows = sections_[s].rows;
            rows.resize(std::max(0, source_->numberOfRows(s)));
            for (int r = 0; r < static_cast<int>(rows.size()); ++r)
                rows[r].index = {s, r};
        }
    }
    layoutRows(false);
}

void TableView::setTableHeaderView(QWidget* header)
{
    if (tableHeader_ == header) return;
    if (tableHeader_) {
        tableHeader_->hide();
        tableHeader_->deleteLater();
    }
    tableHeader_ = header;
    tableHeaderSlot_ = Slot();
    if (header) {
        header->setParent(body_);
        header->show();
    }
    layoutRows(false);
}

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < numberOfSections() ? static_cast<int>(sections_[section].rows.size()) : 0;
}

bool TableView::validIndex(const IndexPath& index) const
{
    return index.row >= 0 && index.row < numberOfRows(index.section);
}

TableCell* TableView::cellAt(const IndexPath& index) const
{
    // Building a row on demand changes no state a caller can see but the row's cell itself.
    Row* row = const_cast<TableView*>(this)->builtRow(index);
    return row ? row->cell.data() : nullptr;
}

QWidget* TableView::headerAt(int section) const
{
    if (section < 0 || section >= numberOfSections()) return nullptr;
    auto* self = const_cast<TableView*>(this);
    if (!sections_[section].headerAsked) {
        self->buildHeader(section);
        self->layoutRows(false);
    }
    return sections_[section].header.data();
}

TableView::Row* TableView::builtRow(const IndexPath& index)
{
    if (!validIndex(index) || !source_) return nullptr;
    Row& row = sections_[index.section].rows[index.row];
    if (!row.cell) {
        buildRow(row, numberOfRows(index.section));
        layoutRows(false);
    }
    return row.cell ? &row : nullptr;
}

void TableView::buildRow(Row& row, int rowsInSection)
{
    TableCell* cell = source_->cellForRow(row.index);
    if (!cell) cell = new TableCell();
    const bool inset = style_ == Style::InsetGrouped;
    const bool last = row.index.row + 1 == rowsInSection;
    auto* frame = new RowFrame(!last && separators_, inset && row.index.row == 0, inset && last, body_);
    frame->setProperty(kSectionProperty, row.index.section);
    frame->setProperty(kRowProperty, row.index.row);
    cell->setParent(frame);
    static_cast<QHBoxLayout*>(frame->layout())->addWidget(cell, 1);
    frame->installEventFilter(this);
    // Shown once placed: a frame shown at its default size would lay its texts out at the wrong width.
    row.frame = frame;
    row.cell = cell;
    row.slot.measuredWidth = -1;
}

void TableView::buildHeader(int section)
{
    Section& s = sections_[section];
    s.headerAsked = true;
    s.headerSlot.measuredWidth = -1;
    s.header = source_ ? source_->headerForSection(section) : nullptr;
    if (!s.header) return;
    s.header->setParent(body_); // shown once placed, as rows are
}

void TableView::dropRow(Row& row)
{
    if (row.frame) {
        row.frame->hide();
        row.frame->deleteLater();
    }
    row.frame = nullptr;
    row.cell = nullptr;
    row.actions = nullptr;
    row.dragging = false;
    row.slot.measuredWidth = -1;
}

void TableView::dropHeader(Section& section)
{
    if (section.header) {
        section.header->hide();
        section.header->deleteLater();
    }
    section.header = nullptr;
    section.headerAsked = false;
    section.headerSlot.measuredWidth = -1;
}

int TableView::measure(QWidget* view, int width) const
{
    view->ensurePolished();
    int height = view->hasHeightForWidth() ? view->heightForWidth(width) : -1;
    if (height < 0) height = view->sizeHint().height();
    return std::clamp(height, view->minimumHeight(), view->maximumHeight());
}

void TableView::layoutRows(bool dropFar)
{
    if (laying_) {
        // Resizing the body moves the scroll bars, which lands here again: place once more after.
        layoutAgain_ = true;
        return;
    }
    laying_ = true;
    for (int pass = 0; pass < 3; ++pass) {
        layoutAgain_ = false;
        const int inset = style_ == Style::InsetGrouped ? kGroupInset : 0;
        const int width = std::max(0, viewport()->width() - 2 * inset);
        const int top = verticalScrollBar()->value();
        const int viewHeight = viewport()->height();
        // Views are built within half a view of the visible part and handed back only when more
        // than one and a half views away, so a small scroll back and forth builds nothing.
        const int buildMargin = std::max(viewHeight / 2, 100);
        const int keepMargin = buildMargin + std::max(viewHeight, 200);
        auto near = [&](int y, int height, int margin) {
            return y + height > top - margin && y < top + viewHeight + margin;
        };
        auto place = [&](QWidget* view, Slot& slot, int y, double& sum, int& count) {
            if (slot.measuredWidth != width) {
                const int height = measure(view, width);
                if (slot.measured) {
                    sum += height - slot.height;
                } else {
                    sum += height;
                    ++count;
                    slot.measured = true;
                }
                slot.height = height;
                slot.measuredWidth = width;
            }
            slot.y = y;
            view->setGeometry(inset, y, width, slot.height);
        };
        const int rowGuess = rowsMeasured_ ? static_cast<int>(rowHeightSum_ / rowsMeasured_) : kFirstRowHeightGuess;
        const int headerGuess =
            headersMeasured_ ? static_cast<int>(headerHeightSum_ / headersMeasured_) : kFirstHeaderHeightGuess;
        // The first built row in view keeps its place on screen while the rows around it trade
        // their guessed heights for measured ones.
        Row* anchor = nullptr;
        int anchorOffset = 0;
        for (Section& section : sections_) {
            for (Row& row : section.rows) {
                if (top > 0 && row.cell && row.slot.measured && row.slot.y + row.slot.height > top) {
                    anchor = &row;
                    anchorOffset = row.slot.y - top;
                    break;
                }
            }
            if (anchor) break;
        }

        int y = 0;
        if (tableHeader_) {
            double sum = 0;
            int count = 0;
            place(tableHeader_, tableHeaderSlot_, y, sum, count);
            y += tableHeaderSlot_.height;
        }
        for (int s = 0; s < numberOfSections(); ++s) {
            Section& section = sections_[s];
            if (!section.headerAsked && source_ &&
                near(y, section.headerSlot.measured ? section.headerSlot.height : headerGuess, buildMargin))
                buildHeader(s);
            int height = 0;
            if (section.header) {
                place(section.header, section.headerSlot, y, headerHeightSum_, headersMeasured_);
                section.header->show();
                height = section.headerSlot.height;
                if (dropFar && !near(y, height, keepMargin)) dropHeader(section);
            } else if (!section.headerAsked) {
                height = section.headerSlot.measured ? section.headerSlot.height : headerGuess;
            }
            y += height;

            const int rowCount = static_cast<int>(section.rows.size());
            for (Row& row : section.rows) {
                int rowHeight = row.slot.measured ? row.slot.height : rowGuess;
                if (!row.cell && source_ && near(y, rowHeight, buildMargin)) buildRow(row, rowCount);
                if (row.cell) {
                    place(row.frame, row.slot, y, rowHeightSum_, rowsMeasured_);
                    row.frame->show();
                    rowHeight = row.slot.height;
                    if (dropFar && !row.actions && !near(y, rowHeight, keepMargin)) dropRow(row);
                }
                row.slot.y = y;
                y += rowHeight;
            }
            if (style_ == Style::InsetGrouped) y += kGroupGap;
        }
        y += kBottomMargin;
        body_->resize(viewport()->width(), std::max(y, viewHeight));
        if (anchor && anchor->cell && anchor->slot.y - top != anchorOffset)
            verticalScrollBar()->setValue(anchor->slot.y - anchorOffset); // lands here again
        if (!layoutAgain_) break;
    }
    laying_ = false;
}

TableView::Row* TableView::rowFor(QObject* o)
{
    const QVariant section = o->property(kSectionProperty);
    const QVariant row = o->property(kRowProperty);
    if (!section.isValid() || !row.isValid()) return nullptr;
    const IndexPath index{section.toInt(), row.toInt()};
    if (!validIndex(index)) return nullptr;
    Row& r = sections_[index.section].rows[index.row];
    return r.frame == o ? &r : nullptr;
}

void TableView::tapRow(const IndexPath& index)
{
    if (!validIndex(index) || !source_) return;
    closeActions();
    source_->didSelectRow(index);
}

QStringList TableView::offeredActions(const IndexPath& index)
{
    QStringList titles;
    if (!source_ || !validIndex(index)) return titles;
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
    if (!source_ || !validIndex(index)) return false;
    for (const RowAction& a : source_->trailingActions(index)) {
        if (a.title != title) continue;
        run(index, a);
        return true;
    }
    return false;
}

QMenu* TableView::openContextMenu(const IndexPath& index)
{
    if (!validIndex(index) || !source_) return nullptr;
    const std::vector<RowAction> actions = source_->trailingActions(index);
    if (actions.empty()) return nullptr;
    Row* row = builtRow(index);
    if (!row) return nullptr;
    if (menu_) menu_->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName("kit.rowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowAction& a : actions) {
        QAction* qa = menu->addAction(buttonTitle(a.title));
        connect(qa, &QAction::triggered, this, [this, index, a] { run(index, a); });
    }
    menu->popup(row->frame->mapToGlobal(QPoint(row->frame->width() / 2, row->frame->height() / 2)));
    menu_ = menu;
    return menu;
}

bool TableView::revealActions(const IndexPath& index)
{
    if (!validIndex(index) || !source_) return false;
    closeActions();
    const std::vector<RowAction> actions = source_->trailingActions(index);
    if (actions.empty()) return false;
    Row* row = builtRow(index);
    if (!row) return false;
    auto* panel = new QWidget(row->frame);
    panel->setObjectName("kit.rowActions");
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (const RowAction& a : actions) {
        auto* b = new QPushButton(buttonTitle(a.title), panel);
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
    for (auto& section : sections_)
        for (auto& row : section.rows)
            if (row.actions) {
                row.actions->hide();
                row.actions->deleteLater();
                row.actions = nullptr;
            }
}

bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_) {
        // A built view's content changed its size hint: measure the built views again.
        if (event->type() == QEvent::MouseButtonPress) {
            bodyPressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            bodyPressed_ = true;
            pulledThisPress_ = false;
        } else if (event->type() == QEvent::MouseMove && bodyPressed_) {
            pressMoved(static_cast<QMouseEvent*>(event)->position().toPoint() - bodyPressAt_);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            bodyPressed_ = false;
        }
        if (event->type() == QEvent::LayoutRequest) {
            tableHeaderSlot_.measuredWidth = -1;
            for (Section& section : sections_) {
                section.headerSlot.measuredWidth = -1;
                for (Row& row : section.rows)
                    row.slot.measuredWidth = -1;
            }
            layoutRows(false);
        }
        return QScrollArea::eventFilter(watched, event);
    }
    Row* row = rowFor(watched);
    if (!row) return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: { // the second press of a double click is a press too
        auto* e = static_cast<QMouseEvent*>(event);
        // Only the primary button taps and drags; the secondary one opens the context menu, where
        // the row offers actions, and nothing else.
        row->pressed = e->button() == Qt::LeftButton;
        if (!row->pressed) return true;
        row->pressAt = e->position().toPoint();
        row->dragging = false;
        pulledThisPress_ = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (!row->pressed) return true;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint delta = e->position().toPoint() - row->pressAt;
        if (!row->dragging && -delta.x() > kDragToReveal) {
            row->dragging = true;
            revealActions(row->index);
        } else if (!row->dragging && std::abs(delta.y()) > kDragToScroll) {
            row->dragging = true; // a vertical drag: no tap when it ends
        }
        if (std::abs(delta.y()) > kDragToScroll) pressMoved(delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!row->pressed || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
        row->pressed = false;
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

bool TableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        const bool atTop = verticalScrollBar()->value() == verticalScrollBar()->minimum();
        if (atTop && static_cast<QWheelEvent*>(event)->angleDelta().y() > 0) pullToRefresh();
    }
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        layoutRows(false);
        placeRefreshIndicator();
    }
    return handled;
}

void TableView::setRefreshHandler(std::function<void()> handler)
{
    refreshHandler_ = std::move(handler);
    if (!refreshIndicator_) {
        auto* indicator = new QLabel(viewport());
        indicator->setObjectName("kit.table.refreshIndicator");
        indicator->setAlignment(Qt::AlignCenter);
        indicator->setFixedSize(kRefreshIndicatorSize, kRefreshIndicatorSize);
        indicator->setPixmap(Symbols::pixmap("arrow.clockwise", 16, QColor(142, 142, 147)));
        indicator->setStyleSheet(QString("QLabel { background: white; border: 1px solid rgba(0, 0, 0, 30); "
                                         "border-radius: %1px; }")
                                     .arg(kRefreshIndicatorSize / 2));
        indicator->hide();
        refreshIndicator_ = indicator;
        placeRefreshIndicator();
    }
}

void TableView::endRefreshing()
{
    refreshing_ = false;
    if (refreshIndicator_) refreshIndicator_->hide();
}

void TableView::pullToRefresh()
{
    if (!refreshHandler_ || refreshing_) return;
    refreshing_ = true;
    if (refreshIndicator_) {
        placeRefreshIndicator();
        refreshIndicator_->show();
        refreshIndicator_->raise();
    }
    refreshHandler_();
}

void TableView::placeRefreshIndicator()
{
    if (refreshIndicator_) refreshIndicator_->move((viewport()->width() - kRefreshIndicatorSize) / 2, 6);
}

void TableView::pressMoved(QPoint delta)
{
    if (std::abs(delta.y()) <= kDragToScroll) return;
    if (dismissKeyboard_) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && window()->isAncestorOf(focus)) focus->clearFocus();
    }
    const bool atTop = verticalScrollBar()->value() == verticalScrollBar()->minimum();
    if (delta.y() > kPullToRefresh && atTop && !pulledThisPress_) {
        pulledThisPress_ = true;
        pullToRefresh();
    }
}

void TableView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    layoutRows(true);
    if (!dismissKeyboard_ || !userScroll_) return;
    Focus::endEditingIn(window());
}
