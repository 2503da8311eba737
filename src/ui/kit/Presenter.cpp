#include "Presenter.h"

#include "ButtonTitle.h"
#include "DefaultApp.h"
#include "DesktopBack.h"
#include "FileChooser.h"
#include "Fonts.h"
#include "RunLoop.h"
#include "TextField.h"
#include "TextLines.h"
#include "ViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAlertTextWidth = 270; // a phone alert's text width, where the window gives no other
const QString kCancelTitle = QStringLiteral("Huỷ");
const QString kCloseTitle = QStringLiteral("Đóng"); // a viewer's way out, where it has no "Huỷ"
const DynamicColor kCardColor{QColor(255, 255, 255), QColor(44, 44, 46)};
const DynamicColor kTextColor{QColor(0, 0, 0), QColor(255, 255, 255)};
const DynamicColor kActionColor{QColor(0, 122, 255), QColor(10, 132, 255)};
const DynamicColor kDestructiveColor{QColor(255, 59, 48), QColor(255, 69, 58)};
const DynamicColor kSeparatorColor{QColor(60, 60, 67, 60), QColor(84, 84, 88, 170)};

// Covers the host window; keeps its size; dims it when asked; reports taps outside its children.
class Overlay : public QWidget {
public:
    Overlay(QWidget* host, bool dim) : QWidget(host), dim_(dim)
    {
        setObjectName("kit.overlay");
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
    std::function<void()> onDimTap;
    // Keeps the content at most maxWidth wide, centred, and at least side from each edge.
    void limitWidth(int side, int maxWidth)
    {
        side_ = side;
        maxWidth_ = maxWidth;
        fitMargins();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitMargins();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!dim_) return;
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onDimTap) onDimTap(); // only the primary button taps
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); } // nothing under the overlay gets it

private:
    void fitMargins()
    {
        auto* box = layout();
        if (!box || maxWidth_ <= 0) return;
        const int side = qMax(side_, (width() - maxWidth_) / 2);
        const QMargins m = box->contentsMargins();
        box->setContentsMargins(side, m.top(), side, m.bottom());
    }
    bool dim_;
    int side_ = 0;
    int maxWidth_ = 0;
};

// A rounded panel in a colour that follows the style; corners: all, or the top two only.
class Panel : public QWidget {
public:
    Panel(const DynamicColor& color, double radius, bool topOnly, QWidget* parent)
        : QWidget(parent), color_(color), radius_(radius), topOnly_(topOnly)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        QRectF r = rect();
        if (topOnly_) r.adjust(0, 0, 0, radius_); // the bottom corners fall outside
        path.addRoundedRect(r, radius_, radius_);
        p.setClipRect(rect());
        p.fillPath(path, color_.resolved());
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); } // a tap on the panel is no dim tap

private:
    DynamicColor color_;
    double radius_;
    bool topOnly_;
};

// A label of an alert's title or message. It wraps at spaces, and inside a word too long for a line
// (a name typed without spaces), so that no text widens the card beyond the window.
class AlertText : public QLabel {
  public:
    using QLabel::QLabel;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Asked many times while the card is laid out: the last answer is kept for its width and text.
        if (width != cachedWidth_ || text() != cachedText_) {
            cachedWidth_ = width;
            cachedText_ = text();
            cachedHeight_ = qMax(1, layOut(width, nullptr));
        }
        return cachedHeight_;
    }
    QSize sizeHint() const override { return {kAlertTextWidth, heightForWidth(kAlertTextWidth)}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        layOut(width(), &p);
    }

  private:
    mutable int cachedWidth_ = -1;
    mutable QString cachedText_;
    mutable int cachedHeight_ = 0;
    // Lays the text out at width; draws it when given a painter; answers its height.
    int layOut(int width, QPainter* painter) const
    {
        qreal y = 0;
        for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font());
            y = layOutLines(layout, alignment(), QTextOption::WrapAtWordBoundaryOrAnywhere, width, y);
            if (painter) layout.draw(painter, QPointF(0, 0));
        }
        return int(std::ceil(y));
    }
};

