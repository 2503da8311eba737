// The invoice form at the phone's 390-point width: every row's unit segments and one-line labels
// fit inside their row.
#include "BVFormFixture.h"

namespace {

class FormWidths : public FormTest {
protected:
    // The whole card shown at once, so nothing is cut off by scrolling.
    void showEverything()
    {
        QWidget* content = w<QWidget>("form.content");
        for (int i = 0; i < 3; ++i) { // the content grows as its rows are laid out at their width
            form().resize(390, content->sizeHint().height() + 400);
            ui_test::settle();
        }
    }
};

// Every price input of the form: one row of each kind with the sale price opened.
TEST_F(FormWidths, UnitSegmentsAreNeverClippedAtPhoneWidth)
{
    open();
    for (const std::string& key : BVStore::sectionKeys()) tapAdd(key);
    if (!w<Switch>("form.saleSwitch")->isOn()) tapSwitch("form.saleSwitch");
    showEverything();

    const QList<SegmentedControl*> units = form().findChildren<SegmentedControl*>("priceInput.unit");
    ASSERT_GE(units.size(), static_cast<qsizetype>(BVStore::sectionKeys().size()));
    for (SegmentedControl* unit : units) {
        ASSERT_TRUE(unit->isVisible());
        const QString where = unit->parentWidget()->parentWidget()->objectName();
        EXPECT_EQ(unit->visibleRegion().boundingRect(), unit->rect()) << where.toStdString();
        EXPECT_GE(unit->width(), 148) << where.toStdString();
    }
    // One-line labels (captions, amounts) show their whole text.
    for (QLabel* label : w<QWidget>("form.card")->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
}

} // namespace
