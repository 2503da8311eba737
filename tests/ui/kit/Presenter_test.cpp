#include "ManualRunLoop.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "TableView.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

struct PresenterTest : ::testing::Test {
    ViewController screen;
    Presenter& presenter = Presenter::shared();
    void SetUp() override
    {
        screen.resize(390, 844);
        screen.show();
    }
};

TEST_F(PresenterTest, TestsReadAnAlertAndAnswerIt)
{
    QString chosen;
    Alert alert("Xoá hoá đơn?", "Hoá đơn này sẽ bị xoá vĩnh viễn khỏi lịch sử.");
    alert.addAction("Huỷ", ActionRole::Cancel, [&] { chosen = "cancel"; });
    alert.addAction("Xoá", ActionRole::Destructive, [&] { chosen = "delete"; });
    presenter.present(&screen, alert);

    ASSERT_EQ(presenter.count(), 1);
    const Presentation* shown = presenter.top();
    EXPECT_EQ(shown->kind(), Presentation::Kind::Alert);
    EXPECT_EQ(shown->title(), "Xoá hoá đơn?");
    EXPECT_EQ(shown->message(), "Hoá đơn này sẽ bị xoá vĩnh viễn khỏi lịch sử.");
    EXPECT_EQ(shown->actionTitles(), (QStringList{"Huỷ", "Xoá"}));
    EXPECT_EQ(shown->actionRole("Xoá"), ActionRole::Destructive);

    EXPECT_FALSE(presenter.answer("OK")); // not offered: nothing happens
    EXPECT_EQ(presenter.count(), 1);
    EXPECT_TRUE(presenter.answer("Xoá"));
    EXPECT_EQ(chosen, "delete");
    EXPECT_EQ(presenter.count(), 0);
}

TEST_F(PresenterTest, AServerMessageShowsLiterally)
{
    const QString message = "Máy chủ báo: <a href=\"https://x.example\">bấm vào đây</a> <b>ngay</b>";
    presenter.present(&screen, Alert("Lỗi", message).addAction("OK", ActionRole::Default, [] {}));
    QWidget* overlay = presenter.top()->overlay();
    ASSERT_NE(overlay, nullptr);
    QLabel* shown = nullptr;
    for (QLabel* label : overlay->findChildren<QLabel*>())
        if (label->text() == message) shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_FALSE(shown->openExternalLinks());
    EXPECT_TRUE(presenter.answer("OK"));
}

TEST_F(PresenterTest, TheAlertsOwnButtonsAnswerItToo)
{
    int ok = 0;
    presenter.present(&screen, Alert("Chưa có dữ liệu", "Hãy thêm ít nhất một dòng chi phí trước khi lưu.")
                                   .addAction("OK", ActionRole::Default, [&] { ++ok; }));
    QWidget* overlay = presenter.top()->overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(ui_test::tapButton(overlay, "OK"));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(presenter.count(), 0);
}

TEST_F(PresenterTest, TextFieldsAreReadAndHandedToTheHandler)
{
    QStringList got;
    Alert alert("Máy chủ", "Địa chỉ máy chủ");
    alert.addTextField("https://…", "https://old.example", KeyboardKind::Url);
    alert.addTextField("Mật khẩu", "", KeyboardKind::Default, true);
    alert.addAction("Huỷ", ActionRole::Cancel);
    alert.addAction("Lưu", ActionRole::Default, [&](const QStringList& fields) { got = fields; });
    presenter.present(&screen, alert);

    EXPECT_EQ(presenter.top()->fieldTexts(), (QStringList{"https://old.example", ""}));
    EXPECT_EQ(presenter.top()->fieldPlaceholders(), (QStringList{"https://…", "Mật khẩu"}));
    EXPECT_EQ(presenter.top()->field(1)->echoMode(), QLineEdit::Password);
    // The person selects the old address and types over it.
    TextField* address = presenter.top()->field(0);
    ui_test::tap(address);
    ui_test::pressKey(address, Qt::Key_A, Qt::ControlModifier);
    ui_test::type(address, "https://new.example");
    ui_test::type(presenter.top()->field(1), "bí mật");
    ASSERT_TRUE(presenter.answer("Lưu"));
    EXPECT_EQ(got, (QStringList{"https://new.example", "bí mật"}));
}

