#pragma once
// The invoice form on a clean installation, shown at phone size, with the gestures its tests share:
// reading labels by name, tapping switches, segments and buttons, adding rows and filling a
// loading-house row.

#include "BVFormVC.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "BVSimpleRowView.h"
#include "BVStore.h"
#include "BVText.h"
#include "Presenter.h"
#include "RowTestHelpers.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TestEnvironment.h"
#include "TextField.h"
#include "UiTest.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class FormTest : public KavoliTest {
protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        // As the app does at launch, before any screen reads a setting.
        BVStore::registerSettingsDefaults();
    }
    void TearDown() override
    {
        form_.reset();
        ui_test::settle();
        KavoliTest::TearDown();
    }

    BVFormVC& open()
    {
        form_ = std::make_unique<BVFormVC>();
        form_->loadViewIfNeeded();
        row_test::layOut(form_.get(), 844);
        return *form_;
    }
    BVFormVC& form() { return *form_; }
    void close()
    {
        form_.reset();
        ui_test::settle();
    }

    template <class T = QWidget>
    T* w(const QString& name)
    {
        T* found = ui_test::named<T>(form_.get(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString text(const QString& labelName) { return w<QLabel>(labelName)->text(); }
    bool hidden(const QString& name) { return w<QWidget>(name)->isHidden(); }
    QColor colour(const QString& labelName) { return w<QLabel>(labelName)->palette().color(QPalette::WindowText); }

    void tapSwitch(const QString& name) { ui_test::tap(w<Switch>(name)); }
    void tapSegment(const QString& name, int index) { row_test::tapSegment(w<SegmentedControl>(name), index); }
    void tapAdd(const std::string& key) { ui_test::tap(w<QPushButton>("form.add." + QString::fromStdString(key))); }
    void typeInto(const QString& fieldName, const QString& text) { ui_test::type(w<TextField>(fieldName), text); }

    BVMuncuaRowView* house(std::size_t i = 0)
    {
        const auto& rows = form_->rowsOfSection("muncua");
        EXPECT_LT(i, rows.size());
        return i < rows.size() ? qobject_cast<BVMuncuaRowView*>(rows[i]) : nullptr;
    }
    BVSimpleRowView* simple(const std::string& key, std::size_t i = 0)
    {
        const auto& rows = form_->rowsOfSection(key);
        EXPECT_LT(i, rows.size());
        return i < rows.size() ? qobject_cast<BVSimpleRowView*>(rows[i]) : nullptr;
    }
    // Types a Jumbo load into a loading-house row: the weighing code, then the price per tonne.
    void fillHouse(BVMuncuaRowView* row, const QString& name, const QString& code, const QString& price)
    {
        if (!name.isEmpty()) ui_test::type(row->nameField(), name);
        ui_test::type(row->weightField(), code);
        ui_test::type(row->priceInput()->field(), price);
    }

    static QString money(double amount) { return QString::fromStdString(BVMoneyStr(amount)); }
    static Json computed(const Json& draft)
    {
        Json invoice = draft;
        BVStore::recomputeInvoice(invoice);
        return invoice;
    }
    static const Presentation* top() { return Presenter::shared().top(); }
    // Runs the main loop until something is presented: a question, a check's alert, or the save's
    // answer, which comes once the disk holds the invoice. Bounded in real time.
    void awaitPresented()
    {
        EXPECT_TRUE(loop().runUntil([] { return top() != nullptr; }, 10)) << "nothing was presented";
    }
    // Waits for the saved alert, then taps through it with "Xong".
    void closeSavedAlert()
    {
        awaitPresented();
        ASSERT_NE(top(), nullptr);
        ASSERT_EQ(top()->title(), "Đã lưu hoá đơn");
        Presenter::shared().answer("Xong");
    }

private:
    std::unique_ptr<BVFormVC> form_;
};
