#pragma once
// One running app per data folder. The first start holds the folder's instance lock and listens on
// a local socket in the user's private runtime folder, named after the data folder; a later start
// on the same folder knocks there, which brings the running window to the front, and ends. Two
// processes over one data file would each keep their own sync state, and one's push would make
// the other drop acknowledged records. Different data folders have different locks and sockets,
// so they run side by side.

#include "InstanceLock.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim {
        First,        // this start runs the app (also when the folder takes no lock file at all)
        Handed,       // another start runs on this folder and was asked to come to the front
        Unreachable,  // another start holds the folder but takes no knock
        OtherMachine, // nobody here holds the folder, but a run on otherMachine() never let it go
    };

    explicit SingleInstance(const std::filesystem::path& documents);
    ~SingleInstance() override;

    // Takes the folder, or knocks on the start that holds it. A lock whose holder no longer holds
    // it (a crash, a process number now used by another program) is taken over. Waits at most
    // about 1.5 s for a holder that is just starting.
    Claim claim();
    // After OtherMachine, when the person chose to open anyway: this start runs the app.
    void openAnyway();
    // The machine the lock names (OtherMachine, and Unreachable when held from another machine).
    QString otherMachine() const;
    // On the first start: runs on the main loop for each later start on the same folder.
    void setOnSecondStart(std::function<void()> onSecondStart);

    static std::filesystem::path lockPath(const std::filesystem::path& documents);
    // The socket's path in the private runtime folder, derived from the folder's canonical path so
    // that each folder has its own; empty when the user has no private runtime folder.
    static QString serverName(const std::filesystem::path& documents);

    // Asks whether to open a folder that a run on machine left marked as open, over from's
    // window; answered gets true for "Vẫn mở".
    static void askOpenAnyway(QWidget* from, const QString& machine, std::function<void(bool)> answered);
    // askOpenAnyway in a small window of its own, before the app has one; waits for the answer.
    static bool confirmOpenAnyway(const QString& machine);

    // Shows the window at the front, restored if it was minimised, and gives it the focus.
    static void bringToFront(QWidget* window);
    // The message of a start that could not reach the running one, with no window of its own yet:
    // on stderr and in a plain message box. machine: where the lock says it runs, when not here.
    static void tellAlreadyOpen(const QString& machine = {});

  private:
    void listen();

    std::filesystem::path documents_;
    QString serverName_;
    std::optional<InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
    std::function<void()> onSecondStart_;
};
