#include "RichLabel.h"
#include "TableView.h"
#include "UiTest.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Two days of invoices and a house-debt section whose rows offer no actions.
struct Source : TableViewSource {
    std::vector<QStringList> rows{{"08:00 — Nhà anh Tư", "09:30 — Hoá đơn"}, {"07:15 — Bao Jumbo"}, {"NỢ NHÀ: Tư"}};
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deleted;
    int asked = 0;
    bool readOnly = false;
    bool confirm = true;

    int numberOfSections() override { return static_cast<int>(rows.size()); }
    int numberOfRows(int s) override { return rows[s].size(); }
    TableCell* cellForRow(const IndexPath& i) override
    {
        auto* cell = new TableCell(TableCell::Style::Subtitle);
        cell->textLabel()->setText(rows[i.section][i.row]);
        cell->detailLabel()->setRuns({{"PC-20261021-0800  •  ", QColor(Qt::gray), QFont()},
                                      {"CÒN NỢ", QColor(Qt::red), QFont()}});
        cell->setDisclosureIndicator(true);
        return cell;
    }
    QWidget* headerForSection(int s) override { return new QLabel(QString("Ngày %1").arg(s)); }
    void didSelectRow(const IndexPath& i) override { selected.push_back(i); }
    std::vector<RowAction> trailingActions(const IndexPath& i) override
    {
        ++asked;
        if (readOnly || i.section == 2) return {};
        return {{"Xoá", true, [this, i](std::function<void(bool)> done) {
                     if (confirm) deleted.push_back(i);
                     done(confirm);
                 }}};
    }
};

struct TableTest : ::testing::Test {
    Source source;
    TableView table;
    void SetUp() override
    {
        table.setSource(&source);
        table.resize(390, 600);
        table.show();
        table.reloadData();
        ui_test::settle();
    }
    QWidget* rowFrame(const IndexPath& i) { return table.cellAt(i)->parentWidget(); }
};

TEST_F(TableTest, SectionsRowsHeadersAndRichDetail)
{
    ASSERT_EQ(table.numberOfSections(), 3);
    EXPECT_EQ(table.numberOfRows(0), 2);
    EXPECT_EQ(table.numberOfRows(2), 1);
    EXPECT_EQ(static_cast<QLabel*>(table.headerAt(1))->text(), "Ngày 1");
    EXPECT_EQ(table.cellAt({0, 1})->textLabel()->text(), "09:30 — Hoá đơn");
    EXPECT_EQ(table.cellAt({0, 0})->detailLabel()->plainText(), "PC-20261021-0800  •  CÒN NỢ");
    EXPECT_EQ(table.cellAt({3, 0}), nullptr);
}

TEST_F(TableTest, ATapSelectsTheRow)
{
    ui_test::tap(table.cellAt({1, 0}));
    ASSERT_EQ(source.selected.size(), 1u);
    EXPECT_EQ(source.selected[0], (IndexPath{1, 0}));
    // Wherever the row is tapped: on its title or on its rich detail line too.
    ui_test::tap(table.cellAt({0, 1})->textLabel());
    ui_test::tap(table.cellAt({0, 0})->detailLabel());
    ASSERT_EQ(source.selected.size(), 3u);
    EXPECT_EQ(source.selected[1], (IndexPath{0, 1}));
    EXPECT_EQ(source.selected[2], (IndexPath{0, 0}));
}

TEST_F(TableTest, ContextMenuOffersTheRowActionsAndRunsThem)
{
    ui_test::contextClick(table.cellAt({0, 1}));
    QMenu* menu = table.findChild<QMenu*>("kit.rowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Xoá");
    ASSERT_TRUE(ui_test::chooseMenuItem(menu, "Xoá"));
    ASSERT_EQ(source.deleted.size(), 1u);
    EXPECT_EQ(source.deleted[0], (IndexPath{0, 1}));
}

TEST_F(TableTest, RowsWithoutActionsOfferNone)
{
    EXPECT_TRUE(table.offeredActions({2, 0}).isEmpty());
    EXPECT_EQ(table.openContextMenu({2, 0}), nullptr);
    source.readOnly = true; // asked afresh each time
    EXPECT_TRUE(table.offeredActions({0, 0}).isEmpty());
    EXPECT_FALSE(table.performAction({0, 0}, "Xoá"));
    EXPECT_TRUE(source.deleted.empty());
}

