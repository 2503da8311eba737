#include "BVSettingsViews.h"

#include "BVStore.h"
#include "ButtonTitle.h"
#include "Presenter.h"
#include "QtText.h"

#include <QPushButton>

QPushButton* BVSettingsPlainButton(const QString& title, const QFont& font, const DynamicColor& color, bool left)
{
    auto* button = new QPushButton(buttonTitle(title));
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    Appearance::follow(button, [button, color, left] {
        button->setStyleSheet(QString("QPushButton { border: none; background: transparent; color: %1; "
                                      "padding: 4px 0; text-align: %2; }")
                                  .arg(color.resolved().name(), left ? "left" : "center"));
    });
    return button;
}

void BVShowWriteFailure(QWidget* from, std::function<void()> then)
{
    Alert alert("Chưa lưu được thay đổi", "Không ghi được dữ liệu vào máy: " + qs(BVStore::lastWriteError()));
    alert.addAction("OK", ActionRole::Default, std::move(then));
    Presenter::shared().present(from, alert);
}