// The title and message of an alert scroll in here when they are taller than the window leaves
// room for, so that the fields and the buttons below them stay in sight.
class TextArea : public QScrollArea {
  public:
    explicit TextArea(QWidget* content, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName("kit.alert.text");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(content);
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // As tall as the text at this width; the card's layout gives less when the window is short.
    QSize sizeHint() const override
    {
        const int w = width() > 0 ? width() : kAlertTextWidth;
        return {w, widget()->layout() ? widget()->layout()->totalHeightForWidth(w)
                                      : widget()->sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        return {0, qMin(sizeHint().height(), 3 * fontMetrics().height())};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (event->oldSize().width() != event->size().width())
            updateGeometry(); // its height follows the width
    }
};

// An alert's or sheet's button: one line, cut with "…" at its end where the card is too narrow for
// the title, so a long name shows its beginning and the button never widens the card.
class AlertButton : public QPushButton {
  public:
    AlertButton(const QString& title, QWidget* parent)
        : QPushButton(buttonTitle(title), parent), title_(title)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString shownTitle() const
    {
        return fontMetrics().elidedText(title_, Qt::ElideRight, qMax(0, width() - 2 * kPadding));
    }
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(title_) + 2 * kPadding, minimumHeight()};
    }
    QSize minimumSizeHint() const override { return {2 * kPadding, minimumHeight()}; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        p.drawControl(QStyle::CE_PushButton, option);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, shownTitle());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        setToolTip(shownTitle() == title_ ? QString() : title_);
    }

  private:
    static constexpr int kPadding = 8;
    QString title_;
};

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* l = new AlertText(parent);
    // Titles and messages carry names people typed and servers' words: shown as written, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    Appearance::bind(l, QPalette::WindowText, kTextColor);
    return l;
}

} // namespace

QStringList Presentation::actionTitles() const
{
    QStringList titles;
    for (const auto& a : actions_) titles << a.title;
    return titles;
}

ActionRole Presentation::actionRole(const QString& title) const
{
    for (const auto& a : actions_)
        if (a.title == title) return a.role;
    return ActionRole::Default;
}

QStringList Presentation::fieldTexts() const
{
    QStringList texts;
    for (const auto& f : fields_) texts << (f ? f->text() : QString());
    return texts;
}

QStringList Presentation::fieldPlaceholders() const
{
    QStringList texts;
    for (const auto& f : fields_) texts << (f ? f->placeholderText() : QString());
    return texts;
}

void Presentation::setMessage(const QString& message)
{
    message_ = message;
    if (!messageLabel_) return;
    messageLabel_->setText(message);
    messageLabel_->setVisible(!message.isEmpty());
    // The text area's height follows its text.
    for (QWidget* w = messageLabel_->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->updateGeometry();
            break;
        }
}

TextField* Presentation::field(int index) const
{
    return index >= 0 && index < static_cast<int>(fields_.size()) ? fields_[index].data() : nullptr;
}

Presenter& Presenter::shared()
{
    static Presenter instance;
    return instance;
}

QWidget* Presenter::hostFor(QWidget* from) const
{
    if (from) return from->window();
    if (QWidget* w = QApplication::activeWindow()) return w;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->isVisible()) return w;
    return nullptr;
}

QWidget* Presenter::makeOverlay(QWidget* host, bool dim)
{
    // Shown by the caller once its contents are in, so that they show with it.
    return new Overlay(host, dim);
}

void Presenter::push(std::unique_ptr<Presentation> p)
{
    DesktopBack::install(); // Esc answers what is shown
    p->serial_ = ++lastSerial_;
    stack_.push_back(std::move(p));
}

Presentation* Presenter::shown(std::uint64_t serial) const
{
    for (const auto& p : stack_)
        if (p->serial_ == serial) return p.get();
    return nullptr;
}