// A right click opens the row's actions where it offers some, and nothing anywhere else: it is
// never a tap on the row.
TEST_F(TableTest, ARightClickIsNoTap)
{
    ui_test::contextClick(table.cellAt({2, 0})); // a row without actions
    EXPECT_EQ(table.findChild<QMenu*>("kit.rowMenu"), nullptr);
    ui_test::contextClick(table.cellAt({0, 1}));
    QPointer<QMenu> menu = table.findChild<QMenu*>("kit.rowMenu");
    ASSERT_NE(menu, nullptr);
    ui_test::pressKey(&table, Qt::Key_Escape);
    ui_test::settle();
    EXPECT_TRUE(!menu || !menu->isVisible());
    EXPECT_TRUE(source.selected.empty());
    EXPECT_TRUE(source.deleted.empty());
    // A left double click is two taps, as before.
    QWidget* cell = table.cellAt({1, 0});
    QTest::mouseDClick(cell->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       cell->mapTo(cell->window(), cell->rect().center()));
    EXPECT_EQ(source.selected.size(), 2u);
}

TEST_F(TableTest, LeftDragRevealsTheActionButtons)
{
    QWidget* frame = rowFrame({1, 0});
    ASSERT_TRUE(ui_test::drag(frame, QPoint(300, 20), QPoint(200, 20)));
    EXPECT_TRUE(source.selected.empty()); // a drag is no tap
    ASSERT_TRUE(ui_test::tapButton(frame, "Xoá"));
    ASSERT_EQ(source.deleted.size(), 1u);
    EXPECT_EQ(source.deleted[0], (IndexPath{1, 0}));
}

TEST_F(TableTest, AnActionThatDeclinesLeavesTheRow)
{
    source.confirm = false;
    ASSERT_TRUE(table.revealActions({0, 0}));
    ASSERT_TRUE(table.performAction({0, 0}, "Xoá"));
    EXPECT_TRUE(source.deleted.empty());
    ui_test::settle();
    EXPECT_EQ(rowFrame({0, 0})->findChild<QWidget*>("kit.rowActions"), nullptr);
}

TEST_F(TableTest, ReloadRebuildsFromTheSource)
{
    source.rows = {{"Một"}};
    table.reloadData();
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.cellAt({0, 0})->textLabel()->text(), "Một");
}

} // namespace

namespace {

TEST(TableViewHeader, TableHeaderStaysAboveTheRowsAcrossReloadsAndIsReplacedWhole)
{
    Source source;
    TableView table;
    table.setSource(&source);
    table.resize(390, 600);
    auto* header = new QLabel("Tổng chưa tính");
    table.setTableHeaderView(header);
    table.reloadData();
    table.show();
    ui_test::settle();
    QPointer<QLabel> first(header);
    for (int reload = 0; reload < 2; ++reload) {
        ASSERT_EQ(table.tableHeaderView(), header);
        EXPECT_TRUE(header->isVisibleTo(&table));
        EXPECT_LT(header->geometry().bottom(), table.headerAt(0)->geometry().top());
        table.reloadData();
        ui_test::settle();
    }
    table.setTableHeaderView(nullptr);
    ui_test::settle();
    EXPECT_EQ(table.tableHeaderView(), nullptr);
    EXPECT_TRUE(first.isNull());
}

} // namespace

namespace {

// A long month: many days of rows, some of them wrapping onto several lines.
struct LongSource : TableViewSource {
    int sections = 24;
    int rowsPerSection = 12;
    int cellsAsked = 0;
    int headersAsked = 0;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deleted;

