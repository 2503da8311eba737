#include "TableBackgroundView.h"

#include "TableView.h"

#include <QEvent>

namespace {

constexpr char kName[] = "kit.tableBackground";

// Keeps the background view as large as the table's visible area.
class FollowViewport : public QObject {
  public:
    FollowViewport(QWidget* view, QWidget* viewport) : QObject(view), view_(view), viewport_(viewport)
    {
        viewport->installEventFilter(this);
    }
    ~FollowViewport() override
    {
        if (viewport_) viewport_->removeEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport_ && event->type() == QEvent::Resize) view_->setGeometry(viewport_->rect());
        return false;
    }

  private:
    QWidget* view_;
    QPointer<QWidget> viewport_;
};

} // namespace

QWidget* tableBackgroundView(TableView* table)
{
    return table->viewport()->findChild<QWidget*>(kName, Qt::FindDirectChildrenOnly);
}

void setTableBackgroundView(TableView* table, QWidget* view)
{
    QWidget* old = tableBackgroundView(table);
    if (old == view) return;
    if (old) {
        old->hide();
        old->deleteLater();
        old->setObjectName(QString());
    }
    if (!view) return;
    QWidget* viewport = table->viewport();
    view->setParent(viewport);
    view->setObjectName(kName);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setGeometry(viewport->rect());
    new FollowViewport(view, viewport);
    // Over the list's body, which paints the table's background; it takes no taps, so the rows and
    // the header stay reachable through it.
    view->raise();
    view->show();
}
