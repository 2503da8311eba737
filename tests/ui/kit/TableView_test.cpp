#include "RichLabel.h"
#include "TableView.h"
#include "UiTest.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <gtest/gtest.h>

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
}

TEST_F(TableTest, ContextMenuOffersTheRowActionsAndRunsThem)
{
    ui_test::contextClick(table.cellAt({0, 1}));
    QMenu* menu = table.findChild<QMenu*>("kit.rowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Xoá");
    menu->actions()[0]->trigger();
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

TEST_F(TableTest, LeftDragRevealsTheActionButtons)
{
    QWidget* frame = rowFrame({1, 0});
    const QPointF start(300, 20), end(200, 20);
    QMouseEvent press(QEvent::MouseButtonPress, start, frame->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(frame, &press);
    QMouseEvent move(QEvent::MouseMove, end, frame->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, frame->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(frame, &release);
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