TEST_F(PresenterTest, AHandlerMayPresentTheNextAlert)
{
    QStringList order;
    presenter.present(&screen, Alert("Lưu nhà mới?", "").addAction("Lưu", ActionRole::Default, [&] {
        order << "first";
        presenter.present(&screen, Alert("Lưu nhà mới?", "2").addAction("Bỏ qua", ActionRole::Cancel, [&] {
            order << "second";
        }));
    }));
    presenter.answer("Lưu");
    ASSERT_EQ(presenter.count(), 1);
    EXPECT_EQ(presenter.top()->message(), "2");
    presenter.answer("Bỏ qua");
    EXPECT_EQ(order, (QStringList{"first", "second"}));
}

TEST_F(PresenterTest, ActionSheetShowsItsCancelApartAndATapOutsideCancels)
{
    QString chosen;
    presenter.present(&screen, Alert::actionSheet("Đánh dấu đã trả", "Chọn phương thức thanh toán")
                                   .addAction("Chuyển khoản (CK)", ActionRole::Default, [&] { chosen = "ck"; })
                                   .addAction("Tiền mặt", ActionRole::Default, [&] { chosen = "cash"; })
                                   .addAction("Huỷ", ActionRole::Cancel, [&] { chosen = "cancel"; }));
    EXPECT_EQ(presenter.top()->kind(), Presentation::Kind::ActionSheet);
    ui_test::tap(presenter.top()->overlay(), QPoint(10, 10));
    EXPECT_EQ(chosen, "cancel");
    EXPECT_EQ(presenter.count(), 0);
}

class Sheet : public ViewController {
public:
    Sheet() { setTitle("Chọn tháng"); }
};

TEST_F(PresenterTest, BottomSheetDimTapCancelsBeforeTheSheetGoes)
{
    int cancels = 0;
    bool sheetStillShown = false;
    BottomSheetOptions options;
    options.onCancel = [&] {
        ++cancels;
        sheetStillShown = presenter.count() == 1;
    };
    QPointer<Sheet> sheet(new Sheet);
    presenter.presentBottomSheet(&screen, sheet, options);
    ASSERT_EQ(presenter.top()->kind(), Presentation::Kind::BottomSheet);
    EXPECT_EQ(presenter.top()->screen(), sheet);

    ui_test::tap(presenter.top()->overlay(), QPoint(10, 10)); // the dimmed area
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sheetStillShown);
    EXPECT_EQ(presenter.count(), 0);
    ui_test::settle();
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(PresenterTest, BottomSheetCancelMayCloseTheSheetOrPresentOverIt)
{
    // Whatever the cancel handler does, a tap on the dimmed area takes the sheet away once, and what
    // the handler presented stays.
    struct Case {
        const char* name;
        bool dismissesSheet;
        bool presentsAlert;
    };
    const Case cases[] = {
        {"does nothing", false, false},
        {"dismisses its own sheet", true, false},
        {"presents an alert over the sheet", false, true},
        {"dismisses its own sheet and presents an alert", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<Sheet> sheet(new Sheet);
        int cancels = 0;
        BottomSheetOptions options;
        options.onCancel = [&] {
            ++cancels;
            if (c.dismissesSheet) sheet->dismiss();
            if (c.presentsAlert) {
                Alert alert("Bỏ các thay đổi?", "");
                alert.addAction("OK");
                presenter.present(&screen, alert);
            }
        };
        presenter.presentBottomSheet(&screen, sheet, options);
        ui_test::tap(presenter.top()->overlay(), QPoint(10, 10)); // the dimmed area
        EXPECT_EQ(cancels, 1);
        ASSERT_EQ(presenter.count(), c.presentsAlert ? 1 : 0);
        if (c.presentsAlert) {
            EXPECT_EQ(presenter.top()->kind(), Presentation::Kind::Alert);
            EXPECT_TRUE(presenter.answer("OK"));
        }
        ui_test::settle();
        EXPECT_TRUE(sheet.isNull());
    }
}

TEST_F(PresenterTest, BottomSheetThatIgnoresDimTapsStays)
{
    int cancels = 0;
    BottomSheetOptions options;
    options.dimTapCancels = false;
    options.onCancel = [&] { ++cancels; };
    auto* sheet = new Sheet;
    presenter.presentBottomSheet(&screen, sheet, options);
    EXPECT_TRUE(presenter.tapDim());
    ui_test::pressKey(&screen, Qt::Key_Escape);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(presenter.count(), 1);
    sheet->dismiss(); // the sheet's own buttons close it
    EXPECT_EQ(presenter.count(), 0);
}

TEST_F(PresenterTest, ShareSaveAsCopiesTheFileWhereTheUserChose)
{
    QTemporaryDir dir;
    const std::filesystem::path source = dir.filePath("hoadon-PC-1.pdf").toStdString();
    std::ofstream(source) << "%PDF-1.4 test";
    presenter.share(&screen, {source});
    ASSERT_EQ(presenter.top()->kind(), Presentation::Kind::Share);
    EXPECT_EQ(presenter.top()->files().front(), source);
    ASSERT_TRUE(presenter.answer("Lưu thành…"));
    ASSERT_EQ(presenter.top()->kind(), Presentation::Kind::FileChooser);
    const QString target = dir.filePath("copy.pdf");
    ASSERT_TRUE(presenter.chooseFile(target));
    std::ifstream in(target.toStdString());
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "%PDF-1.4 test");
    EXPECT_EQ(presenter.count(), 0);
}