void Presenter::remove(const Presentation* p)
{
    for (auto it = stack_.begin(); it != stack_.end(); ++it) {
        if (it->get() != p) continue;
        std::unique_ptr<Presentation> gone = std::move(*it);
        stack_.erase(it);
        if (gone->overlay_) {
            gone->overlay_->hide();
            gone->overlay_->deleteLater();
        }
        return;
    }
}

void Presenter::present(QWidget* from, const Alert& alert)
{
    auto p = std::make_unique<Presentation>();
    p->kind_ = alert.style == Alert::Style::ActionSheet ? Presentation::Kind::ActionSheet : Presentation::Kind::Alert;
    p->title_ = alert.title;
    p->message_ = alert.message;
    p->actions_ = alert.actions;
    const std::uint64_t serial = lastSerial_ + 1; // what push gives it
    QWidget* host = hostFor(from);
    if (host) {
        for (const AlertField& f : alert.fields) {
            auto* field = new TextField();
            field->setObjectName("kit.alert.field");
            field->setPlaceholderText(f.placeholder);
            field->setText(f.text);
            field->setKeyboard(f.keyboard);
            if (f.secure) field->setEchoMode(QLineEdit::Password);
            if (f.clearButton) field->setClearButtonWhileEditing(true);
            if (f.plainEntry) field->setPlainTextEntry();
            TextField::Look look;
            look.background = kCardColor;
            look.text = kTextColor;
            look.border = DynamicColor(QColor(200, 200, 204), QColor(80, 80, 86));
            field->setLook(look);
            if (f.onEdit) {
                field->onEditingChanged = [this, serial, onEdit = f.onEdit] {
                    if (Presentation* shownAlert = shown(serial)) onEdit(*shownAlert);
                };
            }
            p->fields_.push_back(field);
        }
        buildAlert(*p, host);
    }
    push(std::move(p));
}

