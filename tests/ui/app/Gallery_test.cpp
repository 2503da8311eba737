// The shell in the screen gallery: the four tabs in both styles, and each placeholder in its tab.
#include "ShellFixture.h"
#include "UiTest.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct ShellGallery : ShellTest {
    void SetUp() override
    {
        ShellTest::SetUp();
        launch();
    }
    // The device's state as the engines read it, then the status notification the shell follows.
    void gate(bool pending, bool readOnly)
    {
        UserDefaults::standard().remove(kBVDriveSharedFileIdKey);
        SecretStore::shared().remove(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount);
        if (readOnly) useSharedDriveFile(2);
        if (pending) signInToCloud("pending");
        BVCloud::shared().notifyStatus();
        loop().runPending();
    }
    void save(const QString& name)
    {
        const auto path = ui_test::saveScreen(app->window(), name);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(390, 844))
            << name.toStdString();
    }
};

TEST_F(ShellGallery, ShellAndPlaceholdersInBothStyles)
{
    struct Shot {
        const char* name;
        bool pending;
        bool readOnly;
    };
    const Shot shots[] = {
        {"shell", false, false}, {"shell-read-only", false, true}, {"shell-pending", true, false}};
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        for (const Shot& shot : shots) {
            gate(shot.pending, shot.readOnly);
            save(QString(shot.name) + (style == InterfaceStyle::Dark ? "-dark" : "-light"));
        }
    }
}

} // namespace
