#include "Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

static void initSymbolResources()
{
    Q_INIT_RESOURCE(symbols);
}

namespace {

// System symbol -> bootstrap icon file (without ".svg"). The build embeds exactly these files, reading
// this table, so one line here is all it takes to add a symbol.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> map = {
        // SYMBOL TABLE BEGIN
        {"calculator", "calculator"},
        {"doc.text.fill", "file-earmark-text-fill"},
        {"wallet.pass", "wallet"},
        {"creditcard.fill", "credit-card-fill"},
        {"clock.arrow.circlepath", "clock-history"},
        {"banknote", "cash"},
        {"gearshape", "gear"},
        {"eye.fill", "eye-fill"},
        {"hourglass", "hourglass-split"},
        {"shippingbox.fill", "box-seam-fill"},
        {"hand.raised.fill", "hand-index-thumb-fill"},
        {"crane.fill", "cone-striped"},
        {"truck.box.fill", "truck"},
        {"wrench.and.screwdriver.fill", "tools"},
        {"fork.knife", "cup-hot-fill"},
        {"fuelpump.fill", "fuel-pump-fill"},
        {"road.lanes", "signpost-split-fill"},
        {"ellipsis.circle.fill", "three-dots"},
        {"scalemass.fill", "speedometer2"},
        {"person.fill", "person-fill"},
        {"list.bullet", "list-ul"},
        {"xmark.circle.fill", "x-circle-fill"},
        {"plus.circle.fill", "plus-circle-fill"},
        {"plus", "plus-lg"},
        {"clock", "clock"},
        {"calendar", "calendar3"},
        {"checkmark", "check-lg"},
        {"checkmark.square.fill", "check-square-fill"},
        {"square", "square"},
        {"icloud.fill", "cloud-fill"},
        {"square.and.arrow.up", "box-arrow-up"},
        {"trash", "trash"},
        {"pencil", "pencil"},
        {"chevron.left", "chevron-left"},
        {"chevron.right", "chevron-right"},
        {"magnifyingglass", "search"},
        {"photo", "image"},
        {"camera", "camera"},
        {"arrow.clockwise", "arrow-clockwise"},
        // SYMBOL TABLE END
    };
    return map;
}

} // namespace

namespace Symbols {

QString resourcePath(const QString& name)
{
    static const bool loaded = (initSymbolResources(), true);
    (void)loaded;
    const auto it = table().find(name);
    if (it == table().end()) return {};
    const QString path = ":/symbols/" + it.value() + ".svg";
    return QFile::exists(path) ? path : QString();
}

bool exists(const QString& name)
{
    return !resourcePath(name).isEmpty();
}

QString firstExisting(const QStringList& names)
{
    for (const QString& n : names)
        if (exists(n)) return n;
    return {};
}

QPixmap pixmap(const QString& name, double points, const QColor& color)
{
    const int side = qMax(1, qRound(points));
    // Tab bars, table chevrons and symbol views ask for the same few images on every repaint; an
    // image is parsed and drawn once. The pixmap cache is bounded and goes with the application.
    const QString key = QStringLiteral("kit.symbol/%1/%2/%3")
                            .arg(name)
                            .arg(side)
                            .arg(static_cast<quint64>(color.rgba64()), 16, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    const QString path = resourcePath(name);
    if (path.isEmpty()) return {};
    QSvgRenderer svg(path);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    svg.render(&p, QRectF(0, 0, side, side));
    // The icons draw in black; paint the colour through their shape.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace Symbols

SymbolView::SymbolView(const QString& name, double points, const DynamicColor& tint, QWidget* parent)
    : QLabel(parent), name_(name), points_(points), tint_(tint)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(qRound(points), qRound(points));
}

void SymbolView::paintEvent(QPaintEvent*)
{
    const QPixmap pm = Symbols::pixmap(name_, points_, tint_.resolved());
    if (pm.isNull()) return;
    QPainter p(this);
    p.drawPixmap((width() - pm.width()) / 2, (height() - pm.height()) / 2, pm);
}
