#pragma once
// Interface style (light or dark) and colours that follow it. A DynamicColor is resolved whenever it is
// drawn, so switching the style repaints every widget without rebuilding any.

#include <QColor>
#include <QObject>
#include <QPalette>

#include <functional>

class QWidget;

enum class InterfaceStyle { Unspecified, Light, Dark };

class DynamicColor {
public:
    DynamicColor() = default;
    DynamicColor(const QColor& both) : light_(both), dark_(both) {}
    DynamicColor(const QColor& light, const QColor& dark) : light_(light), dark_(dark) {}

    // The dark colour for the dark style, the light one for the light and the unspecified style.
    QColor resolve(InterfaceStyle style) const { return style == InterfaceStyle::Dark ? dark_ : light_; }
    // Resolved against the current style of the app.
    QColor resolved() const;
    bool isValid() const { return light_.isValid(); }

private:
    QColor light_;
    QColor dark_;
};

// The app-wide interface style. One window per app, so one style for all of it.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& shared();

    // Light, dark, or Unspecified to follow the desktop.
    InterfaceStyle styleOverride() const { return override_; }
    void setStyleOverride(InterfaceStyle style);
    // The style colours resolve against now: the override, else the desktop's.
    InterfaceStyle currentStyle() const;

    // Keeps a palette role of widget at color, resolved again at every style change.
    static void bind(QWidget* widget, QPalette::ColorRole role, const DynamicColor& color);
    // Runs fn now and after every style change while owner lives (style sheets, rich texts).
    static void follow(QObject* owner, std::function<void()> fn);

signals:
    void styleChanged();

private:
    Appearance();
    InterfaceStyle override_ = InterfaceStyle::Unspecified;
    InterfaceStyle desktop_ = InterfaceStyle::Light;
};
