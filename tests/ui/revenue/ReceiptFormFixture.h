#pragma once
// The receipt form pushed onto a navigation stack at phone size on a clean installation, with the
// gestures its tests share: finding controls by name, tapping them once scrolled into view,
// choosing a picture file and reading what the form shows.

#include "BVDrive.h"
#include "BVPriceInputView.h"
#include "BVRevenueFormVC.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "Files.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "SecretStore.h"
#include "TestEnvironment.h"
#include "TextField.h"
#include "UiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class ReceiptFormTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        BVStore::registerSettingsDefaults();
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        BVDrive::shared().resetForTesting();
        Presenter::shared().reset();
    }
    void TearDown() override
    {
        setWriteFailureForTesting(std::nullopt);
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        BVDrive::shared().resetForTesting();
        SecretStore::setShared(nullptr);
        KavoliTest::TearDown();
    }

    BVRevenueFormVC& open(const Json& record = Json(), bool readOnly = false, const std::string& preset = {})
    {
        nav = std::make_unique<NavigationController>(new ViewController());
        nav->resize(390, 844);
        nav->show();
        form = new BVRevenueFormVC(record);
        form->setReadOnly(readOnly);
        if (!preset.empty()) form->setPresetInvoiceId(preset);
        nav->push(form, false);
        ui_test::settle();
        return *form;
    }
    // True while the form is still the top screen (a save or delete pops it).
    bool formOpen() const { return form && nav->topViewController() == form; }

    template <class T = QWidget> T* w(const QString& name)
    {
        T* found = form ? ui_test::named<T>(form.data(), name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString text(const QString& labelName) { return w<QLabel>(labelName)->text(); }
    QColor colour(const QString& labelName)
    {
        return w<QLabel>(labelName)->palette().color(QPalette::WindowText);
    }
    bool shown(const QString& name)
    {
        QWidget* v = w(name);
        return v && v->isVisibleTo(form);
    }
    // Scrolls the widget into view, then taps it as a person would.
    void tapOn(QWidget* target, QPoint at = QPoint(-1, -1))
    {
        ASSERT_NE(target, nullptr);
        w<QScrollArea>("receipt.scroll")->ensureWidgetVisible(target, 0, 60);
        ui_test::settle();
        ui_test::tap(target, at);
        ui_test::settle();
    }
    void tapNamed(const QString& name) { tapOn(w(name)); }
    // A tap on the field, and its editing starts.
    void beginEditing(TextField* field)
    {
        tapOn(field);
        EXPECT_TRUE(field->hasFocus()) << "a tap did not start the editing";
    }
    // The editing ends as a person ends it: with the "Xong" bar above the keyboard.
    void endEditing(TextField* field)
    {
        EXPECT_TRUE(field->hasFocus()) << "the field was not being edited";
        EXPECT_TRUE(ui_test::tapDone(form.data()));
    }
    void typeInto(const QString& fieldName, const QString& typed)
    {
        auto* field = w<TextField>(fieldName);
        tapOn(field);
        ui_test::type(field, typed);
    }
    TextField* priceField() { return w<BVPriceInputView>("receipt.price")->field(); }
    TextField* manualField() { return w<BVPriceInputView>("receipt.chiManual")->field(); }
    void save()
    {
        tapNamed("receipt.save");
        awaitSave();
    }
    // Runs the main loop until a save under way has its answer, which comes once the disk holds the
    // receipt. Bounded in real time.
    void awaitSave()
    {
        EXPECT_TRUE(loop().runUntil([this] { return !form || !form->saveUnderWay(); }, 10))
            << "the save was not answered";
        ui_test::settle();
    }

    // A picture file of that size in one colour.
    QString pictureFile(const QString& name, int width, int height, QColor colour = QColor(30, 120, 200))
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QString::fromStdString((root() / "pictures").string()) + "/" + name;
        createDirectories(root() / "pictures");
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // "Chọn ảnh", then the file in the chooser.
    void choosePicture(const QString& path)
    {
        tapNamed("receipt.pickPhoto");
        ASSERT_NE(top(), nullptr);
        ASSERT_EQ(top()->kind(), Presentation::Kind::FileChooser);
        Presenter::shared().chooseFile(path);
        ui_test::settle();
    }
    std::filesystem::path photoPath(const std::string& name)
    {
        return BVStore::revenueImagesDirectory() / name;
    }

    static const Presentation* top() { return Presenter::shared().top(); }
    // Answers the top presentation; a save the answer lets go on is awaited.
    void answer(const QString& title)
    {
        ASSERT_NE(top(), nullptr);
        ASSERT_TRUE(Presenter::shared().answer(title)) << title.toStdString();
        ui_test::settle();
        awaitSave();
    }
    static QString money(double amount) { return QString::fromStdString(BVMoneyStr(amount)); }

    std::unique_ptr<NavigationController> nav;
    QPointer<BVRevenueFormVC> form;
};