TEST_F(PresenterTest, ShareSaveAsThatFailsSaysSo)
{
    QTemporaryDir dir;
    const std::filesystem::path source = dir.filePath("a.xlsx").toStdString();
    std::ofstream(source) << "x";
    presenter.share(&screen, {source});
    presenter.answer("Lưu thành…");
    presenter.chooseFile(dir.filePath("no-such-folder/a.xlsx"));
    ASSERT_EQ(presenter.count(), 1);
    EXPECT_EQ(presenter.top()->title(), "Không lưu được tệp");
}

TEST_F(PresenterTest, ShareOpenWithTheDefaultApp)
{
    std::vector<QUrl> opened;
    presenter.setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    presenter.share(&screen, {"/tmp/kavoli/hoadon-PC-2.png"});
    presenter.answer("Mở bằng ứng dụng mặc định");
    presenter.setUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/kavoli/hoadon-PC-2.png"));
}

TEST_F(PresenterTest, ChoosingAnImageAnswersWithThePathOrNothing)
{
    QStringList got;
    presenter.chooseImageFile(&screen, [&](const QString& path) { got << path; });
    ASSERT_EQ(presenter.top()->kind(), Presentation::Kind::FileChooser);
    presenter.chooseFile("");
    presenter.chooseImageFile(&screen, [&](const QString& path) { got << path; });
    presenter.chooseFile("/tmp/a.jpg");
    EXPECT_EQ(got, (QStringList{"", "/tmp/a.jpg"}));
}

TEST_F(PresenterTest, ToastShowsItsText)
{
    presenter.showToast(&screen, "Đã đồng bộ dữ liệu mới nhất từ Google Drive");
    EXPECT_EQ(presenter.currentToast(), "Đã đồng bộ dữ liệu mới nhất từ Google Drive");
    EXPECT_EQ(presenter.count(), 0); // a toast is not modal
}