void Presenter::buildAlert(Presentation& p, QWidget* host)
{
    const bool sheet = p.kind_ == Presentation::Kind::ActionSheet;
    QWidget* overlay = makeOverlay(host, true);
    p.overlay_ = overlay;
    auto* outer = new QVBoxLayout(overlay);
    outer->setContentsMargins(sheet ? 8 : 40, 8, sheet ? 8 : 40, 8);
    // A phone's alert width, and action sheets no wider than the content of a widened window.
    static_cast<Overlay*>(overlay)->limitWidth(sheet ? 8 : 40, sheet ? kReadableWidth : 310);
    outer->addStretch(1);

    auto* card = new Panel(kCardColor, 14, false, overlay);
    card->setObjectName(sheet ? "kit.actionSheet" : "kit.alert");
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(16, 16, 16, 8);
    box->setSpacing(6);
    auto* texts = new QWidget();
    // Its texts take no pointer: a wheel over them scrolls the area.
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* textBox = new QVBoxLayout(texts);
    textBox->setContentsMargins(0, 0, 0, 0);
    textBox->setSpacing(6);
    if (!p.title_.isEmpty()) textBox->addWidget(makeLabel(p.title_, Fonts::bold(sheet ? 13 : 17), texts));
    // Always there, so that a message set while the alert shows has its place.
    p.messageLabel_ = makeLabel(p.message_, Fonts::system(13), texts);
    p.messageLabel_->setObjectName("kit.alert.message");
    p.messageLabel_->setTextFormat(Qt::PlainText);
    p.messageLabel_->setVisible(!p.message_.isEmpty());
    textBox->addWidget(p.messageLabel_);
    box->addWidget(new TextArea(texts, card));
    for (const auto& f : p.fields_) {
        f->setParent(card);
        box->addWidget(f);
    }

    const Presentation* key = &p;
    auto makeButton = [this, key](const AlertAction& a, QWidget* parent) {
        auto* b = new AlertButton(a.title, parent);
        b->setObjectName("kit.alert.action");
        b->setFlat(true);
        b->setMinimumHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(a.role == ActionRole::Cancel ? Fonts::bold(17) : Fonts::system(17));
        Appearance::bind(b, QPalette::ButtonText,
                         a.role == ActionRole::Destructive ? kDestructiveColor : kActionColor);
        const QString title = a.title;
        QObject::connect(b, &QPushButton::clicked, b, [this, key, title] {
            if (top() == key) runAction(stack_.back().get(), title);
        });
        return b;
    };

    // Two alert buttons stand side by side; more, and every action sheet button, stand in a column.
    const bool sideBySide = !sheet && p.actions_.size() == 2;
    QBoxLayout* buttons = sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout())
                                     : static_cast<QBoxLayout*>(new QVBoxLayout());
    buttons->setSpacing(0);
    const AlertAction* cancel = nullptr;
    bool first = true;
    // Side by side, the cancel-style button stands on the left, whatever order the actions came in.
    std::vector<const AlertAction*> order;
    for (const auto& a : p.actions_)
        order.push_back(&a);
    if (sideBySide)
        std::stable_partition(order.begin(), order.end(),
                              [](const AlertAction* a) { return a->role == ActionRole::Cancel; });
    for (const AlertAction* action : order) {
        const AlertAction& a = *action;
        if (sheet && a.role == ActionRole::Cancel) {
            cancel = &a; // an action sheet shows its cancel apart, at the bottom
            continue;
        }
        // Buttons in a column are told apart by hairlines, as on a phone.
        if (!sideBySide && !first) {
            auto* line = new QWidget(card);
            line->setObjectName("kit.alert.separator");
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            Appearance::bind(line, QPalette::Window, kSeparatorColor);
            buttons->addWidget(line);
        }
        first = false;
        buttons->addWidget(makeButton(a, card));
    }
    box->addLayout(buttons);
    outer->addWidget(card);
    if (cancel) {
        auto* cancelCard = new Panel(kCardColor, 14, false, overlay);
        auto* cbox = new QVBoxLayout(cancelCard);
        cbox->setContentsMargins(8, 4, 8, 4);
        cbox->addWidget(makeButton(*cancel, cancelCard));
        outer->addWidget(cancelCard);
    }
    if (!sheet) outer->addStretch(1);
    // A tap outside an action sheet is its cancel; outside an alert, nothing.
    if (sheet) {
        static_cast<Overlay*>(overlay)->onDimTap = [this, key, cancel] {
            if (top() != key) return;
            if (cancel) runAction(stack_.back().get(), cancel->title);
        };
    }
    overlay->show();
    overlay->raise();
    if (!p.fields_.empty() && p.fields_.front()) p.fields_.front()->setFocus();
}

bool Presenter::answer(const QString& actionTitle)
{
    if (stack_.empty()) return false;
    Presentation* p = stack_.back().get();
    if (p->kind_ != Presentation::Kind::Alert && p->kind_ != Presentation::Kind::ActionSheet &&
        p->kind_ != Presentation::Kind::Share)
        return false;
    if (tapper_ && p->overlay_) {
        for (QPushButton* b : p->overlay_->findChildren<QPushButton*>("kit.alert.action"))
            if (b->text() == buttonTitle(actionTitle)) return tapper_(b, b->rect().center());
        return false;
    }
    return runAction(p, actionTitle);
}

bool Presenter::runAction(Presentation* p, const QString& actionTitle)
{
    for (const AlertAction& a : p->actions_) {
        if (a.title != actionTitle) continue;
        const auto handler = a.handler;
        const QStringList texts = p->fieldTexts();
        // The alert goes first, so its handler may present the next one.
        remove(p);
        if (handler) handler(texts);
        return true;
    }
    return false;
}

bool Presenter::isPresentingOver(QWidget* w) const
{
    QWidget* window = w ? w->window() : nullptr;
    for (const auto& p : stack_)
        if (p->overlay_ && p->overlay_->window() == window) return true;
    return false;
}

