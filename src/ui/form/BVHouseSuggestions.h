#pragma once
// The saved houses that match a typed name, as a drop-down of buttons under the name field: the
// loading-house row's and the receipt form's. A tap hands the house to the owner; the box goes
// a moment after the field's editing ends, so that a tap on a button still lands.

#include "Json.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QVBoxLayout;
class QWidget;

class BVHouseSuggestions {
  public:
    using Title = std::function<QString(const Json& house)>;
    using Tapped = std::function<void(const Json& house)>;

    // Lays out box, made by the owner with its own look, as a hidden column of buttons named
    // buttonName, each titled by title.
    BVHouseSuggestions(QWidget* box, QString buttonName, Title title, Tapped tapped);

    // A button for each house, in order; the box hides when there is none.
    void show(const Json& houses);
    void hide();
    void hideSoon();
    // The buttons shown now, in order.
    std::vector<QAbstractButton*> buttons() const;

  private:
    void tapped(QAbstractButton* button);

    QPointer<QWidget> box_;
    QVBoxLayout* column_ = nullptr;
    QString buttonName_;
    Title title_;
    Tapped tapped_;
    std::vector<std::pair<QPointer<QAbstractButton>, Json>> shown_;
};
