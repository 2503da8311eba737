// The invoice form in the screen gallery: empty and filled, in each style; the filled form also
// scrolled down to its summary.
#include "BVFormFixture.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class FormGallery : public FormTest {
  protected:
    // The form empty, filled, and filled scrolled down to its summary, in one style.
    void shootInStyle(InterfaceStyle style);
};

void FormGallery::shootInStyle(InterfaceStyle style)
{
    Appearance::shared().setStyleOverride(style);
    const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";
    auto shoot = [&](BVFormVC& f, const QString& name) {
        const auto path = ui_test::saveScreen(&f, name + suffix);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(390, 844))
            << name.toStdString();
    };
    shoot(open(), "form-empty");
    close();

    // Filled once, then shot at the top and scrolled down to its summary.
    BVFormVC& f = open();
    fillHouse(house(), "Nhà anh Tư", "10684", "250");
    tapAdd("muncua");
    row_test::tapSegment(house(1)->bagSeg(), 1);
    ui_test::type(house(1)->nameField(), "Bến Dầu");
    ui_test::type(house(1)->bagsField(), "120");
    ui_test::type(house(1)->priceInput()->field(), "15");
    tapAdd("can");
    tapSwitch("form.include.can");
    typeInto("form.note", "Xe 29C-123.45");
    shoot(f, "form-filled");
    f.resize(390, 844);
    ui_test::settle();
    auto* scroll = w<QScrollArea>("form.scroll");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot(f, "form-filled-summary");
    close();
}

TEST_F(FormGallery, EmptyAndFilledInTheLightStyle)
{
    shootInStyle(InterfaceStyle::Light);
}

TEST_F(FormGallery, EmptyAndFilledInTheDarkStyle)
{
    shootInStyle(InterfaceStyle::Dark);
}

} // namespace