bool Presenter::cancelTop(QWidget* w)
{
    QWidget* window = w ? w->window() : nullptr;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        Presentation* p = it->get();
        if (!p->overlay_ || p->overlay_->window() != window) continue;
        if (p != stack_.back().get()) return false; // only the topmost one takes keys
        switch (p->kind_) {
        case Presentation::Kind::Alert:
        case Presentation::Kind::ActionSheet:
        case Presentation::Kind::Share:
            for (const AlertAction& a : p->actions_)
                if (a.role == ActionRole::Cancel) return runAction(p, a.title);
            return false;
        case Presentation::Kind::BottomSheet:
        case Presentation::Kind::Screen:
            // A sheet's own "Huỷ" (or a viewer's "Đóng") when it shows one; else a bottom sheet's
            // cancel is its dim tap.
            if (p->screen_)
                for (const QString& title : {kCancelTitle, kCloseTitle})
                    for (QAbstractButton* b : p->screen_->findChildren<QAbstractButton*>())
                        if (b->text() == title && b->isVisible() && b->isEnabled()) {
                            b->click();
                            return true;
                        }
            return p->kind_ == Presentation::Kind::BottomSheet && cancelSheet(p);
        case Presentation::Kind::FileChooser: return chooseFile(QString());
        }
    }
    return false;
}

bool Presenter::setFieldText(int index, const QString& text)
{
    if (stack_.empty()) return false;
    TextField* f = stack_.back()->field(index);
    if (!f) return false;
    f->setText(text);
    if (f->onEditingChanged) f->onEditingChanged();
    return true;
}

void Presenter::presentBottomSheet(QWidget* from, ViewController* sheet, const BottomSheetOptions& options)
{
    auto p = std::make_unique<Presentation>();
    p->kind_ = Presentation::Kind::BottomSheet;
    p->screen_ = sheet;
    p->title_ = sheet->title();
    p->sheet_ = options;
    QWidget* host = hostFor(from);
    if (host) {
        auto* overlay = static_cast<Overlay*>(makeOverlay(host, true));
        p->overlay_ = overlay;
        auto* outer = new QVBoxLayout(overlay);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        overlay->limitWidth(0, kReadableWidth);
        auto* panel = new Panel(options.background, 16, true, overlay);
        panel->setObjectName("kit.bottomSheet");
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(0, 0, 0, 0);
        sheet->setParent(panel);
        sheet->loadViewIfNeeded();
        inner->addWidget(sheet);
        switch (options.detent) {
        case BottomSheetOptions::Detent::Fit: outer->addStretch(1); break;
        case BottomSheetOptions::Detent::Medium: panel->setFixedHeight(host->height() / 2); outer->addStretch(1); break;
        case BottomSheetOptions::Detent::Large: outer->addSpacing(40); break;
        }
        outer->addWidget(panel, options.detent == BottomSheetOptions::Detent::Large ? 1 : 0);
        sheet->show();
        sheet->notifyWillAppear();
        sheet->notifyDidAppear();
        const Presentation* key = p.get();
        overlay->onDimTap = [this, key] {
            if (top() == key) cancelSheet(stack_.back().get());
        };
        overlay->show();
        overlay->raise();
    }
    push(std::move(p));
}

bool Presenter::tapDim()
{
    if (stack_.empty() || stack_.back()->kind_ != Presentation::Kind::BottomSheet) return false;
    Presentation* p = stack_.back().get();
    if (tapper_ && p->overlay_) {
        // Just under the top edge: above every sheet's panel, whatever its detent.
        return tapper_(p->overlay_, QPoint(p->overlay_->width() / 2, 4));
    }
    return cancelSheet(p);
}

bool Presenter::cancelSheet(Presentation* p)
{
    if (!p->sheet_.dimTapCancels) return true;
    const auto onCancel = p->sheet_.onCancel;
    const std::uint64_t serial = p->serial_;
    if (onCancel) onCancel(); // before the sheet goes, as its presenter expects
    // The handler may have dismissed the sheet itself (p is then gone) or presented over it.
    const auto still = std::find_if(stack_.begin(), stack_.end(),
                                    [serial](const auto& shown) { return shown->serial_ == serial; });
    if (still == stack_.end()) return true;
    Presentation* sheet = still->get();
    if (sheet->screen_) dismiss(sheet->screen_);
    else remove(sheet);
    return true;
}

