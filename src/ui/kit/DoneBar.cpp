#include "DoneBar.h"

#include "Focus.h"
#include "Fonts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

DoneBar::DoneBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("kit.doneBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(1);
    done_ = new QPushButton("Xong", this);
    done_->setObjectName("kit.doneBar.done");
    done_->setFlat(true);
    done_->setFont(Fonts::bold(17));
    done_->setFocusPolicy(Qt::NoFocus); // tapping it must not take the focus it is about to end
    Appearance::bind(done_, QPalette::ButtonText, DynamicColor(QColor(0, 122, 255), QColor(10, 132, 255)));
    row->addWidget(done_);
    connect(done_, &QPushButton::clicked, this, [] {
        if (QWidget* editing = QApplication::focusWidget()) Focus::endEditingIn(editing);
    });
    resize(sizeHint());
}

void DoneBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const DynamicColor bar(QColor(247, 247, 247), QColor(38, 38, 40));
    p.fillRect(rect(), bar.resolved());
    p.setPen(QColor(0, 0, 0, 40));
    p.drawLine(0, 0, width(), 0);
}
