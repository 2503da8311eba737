#pragma once
// What the settings screens share: plain buttons (a title in one colour, no frame, left-aligned
// or centred) and the message of a store write that failed.

#include "Appearance.h"

#include <QFont>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

QPushButton* BVSettingsPlainButton(const QString& title, const QFont& font, const DynamicColor& color, bool left);

// "Chưa lưu được thay đổi" with the store's reason; then (when given) runs after its "OK".
void BVShowWriteFailure(QWidget* from, std::function<void()> then = {});
