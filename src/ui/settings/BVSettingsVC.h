#pragma once
// The settings, root of the "Cài đặt" tab: one scroll of cards that set every default of new
// invoices, the theme and the rounding, manage the saved loading and selling houses, open the tare
// history and tell about the app. Each control writes to the store as it changes; refresh shows
// what the store and the sync engines hold.

#include "Appearance.h"
#include "Json.h"
#include "RunLoop.h"
#include "ViewController.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class BVPriceInputView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SegmentedControl;
class StyledButton;
class Switch;
class TappableLabel;
class TextField;

class BVSettingsVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVSettingsVC(QWidget* parent = nullptr);
    ~BVSettingsVC() override;

    // Shows every control's stored value. Fires no handler, so it writes nothing; a price input
    // the user is editing (focused, or with its write still waiting) is left as typed.
    void refresh();
    void cloudSessionChanged();

    // Building blocks the cards share.
    static QVBoxLayout* innerStackOf(QWidget* card);
    QWidget* switchRowWithTitle(const QString& title, Switch* switchView);
    StyledButton* driveButton(const QString& title, bool filled, const DynamicColor& color,
                              std::function<void()> action);
    QWidget* biHistoryCard();
    void openBiHistory();

    // The change handlers: each reads its control and writes to the store.
    void priceUnitChanged();
    void includeDefaultChanged(Switch* includeSwitch);
    void payPaidDefaultChanged();
    void payMethodDefaultChanged();
    void saleDefaultChanged();
    void salePriceDefaultChanged();
    void dayMayPriceDefaultChanged();
    void themeChanged();
    void roundChanged();

    // The one-button alert every card reports through.
    void showAlert(const QString& title, const QString& message);
    void bvDismissKeyboard();
    // Google Drive and sharing cards.
    QWidget* driveCard();
    QWidget* sharingCard();
    void onSignIn();
    void onBackup();
    void onRestore();
    void onSignOut();
    void onEnableShare();
    void onConnectShare();
    void onOpenDrive();
    void onDisconnectShare();

    // Cloud account card.
    QWidget* cloudCard();
    TextField* cloudFieldWithPlaceholder(const QString& placeholder, bool secure);
    void onCloudModeChanged();
    void onCloudLogin();
    void onCloudRegister();
    void onCloudLogout();
    void fetchPendingCount();
    void updatePanelBadgeTitle();
    void onOpenAdminPanel();
    long long cloudPendingCount() const { return cloudPendingCount_; }
    bool cloudBusy() const { return cloudBusy_; }

    // The server editor behind five taps on the About card's credit line.
    void codeByTapped();
    void resetServerTapCount();
    // typed: the text the field opens with (the address in use when none).
    void presentServerEditor(const std::optional<QString>& typed = std::nullopt);
    long long serverTapCount() const { return serverTapCount_; }

    // Saved houses.
    QWidget* pickupHousesCard();
    QWidget* sellHousesCard();
    QWidget* houseListCardWithTitle(const QString& title, const QString& description, bool isSell);
    void refreshHouseCardHeaders();
    void togglePickupHousesCard();
    void toggleSellHousesCard();
    void refreshSavedHousesList();
    void addSavedHouse();
    void addSavedSellHouse();
    void editSavedHouse(const Json& house);
    void editSavedSellHouse(const Json& house);
    void deleteSavedHouse(const Json& house);
    void deleteSavedSellHouse(const Json& house);
    // name: editing that house; none: adding. typedName and typedPrice refill the fields when the
    // alert opens again after a failed write.
    void promptHouseName(const std::optional<QString>& name, double price, int unit, bool forSell,
                         const QString& typedName = {}, const std::optional<QString>& typedPrice = {});
    void promptHouseUnitForName(const QString& name, double price, int unit, bool isEdit, bool forSell,
                                const QString& typedPrice);

    // Controls, for the screen's tests.
    SegmentedControl* priceUnitSeg() const { return priceUnitSeg_; }
    const std::map<std::string, Switch*>& includeSwitches() const { return includeSwitches_; }
    Switch* payPaidSwitch() const { return payPaidSwitch_; }
    SegmentedControl* payMethodSeg() const { return payMethodSeg_; }
    Switch* saleDefaultSwitch() const { return saleDefaultSwitch_; }
    BVPriceInputView* salePriceInput() const { return salePriceInput_; }
    BVPriceInputView* dayMayPriceInput() const { return dayMayPriceInput_; }
    SegmentedControl* themeSeg() const { return themeSeg_; }
    Switch* roundSwitch() const { return roundSwitch_; }
    QLabel* biCountLabel() const { return biCountLabel_; }
    QScrollArea* scrollView() const { return scroll_; }

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void hideEvent(QHideEvent* event) override;

  private:
    // One list of saved houses: its card's parts and the rows shown now.
    struct HouseRow {
        QPointer<QWidget> view;
        QLabel* label = nullptr;
        Json house;
    };
    struct HouseList {
        bool isSell = false;
        QPushButton* header = nullptr;
        QWidget* content = nullptr;
        QVBoxLayout* stack = nullptr;
        QLabel* emptyNote = nullptr;
        bool expanded = false;
        bool stale = false; // rows not built for the stored list yet (the card was closed)
        std::size_t count = 0;
        std::vector<HouseRow> rows;
    };
    // A price input whose write waits for typing to pause.
    struct PendingPrice {
        RunLoop::TimerId timer = 0;
        bool waiting = false;
    };

    QWidget* card(const QString& heading, const QString& help, QVBoxLayout** inner);
    QWidget* priceUnitCard();
    QWidget* includeDefaultsCard();
    QWidget* paymentCard();
    QWidget* saleCard();
    QWidget* themeCard();
    QWidget* roundingCard();
    QWidget* aboutCard();
    void refreshDriveCard();
    void refreshSharingCard();
    void refreshCloudCard();
    // While the role gate hides the business data (an account waiting for approval, or removed),
    // the saved houses and the tare history are not shown here either, nor is the tare history
    // opened from here; the account and server cards stay.
    void applyBusinessDataGate();
    void saveServerAddress(const QString& typed);
    void restoreDefaultServer(const QString& typed);
    // Any change of server while a sign-in runs would store its token under the new address.
    bool refuseServerChangeWhileBusy(const QString& typed);
    Switch* makeSwitch(std::function<void()> handler);
    SegmentedControl* makeSegments(const QStringList& titles, double points, std::function<void()> handler);
    BVPriceInputView* makePriceInput(const QString& caption, const QString& placeholder, PendingPrice& pending,
                                     void (BVSettingsVC::*handler)());

    void refreshHouseListIntoStack(HouseList& list, const Json& houses);
    void toggle(HouseList& list);
    HouseList& listFor(bool isSell) { return isSell ? sellList_ : pickupList_; }
    void promptDelete(const Json& house, bool isSell);

    // The price writes: armed by each edit, run once typing pauses, editing ends or the screen goes.
    void armPriceWrite(PendingPrice& pending, void (BVSettingsVC::*write)());
    void flushPriceWrites();
    void writeSalePrice();
    void writeDayMayPrice();
    void showStoredPrice(BVPriceInputView* input, int unit, double value);
    bool isBeingEdited(BVPriceInputView* input, const PendingPrice& pending) const;

    // A store write that answered false: the message with the store's reason; then runs after "OK".
    void showWriteFailure(std::function<void()> then = {});

    QScrollArea* scroll_ = nullptr;
    std::vector<QWidget*> businessCards_; // the saved houses and the tare history
    SegmentedControl* priceUnitSeg_ = nullptr;
    std::map<std::string, Switch*> includeSwitches_;
    Switch* payPaidSwitch_ = nullptr;
    SegmentedControl* payMethodSeg_ = nullptr;
    Switch* saleDefaultSwitch_ = nullptr;
    BVPriceInputView* salePriceInput_ = nullptr;
    BVPriceInputView* dayMayPriceInput_ = nullptr;
    SegmentedControl* themeSeg_ = nullptr;
    Switch* roundSwitch_ = nullptr;
    QLabel* biCountLabel_ = nullptr;
    TappableLabel* creditLine_ = nullptr;
    HouseList pickupList_;
    HouseList sellList_;
    PendingPrice salePending_;
    PendingPrice dayMayPending_;
    long long cloudPendingCount_ = -1;

    // Drive and sharing cards.
    QLabel* driveStatusLabel_ = nullptr;
    StyledButton* signInButton_ = nullptr;
    StyledButton* backupButton_ = nullptr;
    StyledButton* restoreButton_ = nullptr;
    StyledButton* signOutButton_ = nullptr;
    QLabel* shareStatusLabel_ = nullptr;
    StyledButton* enableShareButton_ = nullptr;
    StyledButton* connectShareButton_ = nullptr;
    StyledButton* openDriveButton_ = nullptr;
    StyledButton* disconnectShareButton_ = nullptr;

    // Cloud account card.
    QLabel* cloudStatusLabel_ = nullptr;
    QWidget* cloudLoginGroup_ = nullptr;
    SegmentedControl* cloudModeSeg_ = nullptr;
    QWidget* cloudLoginPanel_ = nullptr;
    QWidget* cloudRegisterPanel_ = nullptr;
    TextField* cloudUserField_ = nullptr;
    TextField* cloudPassField_ = nullptr;
    TextField* cloudRegUserField_ = nullptr;
    TextField* cloudRegNameField_ = nullptr;
    TextField* cloudRegPassField_ = nullptr;
    StyledButton* cloudLoginButton_ = nullptr;
    StyledButton* cloudRegisterButton_ = nullptr;
    StyledButton* cloudLogoutButton_ = nullptr;
    StyledButton* cloudPanelButton_ = nullptr;
    bool cloudBusy_ = false;
    bool cloudBadgeFetching_ = false;
    // A failed count is asked again no sooner than this (run-loop clock): a 401 on the list
    // refreshes the profile, whose status change would otherwise ask again at once, forever.
    double cloudBadgeRetryAt_ = 0;
    long long serverTapCount_ = 0;
    RunLoop::TimerId serverTapTimer_ = 0;
};