TEST_F(PresenterTest, ToastFadesInHoldsAndFadesOutOnTheMainQueueClock)
{
    auto loop = std::make_shared<ManualRunLoop>();
    RunLoop::install(loop);
    auto opacity = [&] {
        auto* toast = screen.window()->findChild<QWidget*>("kit.toast");
        auto* effect = toast ? qobject_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect()) : nullptr;
        return effect ? effect->opacity() : -1.0;
    };
    presenter.showToast(&screen, "Đã lưu");
    EXPECT_EQ(opacity(), 0.0);
    // Seconds since the call, and the opacity then: in by 0.25 s, out from 2.45 s, gone at 2.85 s.
    const std::pair<double, double> steps[] = {{0.1, 0.4}, {0.25, 1.0}, {1.0, 1.0}, {2.45, 1.0}, {2.65, 0.5}};
    double now = 0;
    for (const auto& [at, expected] : steps) {
        loop->advance(at - now);
        now = at;
        EXPECT_NEAR(opacity(), expected, 0.15) << at; // the opacity steps with the ticks
        EXPECT_EQ(presenter.currentToast(), "Đã lưu") << at;
    }
    loop->advance(0.25);
    ui_test::settle();
    EXPECT_EQ(presenter.currentToast(), "");

    // A second call runs its own fade: the first one's fade-out no longer applies.
    presenter.showToast(&screen, "Một");
    loop->advance(2.0);
    presenter.showToast(&screen, "Hai");
    EXPECT_EQ(presenter.currentToast(), "Hai");
    loop->advance(2.0); // past the first call's end
    ui_test::settle();
    EXPECT_NEAR(opacity(), 1.0, 0.01);
    loop->advance(0.9);
    ui_test::settle();
    EXPECT_EQ(presenter.currentToast(), "");
    RunLoop::install(std::make_shared<ManualRunLoop>());
}

TEST_F(PresenterTest, OverScreenPresentationLoadsAndDismisses)
{
    struct Viewer : ViewController {
        int loads = 0;
        void viewDidLoad() override { ++loads; }
    };
    QPointer<Viewer> viewer(new Viewer);
    presenter.presentOverScreen(&screen, viewer);
    EXPECT_EQ(viewer->loads, 1);
    EXPECT_EQ(presenter.top()->kind(), Presentation::Kind::Screen);
    viewer->dismiss();
    ui_test::settle();
    EXPECT_TRUE(viewer.isNull());
}

} // namespace

TEST_F(PresenterTest, EscIsTheCancelOfWhatIsShownAndNothingMore)
{
    struct Case {
        const char* what;
        bool hasCancel;
        Alert::Style style;
    };
    for (const Case& c : {Case{"alert with Huỷ", true, Alert::Style::Alert},
                          Case{"alert without a cancel", false, Alert::Style::Alert},
                          Case{"action sheet with Huỷ", true, Alert::Style::ActionSheet}}) {
        SCOPED_TRACE(c.what);
        QStringList chosen;
        Alert alert("Xoá hoá đơn?", "", c.style);
        if (c.hasCancel) alert.addAction("Huỷ", ActionRole::Cancel, [&] { chosen << "cancel"; });
        alert.addAction("Xoá", ActionRole::Destructive, [&] { chosen << "delete"; });
        presenter.present(&screen, alert);
        ui_test::pressKey(&screen, Qt::Key_Left, Qt::AltModifier); // no going back under an alert
        EXPECT_EQ(presenter.count(), 1);
        ui_test::pressKey(&screen, Qt::Key_Escape);
        EXPECT_EQ(chosen, c.hasCancel ? QStringList{"cancel"} : QStringList{});
        EXPECT_EQ(presenter.count(), c.hasCancel ? 0 : 1);
        presenter.reset();
    }
}

TEST_F(PresenterTest, EscCancelsASheetAsItsHuyWould)
{
    struct Case {
        const char* what;
        bool bottomSheet;
        const char* button; // the sheet's own way out, or none
        int cancels;
    };
    for (const Case& c :
         {Case{"bottom sheet", true, nullptr, 1}, Case{"bottom sheet with Huỷ", true, "Huỷ", 1},
          Case{"sheet over the screen with Huỷ", false, "Huỷ", 1},
          Case{"viewer over the screen with Đóng", false, "Đóng", 1},
          Case{"sheet over the screen without one", false, nullptr, 0}}) {
        SCOPED_TRACE(c.what);
        int cancels = 0;
        auto* sheet = new Sheet;
        if (c.button) {
            auto* huy = new QPushButton(QString::fromUtf8(c.button), sheet);
            QObject::connect(huy, &QPushButton::clicked, [&, sheet] {
                ++cancels;
                sheet->dismiss();
            });
        }
        if (c.bottomSheet) {
            BottomSheetOptions options;
            options.onCancel = [&] { ++cancels; };
            presenter.presentBottomSheet(&screen, sheet, options);
        } else {
            presenter.presentOverScreen(&screen, sheet);
        }
        ui_test::settle();
        ui_test::pressKey(&screen, Qt::Key_Escape);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(presenter.count(), c.cancels ? 0 : 1);
        presenter.reset();
        ui_test::settle();
    }
}

