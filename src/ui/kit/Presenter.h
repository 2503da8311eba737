#pragma once
// The one presenter of everything modal: alerts, action sheets, bottom sheets, full-window screens, the
// share sheet, file choosers and toasts. Everything shows as an overlay inside the window and nothing
// blocks; tests read what is shown (top()) and answer it (answer, tapDim, chooseFile).

#include "Alert.h"
#include "Appearance.h"

#include <QImage>
#include <QPoint>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "TextField.h"
#include "ViewController.h"

#include <QWidget>

struct BottomSheetOptions {
    enum class Detent { Fit, Medium, Large };
    Detent detent = Detent::Fit;
    bool dimTapCancels = true;        // a tap on the dimmed screen counts as cancel
    std::function<void()> onCancel;   // runs before the sheet goes
    DynamicColor background{QColor(255, 255, 255), QColor(28, 31, 38)};
};

class Presentation {
public:
    enum class Kind { Alert, ActionSheet, BottomSheet, Screen, Share, FileChooser };

    Kind kind() const { return kind_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    // Changes the message of an alert while it is shown.
    void setMessage(const QString& message);
    QStringList actionTitles() const;
    ActionRole actionRole(const QString& title) const;
    // Text fields of an alert: their current texts and placeholders.
    QStringList fieldTexts() const;
    QStringList fieldPlaceholders() const;
    TextField* field(int index) const;
    // The screen of a bottom sheet or a full-window presentation.
    ViewController* screen() const { return screen_; }
    // The files offered by a share sheet; the suggested name of a file chooser.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    QWidget* overlay() const { return overlay_; }

private:
    friend class Presenter;
    Kind kind_ = Kind::Alert;
    QString title_;
    QString message_;
    std::vector<AlertAction> actions_;
    std::vector<QPointer<TextField>> fields_;
    QPointer<ViewController> screen_;
    BottomSheetOptions sheet_;
    std::vector<std::filesystem::path> files_;
    std::function<void(const QString& path)> chosen_; // file chooser: empty path = cancelled
    QPointer<QWidget> overlay_;
    QPointer<QLabel> messageLabel_;
    std::uint64_t serial_ = 0; // tells it from a later presentation that reuses its address
};

class Presenter {
public:
    static Presenter& shared();

    // Modal things, each over the window of `from`.
    void present(QWidget* from, const Alert& alert);
    void presentBottomSheet(QWidget* from, ViewController* sheet, const BottomSheetOptions& options = {});
    // A screen over the whole window that draws its own background (dimmed sheets, viewers).
    void presentOverScreen(QWidget* from, ViewController* screen);
    // Removes a presented screen and deletes it.
    void dismiss(ViewController* screen);

    // The share sheet for files: "save as" through a file chooser, or open with the desktop's app.
    // When no application opens a file, openFailed gets the reason (without it, an alert says so).
    void share(QWidget* from, const std::vector<std::filesystem::path>& files,
               std::function<void(const QString& reason)> openFailed = {});
    // A file chooser: an image to open. done gets the path, or an empty text when cancelled.
    void chooseImageFile(QWidget* from, std::function<void(const QString& path)> done);
    // A file chooser: where to save a file named suggested.
    void chooseSaveFile(QWidget* from, const QString& suggested, std::function<void(const QString& path)> done);

    // A short text over the top of the window that goes by itself: it fades in over 0.25 s,
    // stays 2.2 s and fades out over 0.4 s, on the main run loop's clock. A new call shows its
    // text at once and runs its own fade from there.
    void showToast(QWidget* from, const QString& text);
    QString currentToast() const;

    // Opens an address or a file outside the app (the desktop's default application).
    bool openUrl(const QUrl& url);
    // Opens a file with the desktop's default application for it; failed gets the reason when none
    // opened it (the test opener answers at once).
    void openFile(const QString& path, std::function<void(const QString& reason)> failed);
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { opener_ = std::move(opener); }

    // --- reading and answering, for tests (and the overlay's own buttons) ---
    int count() const { return static_cast<int>(stack_.size()); }
    const Presentation* top() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // Taps the action of that title on the top alert, action sheet or share sheet.
    bool answer(const QString& actionTitle);
    // Types into a text field of the top alert.
    bool setFieldText(int index, const QString& text);
    // Taps the dimmed area around the top bottom sheet.
    bool tapDim();
    // Answers the top file chooser with a path (empty: cancel).
    bool chooseFile(const QString& path);
    // Drops every presentation without running handlers (between tests).
    void reset();
    // Tests answer through a real tap on the shown button (or the dimmed area): the tapper presses it
    // at a point of the widget through the window and reports whether the press reached it.
    using Tapper = std::function<bool(QWidget* widget, QPoint point)>;
    void setTapperForTesting(Tapper tapper) { tapper_ = std::move(tapper); }

    // Whether something is presented over the window of w.
    bool isPresentingOver(QWidget* w) const;
    // The desktop's Esc on what is presented over the window of w: an alert's or sheet's action with the
    // cancel role, a presented screen's own "Huỷ" or "Đóng", a bottom sheet's cancel; false when it has
    // none.
    bool cancelTop(QWidget* w);

private:
    Presenter() = default;
    QWidget* hostFor(QWidget* from) const;
    QWidget* makeOverlay(QWidget* host, bool dim);
    void push(std::unique_ptr<Presentation> p);
    Presentation* shown(std::uint64_t serial) const;
    void remove(const Presentation* p);
    void buildAlert(Presentation& p, QWidget* host);
    void buildFileChooser(Presentation& p, QWidget* host, bool save, const QString& suggested);
    // Runs the action of that title on p, which goes first.
    bool runAction(Presentation* p, const QString& actionTitle);
    bool cancelSheet(Presentation* p);

    std::vector<std::unique_ptr<Presentation>> stack_;
    std::uint64_t lastSerial_ = 0;
    QPointer<QWidget> toast_;
    std::uint64_t toastSerial_ = 0; // the call whose fade runs; earlier ones stop
    std::function<bool(const QUrl&)> opener_;
    Tapper tapper_;
};
