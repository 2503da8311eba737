#pragma once
// One running app per data folder. The first start holds a lock file in the documents folder and
// listens on a local socket named after that folder; a later start on the same folder knocks there,
// which brings the running window to the front, and ends. Two processes over one data file would
// each keep their own sync state, and one's push would make the other drop acknowledged records.
// Different data folders have different locks and sockets, so they run side by side.

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim {
        First,       // this start runs the app (also when the folder takes no lock file at all)
        Handed,      // another start runs on this folder and was asked to come to the front
        Unreachable, // another start holds the folder but takes no knock
    };

    explicit SingleInstance(const std::filesystem::path& documents);
    ~SingleInstance() override;

    // Takes the folder, or knocks on the start that holds it. A lock left by a process that no
    // longer runs is taken over. Waits at most about 1.5 s for a holder that is just starting.
    Claim claim();
    // On the first start: runs on the main loop for each later start on the same folder.
    void setOnSecondStart(std::function<void()> onSecondStart);

    static std::filesystem::path lockPath(const std::filesystem::path& documents);
    // Derived from the folder's canonical path, so that each folder has its own.
    static QString serverName(const std::filesystem::path& documents);

    // Shows the window at the front, restored if it was minimised, and gives it the focus.
    static void bringToFront(QWidget* window);
    // The message of a start that could not reach the running one, with no window of its own yet:
    // on stderr and in a plain message box.
    static void tellAlreadyOpen();

  private:
    // True when this start runs the app: it took the lock, or the folder takes none.
    bool takeOrGoUnguarded();
    void listen();

    std::filesystem::path documents_;
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    std::function<void()> onSecondStart_;
};
