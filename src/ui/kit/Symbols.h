#pragma once
// System symbol names mapped to the icons the app ships. A name without a mapping has no image.

#include "Appearance.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace Symbols {

// True when name maps to a shipped icon.
bool exists(const QString& name);
// The first name of the list that exists, or an empty text.
QString firstExisting(const QStringList& names);
// The icon drawn in color, points wide and high; a null pixmap for a name without a mapping.
QPixmap pixmap(const QString& name, double points, const QColor& color);
// The resource path of the icon, or an empty text.
QString resourcePath(const QString& name);

} // namespace Symbols

// An image view showing a symbol tinted with a colour that follows the interface style.
class SymbolView : public QLabel {
    Q_OBJECT
public:
    SymbolView(const QString& name, double points, const DynamicColor& tint, QWidget* parent = nullptr);
    QString symbolName() const { return name_; }
    bool hasImage() const { return Symbols::exists(name_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double points_;
    DynamicColor tint_;
};