void Presenter::presentOverScreen(QWidget* from, ViewController* screen)
{
    auto p = std::make_unique<Presentation>();
    p->kind_ = Presentation::Kind::Screen;
    p->screen_ = screen;
    p->title_ = screen->title();
    QWidget* host = hostFor(from);
    if (host) {
        QWidget* overlay = makeOverlay(host, false);
        p->overlay_ = overlay;
        auto* layout = new QVBoxLayout(overlay);
        layout->setContentsMargins(0, 0, 0, 0);
        screen->setParent(overlay);
        screen->loadViewIfNeeded();
        layout->addWidget(screen);
        screen->show();
        overlay->show();
        overlay->raise();
        screen->notifyWillAppear();
        screen->notifyDidAppear();
    }
    push(std::move(p));
}

void Presenter::dismiss(ViewController* screen)
{
    for (const auto& p : stack_) {
        if (p->screen_ != screen) continue;
        screen->hide();
        screen->setParent(nullptr);
        screen->deleteLater();
        remove(p.get());
        return;
    }
}

void Presenter::share(QWidget* from, const std::vector<std::filesystem::path>& files,
                      std::function<void(const QString& reason)> openFailed)
{
    Alert sheet = Alert::actionSheet(QString(), QString());
    sheet.addAction("Lưu thành…", ActionRole::Default, [this, from = QPointer<QWidget>(from), files] {
        if (files.empty()) return;
        const auto source = files.front();
        chooseSaveFile(from, QString::fromStdString(source.filename().string()), [this, from, source](const QString& path) {
            if (path.isEmpty()) return;
            std::error_code ec;
            std::filesystem::copy_file(source, path.toStdString(), std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec) {
                Alert failed("Không lưu được tệp", QString::fromStdString(ec.message()));
                failed.addAction("OK");
                present(from, failed);
            }
        });
    });
    sheet.addAction(
        "Mở bằng ứng dụng mặc định", ActionRole::Default,
        [this, from = QPointer<QWidget>(from), files, openFailed] {
            for (const auto& f : files)
                openFile(QString::fromStdString(f.string()), [this, from, openFailed](const QString& reason) {
                    if (openFailed)
                        openFailed(reason);
                    else
                        present(from, Alert("Không mở được tệp", reason).addAction("OK"));
                });
        });
    sheet.addAction("Huỷ", ActionRole::Cancel);
    present(from, sheet);
    stack_.back()->kind_ = Presentation::Kind::Share;
    stack_.back()->files_ = files;
}

void Presenter::buildFileChooser(Presentation& p, QWidget* host, bool save, const QString& suggested)
{
    QWidget* overlay = makeOverlay(host, true);
    p.overlay_ = overlay;
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 40, 0, 0);
    QFileDialog* dialog =
        FileChooser::make(overlay, save ? FileChooser::Mode::Save : FileChooser::Mode::OpenImage, suggested);
    layout->addWidget(dialog);
    const Presentation* key = &p;
    QObject::connect(dialog, &QFileDialog::fileSelected, overlay, [this, key](const QString& path) {
        if (top() == key) chooseFile(path);
    });
    QObject::connect(dialog, &QFileDialog::rejected, overlay, [this, key] {
        if (top() == key) chooseFile(QString());
    });
    dialog->show();
    overlay->show();
    overlay->raise();
}

void Presenter::chooseImageFile(QWidget* from, std::function<void(const QString&)> done)
{
    auto p = std::make_unique<Presentation>();
    p->kind_ = Presentation::Kind::FileChooser;
    p->title_ = "Chọn ảnh";
    p->chosen_ = std::move(done);
    if (QWidget* host = hostFor(from)) buildFileChooser(*p, host, false, QString());
    push(std::move(p));
}

void Presenter::chooseSaveFile(QWidget* from, const QString& suggested, std::function<void(const QString&)> done)
{
    auto p = std::make_unique<Presentation>();
    p->kind_ = Presentation::Kind::FileChooser;
    p->title_ = "Lưu thành…";
    p->files_ = {std::filesystem::path(suggested.toStdString())};
    p->chosen_ = std::move(done);
    if (QWidget* host = hostFor(from)) buildFileChooser(*p, host, true, suggested);
    push(std::move(p));
}

