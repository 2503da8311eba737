#include "Appearance.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

QColor DynamicColor::resolved() const
{
    return resolve(Appearance::shared().currentStyle());
}

Appearance& Appearance::shared()
{
    static Appearance* instance = new Appearance(); // lives as long as the process, like the app
    return *instance;
}

Appearance::Appearance()
{
    // The desktop's own palette, read before the app styles anything, tells whether it runs dark.
    const QPalette system = QGuiApplication::palette();
    desktop_ = system.color(QPalette::Window).lightness() < 128 ? InterfaceStyle::Dark : InterfaceStyle::Light;
}

InterfaceStyle Appearance::currentStyle() const
{
    return override_ == InterfaceStyle::Unspecified ? desktop_ : override_;
}

void Appearance::setStyleOverride(InterfaceStyle style)
{
    const InterfaceStyle before = currentStyle();
    override_ = style;
    if (currentStyle() == before) return;
    emit styleChanged();
    for (QWidget* w : QApplication::allWidgets()) w->update();
}

namespace {

// Lives as a child of the widget it colours, so it goes with it.
class PaletteBinding : public QObject {
public:
    explicit PaletteBinding(QWidget* widget) : QObject(widget), widget_(widget)
    {
        setObjectName("kit.paletteBinding");
        connect(&Appearance::shared(), &Appearance::styleChanged, this, &PaletteBinding::apply);
    }
    void set(QPalette::ColorRole role, const DynamicColor& color)
    {
        colors_[role] = color;
        apply();
    }
    void apply()
    {
        QPalette p = widget_->palette();
        for (auto it = colors_.cbegin(); it != colors_.cend(); ++it) {
            const QColor c = it.value().resolved();
            p.setColor(QPalette::Active, it.key(), c);
            p.setColor(QPalette::Inactive, it.key(), c);
            p.setColor(QPalette::Disabled, it.key(), c);
        }
        widget_->setPalette(p);
    }

private:
    QWidget* widget_;
    QHash<QPalette::ColorRole, DynamicColor> colors_;
};

} // namespace

void Appearance::bind(QWidget* widget, QPalette::ColorRole role, const DynamicColor& color)
{
    auto* binding = widget->findChild<PaletteBinding*>("kit.paletteBinding", Qt::FindDirectChildrenOnly);
    if (!binding) binding = new PaletteBinding(widget);
    binding->set(role, color);
}

void Appearance::follow(QObject* owner, std::function<void()> fn)
{
    fn();
    connect(&shared(), &Appearance::styleChanged, owner, [fn = std::move(fn)] { fn(); });
}
