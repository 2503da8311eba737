// The file chooser as a person meets it inside the window: Vietnamese everywhere, opaque over the
// screen below, and answered with its own buttons.
#include "Presenter.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A screen painted in one loud colour: whatever of it shows through the chooser is easy to find.
class LoudScreen : public ViewController {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kLoud); }

  public:
    static constexpr QRgb kLoud = qRgb(255, 0, 255);
};

struct FileChooserTest : ::testing::Test {
    LoudScreen screen;
    Presenter& presenter = Presenter::shared();
    void SetUp() override
    {
        screen.resize(390, 844);
        screen.show();
    }
    QFileDialog* chooser() const
    {
        return presenter.top() && presenter.top()->overlay()
                   ? presenter.top()->overlay()->findChild<QFileDialog*>("kit.fileChooser")
                   : nullptr;
    }
    // Every text the chooser shows or tells on hovering: labels, buttons, tips, column titles.
    static QStringList textsOf(QFileDialog* dialog)
    {
        QStringList texts;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(dialog)) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
            if (!w->toolTip().isEmpty()) texts << w->toolTip();
        }
        if (auto* tree = dialog->findChild<QTreeView*>())
            for (int c = 0; c < tree->model()->columnCount(tree->rootIndex()); ++c)
                texts << tree->model()->headerData(c, Qt::Horizontal).toString();
        texts.removeAll(QString());
        return texts;
    }
};

TEST_F(FileChooserTest, SpeaksVietnameseAndHidesTheScreenBelow)
{
    // Qt's own English words of a file dialog; none may show.
    const QStringList english = {"Look in:",
                                 "File name:",
                                 "File &name:",
                                 "Files of type:",
                                 "&Open",
                                 "Open",
                                 "&Save",
                                 "Save",
                                 "Cancel",
                                 "Back",
                                 "Forward",
                                 "Parent Directory",
                                 "Create New Folder",
                                 "List View",
                                 "Detail View",
                                 "Name",
                                 "Size",
                                 "Type",
                                 "Date Modified",
                                 "All Files (*)"};
    struct Case {
        const char* what;
        bool save;
        QString accept;
    };
    for (const Case& c : {Case{"Chọn ảnh", false, "Mở"}, Case{"Lưu thành…", true, "Lưu"}}) {
        SCOPED_TRACE(c.what);
        if (c.save)
            presenter.chooseSaveFile(&screen, "bao-cao-thang-03-2026.pdf", [](const QString&) {});
        else
            presenter.chooseImageFile(&screen, [](const QString&) {});
        ui_test::settle();
        QFileDialog* dialog = chooser();
        ASSERT_NE(dialog, nullptr);
        dialog->setViewMode(QFileDialog::Detail); // its column titles too
        ui_test::settle();
        const QStringList texts = textsOf(dialog);
        for (const char* label : {"Tìm trong:", "Tên tệp:", "Loại tệp:", "Huỷ"})
            EXPECT_TRUE(texts.contains(label)) << label;
        EXPECT_TRUE(texts.contains(c.accept));
        for (const QString& text : texts)
            EXPECT_FALSE(english.contains(text)) << text.toStdString();
        EXPECT_TRUE(texts.contains("Tên")) << "the list's column titles";

        // Nothing of the screen shows anywhere inside the chooser.
        const QImage shot = screen.window()->grab().toImage();
        const QRect area(dialog->mapTo(screen.window(), QPoint(0, 0)), dialog->size());
        int seeThrough = 0;
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                if (shot.pixel(x, y) == LoudScreen::kLoud) ++seeThrough;
        EXPECT_EQ(seeThrough, 0);
        // Its own "Huỷ" closes it as a cancel.
        ASSERT_TRUE(ui_test::tapButton(dialog, "Huỷ"));
        EXPECT_EQ(presenter.count(), 0);
    }
}

TEST_F(FileChooserTest, ASaveIsAnsweredWithTheNameTypedAndItsOwnButton)
{
    QTemporaryDir dir;
    const std::filesystem::path source = dir.filePath("bao-cao-thang-03-2026.pdf").toStdString();
    std::ofstream(source) << "%PDF-1.4 báo cáo";
    presenter.share(&screen, {source});
    ASSERT_TRUE(presenter.answer("Lưu thành…"));
    QFileDialog* dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "bao-cao-thang-03-2026.pdf");
    const QString target = dir.filePath("ban-sao.pdf");
    ui_test::clearField(name);
    ui_test::type(name, target);
    ASSERT_TRUE(ui_test::tapButton(dialog, "Lưu"));
    EXPECT_EQ(presenter.count(), 0);
    std::ifstream in(target.toStdString());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.4 báo cáo");
}

TEST(Gallery, FileChooserIsSavedAsPng)
{
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        ViewController screen;
        screen.resize(390, 844);
        screen.show();
        Presenter::shared().chooseSaveFile(&screen, "bao-cao-thang-03-2026.pdf", [](const QString&) {});
        ui_test::settle();
        ui_test::saveScreen(&screen, style == InterfaceStyle::Dark ? "kit-file-chooser-dark"
                                                                   : "kit-file-chooser-light");
        Presenter::shared().reset();
    }
}

} // namespace