bool Presenter::chooseFile(const QString& path)
{
    if (stack_.empty() || stack_.back()->kind_ != Presentation::Kind::FileChooser) return false;
    Presentation* p = stack_.back().get();
    const auto done = p->chosen_;
    remove(p);
    if (done) done(path);
    return true;
}

namespace {
// A toast fades in, holds and fades out; ticks of the main run loop step its opacity.
constexpr double kToastFadeIn = 0.25;
constexpr double kToastHold = 2.2;
constexpr double kToastFadeOut = 0.4;
constexpr double kToastTick = 1.0 / 30;

// The opacity t seconds into a toast that started at opacity start.
double toastOpacityAt(double t, double start)
{
    if (t < kToastFadeIn) return start + (1 - start) * (t / kToastFadeIn);
    t -= kToastFadeIn;
    if (t < kToastHold) return 1;
    t -= kToastHold;
    return t < kToastFadeOut ? 1 - t / kToastFadeOut : 0;
}
} // namespace

void Presenter::showToast(QWidget* from, const QString& text)
{
    QWidget* host = hostFor(from);
    if (!host) return;
    auto* label = toast_ && toast_->parentWidget() == host ? static_cast<QLabel*>(toast_.data()) : nullptr;
    if (!label) {
        if (toast_) toast_->deleteLater();
        label = new QLabel(host);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName("kit.toast");
        label->setFont(Fonts::bold(13.5));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet("QLabel { color: white; background: rgba(14, 58, 93, 235); border-radius: 16px; "
                             "padding: 0 16px; }");
        label->setFixedHeight(32);
        auto* opacity = new QGraphicsOpacityEffect(label);
        opacity->setOpacity(0);
        label->setGraphicsEffect(opacity);
        toast_ = label;
    }
    label->setText(text);
    label->adjustSize();
    const int w = qMin(label->sizeHint().width(), host->width() - 80);
    label->setGeometry((host->width() - w) / 2, 10, w, 32);
    label->show();
    label->raise();

    // Each call runs its own fade from where the toast stands now; the run of an earlier call
    // stops at its next tick.
    auto* opacity = static_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    const std::uint64_t serial = ++toastSerial_;
    const double start = RunLoop::main().now();
    const double startOpacity = opacity->opacity();
    QPointer<QLabel> guard(label);
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, guard, opacity, serial, start, startOpacity, weakTick = std::weak_ptr(tick)] {
        if (!guard || serial != toastSerial_) return;
        const double elapsed = RunLoop::main().now() - start;
        opacity->setOpacity(toastOpacityAt(elapsed, startOpacity));
        if (elapsed >= kToastFadeIn + kToastHold + kToastFadeOut) {
            guard->deleteLater();
            return;
        }
        if (auto next = weakTick.lock()) RunLoop::main().after(kToastTick, [next] { (*next)(); });
    };
    RunLoop::main().after(kToastTick, [tick] { (*tick)(); });
}

QString Presenter::currentToast() const
{
    return toast_ ? static_cast<QLabel*>(toast_.data())->text() : QString();
}

bool Presenter::openUrl(const QUrl& url)
{
    if (opener_) return opener_(url);
    return QDesktopServices::openUrl(url);
}

void Presenter::openFile(const QString& path, std::function<void(const QString& reason)> failed)
{
    if (!opener_) return DefaultApp::open(path, std::move(failed));
    if (!opener_(QUrl::fromLocalFile(path)) && failed) failed(DefaultApp::noApplicationReason(path));
}

void Presenter::reset()
{
    while (!stack_.empty()) {
        Presentation* p = stack_.back().get();
        if (p->screen_) {
            p->screen_->setParent(nullptr);
            p->screen_->deleteLater();
        }
        remove(p);
    }
    if (toast_) toast_->deleteLater();
}