TEST_F(PresenterTest, TextsFromPeopleShowAsWrittenNotAsMarkup)
{
    presenter.present(&screen, Alert("Lưu nhà <b>A</b>?", "Máy chủ: <a href=\"https://x.example\">mở</a>")
                                   .addAction("OK"));
    presenter.showToast(&screen, "Đã lưu <i>B</i>");
    QStringList shown;
    for (QLabel* label : screen.window()->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        shown << label->text();
    }
    EXPECT_TRUE(shown.contains("Lưu nhà <b>A</b>?"));
    EXPECT_TRUE(shown.contains("Máy chủ: <a href=\"https://x.example\">mở</a>"));
    EXPECT_TRUE(shown.contains("Đã lưu <i>B</i>"));
}

TEST_F(PresenterTest, ActionSheetButtonsAreToldApartByHairlines)
{
    presenter.present(&screen, Alert::actionSheet("Xuất", "")
                                   .addAction("PDF")
                                   .addAction("Excel")
                                   .addAction("Ảnh")
                                   .addAction("Huỷ", ActionRole::Cancel));
    const auto lines = presenter.top()->overlay()->findChildren<QWidget*>("kit.alert.separator");
    EXPECT_EQ(lines.size(), 2); // between three buttons; the cancel stands apart
}

namespace {

// The text a person reads on a button or menu item: Qt hides a lone "&" and shows "&&" as "&".
QString shownByQt(QString text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        out += text[i];
    }
    return out;
}

QPushButton* alertButton(const Presenter& presenter, const QString& title)
{
    for (auto* b : presenter.top()->overlay()->findChildren<QPushButton*>("kit.alert.action"))
        if (shownByQt(b->text()) == title) return b;
    return nullptr;
}

} // namespace

TEST_F(PresenterTest, TwoButtonsSideBySideHaveTheCancelStyleOneOnTheLeft)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QString, ActionRole>> actions;
        QString left;
    };
    const Case cases[] = {
        {"cancel given second", {{"Lưu", ActionRole::Default}, {"Bỏ qua", ActionRole::Cancel}}, "Bỏ qua"},
        {"cancel given first", {{"Huỷ", ActionRole::Cancel}, {"Xoá", ActionRole::Destructive}}, "Huỷ"},
        {"no cancel keeps its order",
         {{"Chia sẻ PDF", ActionRole::Default}, {"OK", ActionRole::Default}},
         "Chia sẻ PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString chosen;
        Alert alert("Lưu tên nhà bán này?", "Tên nhà bán mới: Nhà Mới");
        for (const auto& [title, role] : c.actions)
            alert.addAction(title, role, [&, t = title] { chosen = t; });
        presenter.present(&screen, alert);
        QPushButton* first = alertButton(presenter, c.actions[0].first);
        QPushButton* second = alertButton(presenter, c.actions[1].first);
        ASSERT_TRUE(first && second);
        ui_test::settle();
        EXPECT_EQ(first->y(), second->y()); // side by side
        QPushButton* left = first->x() < second->x() ? first : second;
        EXPECT_EQ(shownByQt(left->text()), c.left);
        // The order of the actions as given is unchanged; each button still answers its own.
        EXPECT_EQ(presenter.top()->actionTitles(), (QStringList{c.actions[0].first, c.actions[1].first}));
        ASSERT_TRUE(presenter.answer(c.left));
        EXPECT_EQ(chosen, c.left);
    }
}