    static QString title(const IndexPath& i)
    {
        QString text = QString("Ngày %1 — hoá đơn %2").arg(i.section).arg(i.row);
        if (i.row % 5 == 0) text += " — Nhà anh Tư, Bao Jumbo, chở thêm hai chuyến mùn cưa sang xưởng bên kia sông";
        return text;
    }
    int numberOfSections() override { return sections; }
    int numberOfRows(int) override { return rowsPerSection; }
    TableCell* cellForRow(const IndexPath& i) override
    {
        ++cellsAsked;
        auto* cell = new TableCell(TableCell::Style::Subtitle);
        cell->textLabel()->setText(title(i));
        cell->detailLabel()->setText("PC-20261021-0800");
        return cell;
    }
    QWidget* headerForSection(int s) override
    {
        ++headersAsked;
        return s % 3 == 2 ? nullptr : new QLabel(QString("Ngày %1").arg(s));
    }
    void didSelectRow(const IndexPath& i) override { selected.push_back(i); }
    std::vector<RowAction> trailingActions(const IndexPath& i) override
    {
        return {{"Xoá", true, [this, i](std::function<void(bool)> done) {
                     deleted.push_back(i);
                     done(true);
                 }}};
    }
    int total() const { return sections * rowsPerSection; }
};

struct LongTableTest : ::testing::Test {
    LongSource source;
    TableView table;
    void SetUp() override
    {
        table.setSource(&source);
        table.resize(390, 600);
        table.show();
        table.reloadData();
        ui_test::settle();
    }
    QScrollBar* bar() { return table.verticalScrollBar(); }
    void scrollTo(int value)
    {
        bar()->setValue(value);
        ui_test::settle();
    }
    int builtRows() const
    {
        int n = 0;
        for (QWidget* w : table.widget()->findChildren<QWidget*>("kit.row", Qt::FindDirectChildrenOnly))
            n += !w->isHidden();
        return n;
    }
    // The row's place in the scrolled body.
    QRect rowRect(const IndexPath& i) { return table.cellAt(i)->parentWidget()->geometry(); }
    bool inView(const IndexPath& i)
    {
        const QRect r = rowRect(i).translated(0, -bar()->value());
        return r.bottom() >= 0 && r.top() < table.viewport()->height();
    }
};

TEST_F(LongTableTest, OnlyTheRowsNearTheViewAreBuiltAndScrollingAwayHandsThemBack)
{
    EXPECT_GT(source.cellsAsked, 0);
    EXPECT_LT(source.cellsAsked, source.total() / 4);
    EXPECT_LT(source.headersAsked, source.sections / 2);
    EXPECT_TRUE(inView({0, 0}));

    // Scrolling step by step, as a drag does, to the end and back: never more than a few views'
    // worth of rows at once, and every step shows the rows it reaches.
    int most = 0;
    for (int step = 0; step < 200 && bar()->value() < bar()->maximum(); ++step) {
        scrollTo(bar()->value() + 300);
        most = std::max(most, builtRows());
    }
    ASSERT_EQ(bar()->value(), bar()->maximum());
    EXPECT_LT(most, source.total() / 3);
    const IndexPath last{source.sections - 1, source.rowsPerSection - 1};
    EXPECT_TRUE(inView(last));
    EXPECT_EQ(table.cellAt(last)->textLabel()->text(), LongSource::title(last));
    // The last row ends just above the bottom margin, at the end of the scrolled body.
    EXPECT_LE(rowRect(last).bottom() - bar()->value(), table.viewport()->height());
    EXPECT_GE(rowRect(last).bottom() - bar()->value(), table.viewport()->height() - 40);

    const int askedBefore = source.cellsAsked;
    scrollTo(0);
    EXPECT_GT(source.cellsAsked, askedBefore); // the first rows were handed back and built again
    EXPECT_EQ(table.cellAt({0, 0})->textLabel()->text(), LongSource::title({0, 0}));
    EXPECT_TRUE(inView({0, 0}));
}

TEST_F(LongTableTest, EveryRowIsReachableInOrderWithoutOverlap)
{
    int previousBottom = -1;
    for (int s = 0; s < source.sections; ++s) {
        for (int r = 0; r < source.rowsPerSection; ++r) {
            const IndexPath i{s, r};
            TableCell* cell = table.cellAt(i);
            ASSERT_NE(cell, nullptr) << s << "/" << r;
            EXPECT_EQ(cell->textLabel()->text(), LongSource::title(i));
            const QRect frame = rowRect(i);
            EXPECT_GT(frame.top(), previousBottom) << s << "/" << r;
            // A wrapped title gets the room its lines need.
            EXPECT_GE(cell->height(), cell->heightForWidth(cell->width())) << s << "/" << r;
            previousBottom = frame.bottom();
        }
        EXPECT_EQ(table.headerAt(s) == nullptr, s % 3 == 2);
    }
    EXPECT_EQ(table.cellAt({source.sections, 0}), nullptr);
    EXPECT_EQ(table.cellAt({0, source.rowsPerSection}), nullptr);
    EXPECT_EQ(table.headerAt(source.sections), nullptr);
}

TEST_F(LongTableTest, RowsFarDownAreTappedAndOfferTheirActionsAfterScrolling)
{
    // Rows near it take their measured heights as they come into view; the row scrolled to
    // stays where the scroll put it.
    const IndexPath far{source.sections - 2, 7};
    scrollTo(rowRect(far).top() - 100);
    EXPECT_EQ(rowRect(far).top() - bar()->value(), 100);
    ASSERT_TRUE(inView(far));
    ui_test::tap(table.cellAt(far));
    ASSERT_EQ(source.selected.size(), 1u);
    EXPECT_EQ(source.selected[0], far);

    ui_test::contextClick(table.cellAt(far));
    QMenu* menu = table.findChild<QMenu*>("kit.rowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ui_test::chooseMenuItem(menu, "Xoá"));
    ASSERT_EQ(source.deleted.size(), 1u);
    EXPECT_EQ(source.deleted[0], far);

    // A row out of view reveals its buttons too, and they act on that row.
    const IndexPath top{0, 3};
    ASSERT_FALSE(inView(top));
    ASSERT_TRUE(table.revealActions(top));
    QWidget* frame = table.cellAt(top)->parentWidget();
    table.ensureWidgetVisible(frame, 0, 0); // the person scrolls to it
    ui_test::settle();
    ASSERT_TRUE(ui_test::tapButton(frame, "Xoá"));
    ASSERT_EQ(source.deleted.size(), 2u);
    EXPECT_EQ(source.deleted[1], top);
}

} // namespace
