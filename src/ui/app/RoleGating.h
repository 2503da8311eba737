#pragma once
// One pass of the role gating: which root each of the first three tabs shows, and the prompt line
// every tab's root carries, given whether the cloud account waits for approval and whether this
// device may only view the data.

#include <QString>

class NavigationController;
class ViewController;

struct GatedTab {
    NavigationController* nav = nullptr;
    ViewController* root = nullptr;               // the screen shown when nothing is restricted
    ViewController* pendingPlaceholder = nullptr; // this tab's own waiting screen
};

struct GatedTabs {
    GatedTab form;
    GatedTab history;
    GatedTab revenue;
    ViewController* readOnlyPlaceholder = nullptr; // stands in for the form only
    NavigationController* settings = nullptr;      // never replaced, but carries the prompt
};

inline const QString kPendingPrompt = QStringLiteral("TÀI KHOẢN ĐANG CHỜ CHỦ DUYỆT");
inline const QString kReadOnlyPrompt = QStringLiteral("CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");

// A stack whose root is already the wanted one is left alone, so screens pushed on it stay; any
// other stack is replaced by the wanted root alone. Pending wins over read-only.
void applyRoleGating(const GatedTabs& tabs, bool pending, bool readOnly);