TEST_F(PresenterTest, AnAmpersandInATitleShowsAsItself)
{
    const QString title = "Cấp quyền Xem (chỉ xem & xuất)";
    auto expectLiteral = [&](const QString& text, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(shownByQt(text), title) << text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << "no shortcut taken from the title";
    };
    for (const auto style : {Alert::Style::Alert, Alert::Style::ActionSheet}) {
        int chosen = 0;
        presenter.present(&screen, Alert("Tuấn", "@tuan — Quyền hiện tại: Người chỉnh sửa", style)
                                       .addAction(title, ActionRole::Default, [&] { ++chosen; })
                                       .addAction("Huỷ", ActionRole::Cancel));
        QAbstractButton* button = ui_test::buttonTitled(presenter.top()->overlay(), title);
        ASSERT_NE(button, nullptr);
        expectLiteral(button->text(), style == Alert::Style::Alert ? "alert" : "action sheet");
        ASSERT_TRUE(presenter.answer(title)); // a tap on the button of that title
        EXPECT_EQ(chosen, 1);
    }

    // A bar button, a row's context menu and its swipe action.
    auto* root = new ViewController();
    root->setTitle("Panel Admin");
    root->setRightBarButton(BarButtonItem::withTitle(title, [] {}));
    NavigationController nav(root);
    nav.resize(390, 844);
    nav.show();
    ui_test::settle();
    QAbstractButton* bar = ui_test::buttonTitled(&nav, title);
    ASSERT_NE(bar, nullptr);
    expectLiteral(bar->text(), "bar button");

    struct OneRow : TableViewSource {
        QString action;
        int numberOfRows(int) override { return 1; }
        TableCell* cellForRow(const IndexPath&) override { return new TableCell(); }
        std::vector<RowAction> trailingActions(const IndexPath&) override
        {
            return {RowAction{action, false, {}}};
        }
    } source;
    source.action = title;
    TableView table(TableView::Style::Plain);
    table.setSource(&source);
    table.resize(390, 300);
    table.show();
    table.reloadData();
    ui_test::settle();
    QMenu* menu = table.openContextMenu({0, 0});
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    expectLiteral(menu->actions()[0]->text(), "row menu");
    menu->close();
    ASSERT_TRUE(table.revealActions({0, 0}));
    auto* swipe = ui_test::named<QPushButton>(&table, "kit.rowAction");
    ASSERT_NE(swipe, nullptr);
    expectLiteral(swipe->text(), "swipe action");
}

TEST_F(PresenterTest, OpeningAFileNoApplicationTakesSaysWhy)
{
    // The desktop's opener, as xdg-open answers: 0 an application took the file, 3 none was found.
    QTemporaryDir bin;
    const QString oldPath = qEnvironmentVariable("PATH");
    qputenv("PATH", (bin.path() + ":" + oldPath).toUtf8());
    for (const int exitCode : {3, 0}) {
        SCOPED_TRACE(exitCode);
        {
            std::ofstream script(bin.filePath("xdg-open").toStdString());
            script << "#!/bin/sh\nexit " << exitCode << "\n";
        }
        QFile::setPermissions(bin.filePath("xdg-open"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        presenter.share(&screen, {"/tmp/kavoli/bao-cao-thang-03-2026.xlsx"});
        ASSERT_TRUE(presenter.answer("Mở bằng ứng dụng mặc định"));
        QElapsedTimer waited;
        waited.start();
        while (presenter.count() == 0 && waited.elapsed() < (exitCode ? 10000 : 1500))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (exitCode == 0) {
            EXPECT_EQ(presenter.count(), 0) << "an application took it: nothing to say";
            continue;
        }
        ASSERT_EQ(presenter.count(), 1);
        EXPECT_EQ(presenter.top()->title(), "Không mở được tệp");
        EXPECT_EQ(presenter.top()->message(),
                  "Máy này chưa có ứng dụng nào mở được tệp “bao-cao-thang-03-2026.xlsx”.");
        ASSERT_TRUE(presenter.answer("OK"));
    }
    qputenv("PATH", oldPath.toUtf8());
}
