// GoogleTest main for screen tests: one QApplication on the offscreen platform for the whole binary.
#include "Appearance.h"
#include "Presenter.h"
#include "UiTest.h"

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Each test starts with nothing presented and the light style.
class ResetUi : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        Presenter::shared().reset();
        Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setFont(QFont("Noto Sans"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetUi);
    // Answers to alerts and sheets are taps on their buttons, as a person gives them.
    Presenter::shared().setTapperForTesting([](QWidget* w, QPoint point) { return ui_test::tap(w, point); });
    return RUN_ALL_TESTS();
}
