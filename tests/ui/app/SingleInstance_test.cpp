// One running app per data folder, with real processes: the test holds a folder as the running
// app does, and the real app binary started on the same folder knocks and ends, or, when the
// holder takes no knock, says where the app is open; and lock files as crashes leave them. Every
// wait is bounded.
#include "ChildProcess.h"
#include "Files.h"
#include "InstanceLock.h"
#include "Presenter.h"
#include "RuntimeFolder.h"
#include "ScopedVariable.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace test_process;

namespace {

// The instance lock held as another process holds it, its file saying text.
struct HeldLock {
    HeldLock(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    ~HeldLock() { ::close(fd); }
    int fd = -1;
};

class SingleInstanceTest : public KavoliTest {
  protected:
    // The real app on folder, its output into a log of the test's folder.
    void startApp(Child& app, const std::filesystem::path& folder, std::vector<std::string> environment = {})
    {
        const char* binary = std::getenv("KAVOLI_BINARY");
        ASSERT_TRUE(binary && std::filesystem::exists(binary))
            << "the test runs with KAVOLI_BINARY set (ctest)";
        posix_spawn_file_actions_t output;
        posix_spawn_file_actions_init(&output);
        posix_spawn_file_actions_addopen(&output, 1, log().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&output, 1, 2);
        environment.push_back("KAVOLI_DATA_DIR=" + folder.string());
        app.pid = spawn({binary}, environmentWith(environment), &output);
        posix_spawn_file_actions_destroy(&output);
        ASSERT_GT(app.pid, 0);
    }
    std::string log() const { return (root() / "second.log").string(); }
    std::string appOutput() const { return readFile(log()).value_or("(none)"); }

    // Runs this process's event loop until the child ends, at most limit.
    static std::optional<int> serveUntilEnded(Child& child, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto status = child.ended()) return status;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // A later start's knock on folder reaches start.
    static void expectKnocksReach(SingleInstance& start, const std::filesystem::path& folder)
    {
        int knocks = 0;
        start.setOnSecondStart([&] { ++knocks; });
        QLocalSocket knock;
        knock.connectToServer(SingleInstance::serverName(folder));
        ASSERT_TRUE(knock.waitForConnected(5000));
        QTRY_COMPARE(knocks, 1);
        start.setOnSecondStart({});
    }

    static std::vector<std::string> entries(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SingleInstanceTest, ASecondStartOnTheSameFolderEndsAndBringsTheRunningWindowForward)
{
    const auto folder = root() / "data";
    SingleInstance running(folder);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    QWidget window;
    window.setWindowTitle("Kavoli");
    window.resize(390, 600);
    window.show();
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    window.showMinimized();
    QTRY_VERIFY(other.isActiveWindow());
    int knocks = 0;
    running.setOnSecondStart([&] {
        ++knocks;
        SingleInstance::bringToFront(&window);
    });

    Child second;
    startApp(second, folder);
    const auto status = serveUntilEnded(second, 60s);
    ASSERT_TRUE(status.has_value()) << "the second start did not end; its output:\n" << appOutput();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << appOutput();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << appOutput();

    QTRY_COMPARE(knocks, 1);
    QTRY_VERIFY(window.isActiveWindow());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    // It ended before it read or wrote anything of the folder's.
    EXPECT_EQ(entries(folder), std::vector<std::string>{"kavoli.instance.lock"});
}

TEST_F(SingleInstanceTest, ASecondStartThatCannotReachTheRunningOneSaysWhereTheAppIsOpen)
{
    // Held as by a running app that takes no knock (hung before it listens), on this machine or,
    // through a shared disk, on another.
    struct Case {
        const char* name;
        std::string machine;
        std::string said;
    };
    const Case cases[] = {
        {"here", InstanceLock::thisMachine(),
         "Kavoli đang mở: Ứng dụng đã mở trên máy này với cùng thư mục dữ liệu."},
        {"elsewhere", "may-kho",
         "Kavoli đang mở: Ứng dụng đang mở trên máy “may-kho” với cùng thư mục dữ liệu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = root() / c.name;
        HeldLock held(SingleInstance::lockPath(folder), "4242\nkavoli\n" + c.machine + "\n");

        Child second;
        startApp(second, folder);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (appOutput().find(c.said) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            ASSERT_FALSE(second.ended().has_value()) << "ended without the message; its output:\n"
                                                     << appOutput();
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_NE(appOutput().find(c.said), std::string::npos) << appOutput();
        EXPECT_EQ(entries(folder), std::vector<std::string>{"kavoli.instance.lock"});
    }
}

// Another user made the socket folder first and listens where the app would: the first start does
// not listen there, and a second start does not knock there, so it says the app is open instead
// of ending quietly at the other user's word.
TEST_F(SingleInstanceTest, ASocketFolderTakenByAnotherUserIsNotUsed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    ScopedVariable tmp("TMPDIR", (root() / "tmp").string());
    ScopedVariable runtime("XDG_RUNTIME_DIR", "");
    std::filesystem::create_directories(root() / "tmp");
    const auto folder = root() / "data";
    const auto socketFolder = privateRuntimeFolder();
    ASSERT_TRUE(socketFolder.has_value());
    QLocalServer impostor;
    impostor.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(impostor.listen(SingleInstance::serverName(folder)));
    ASSERT_EQ(::chown(socketFolder->c_str(), 65534, 65534), 0);
    EXPECT_TRUE(SingleInstance::serverName(folder).isEmpty());

    SingleInstance running(folder);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    Child second;
    startApp(second, folder, {"TMPDIR=" + (root() / "tmp").string(), "XDG_RUNTIME_DIR="});
    const std::string said = "Kavoli đang mở: Ứng dụng đã mở trên máy này với cùng thư mục dữ liệu.";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (appOutput().find(said) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        ASSERT_FALSE(second.ended().has_value()) << "ended without the message; its output:\n" << appOutput();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(appOutput().find(said), std::string::npos) << appOutput();
    EXPECT_FALSE(impostor.hasPendingConnections());
    ::chown(socketFolder->c_str(), ::geteuid(), ::getegid());
}

// A run on another machine never let the folder go (a crash with the folder on a stick or a
// shared disk): the person is asked, and only "Vẫn mở" opens it.
TEST_F(SingleInstanceTest, ALockLeftByAnotherMachineIsThePersonsToJudge)
{
    struct Case {
        const char* answer;
        bool opens;
    };
    for (const Case c : {Case{"Thoát", false}, Case{"Vẫn mở", true}}) {
        SCOPED_TRACE(c.answer);
        const auto folder = root() / (c.opens ? "opened" : "declined");
        const std::string left = "4242\nkavoli\nmay-kho\n";
        writeText(SingleInstance::lockPath(folder), left);
        std::optional<bool> answered;
        {
            SingleInstance start(folder);
            ASSERT_EQ(start.claim(), SingleInstance::Claim::OtherMachine);
            EXPECT_EQ(start.otherMachine(), "may-kho");
            QWidget window;
            window.resize(390, 600);
            window.show();
            SingleInstance::askOpenAnyway(&window, start.otherMachine(), [&](bool open) { answered = open; });
            const Presentation* shown = Presenter::shared().top();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->title(), "Thư mục dữ liệu chưa được đóng");
            EXPECT_TRUE(shown->message().contains("“may-kho”")) << shown->message().toStdString();
            EXPECT_EQ(shown->actionTitles(), (QStringList{"Thoát", "Vẫn mở"}));
            ASSERT_TRUE(Presenter::shared().answer(QString::fromUtf8(c.answer)));
            ASSERT_EQ(answered, c.opens);
            if (!c.opens) continue;
            start.openAnyway();
            expectKnocksReach(start, folder);
            EXPECT_NE(readText(SingleInstance::lockPath(folder)).find(InstanceLock::thisMachine()),
                      std::string::npos);
        }
        if (!c.opens) {
            // Nothing was taken from the other machine: the next start asks again.
            EXPECT_EQ(readText(SingleInstance::lockPath(folder)), left);
            SingleInstance again(folder);
            EXPECT_EQ(again.claim(), SingleInstance::Claim::OtherMachine);
        }
    }
}

// Each case leaves something in the way; the start takes the folder all the same and listens.
TEST_F(SingleInstanceTest, OtherFoldersAndWhatACrashLeftDoNotBlockAStart)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> leave;
    };
    std::vector<std::unique_ptr<SingleInstance>> others;
    const std::vector<Case> cases = {
        {"another folder runs",
         [&](const std::filesystem::path&) {
             others.push_back(std::make_unique<SingleInstance>(root() / "elsewhere"));
             ASSERT_EQ(others.back()->claim(), SingleInstance::Claim::First);
         }},
        {"the lock of a process that has ended",
         [&](const std::filesystem::path& folder) {
             // A real lock file whose holder's number is a process that ran and ended.
             Child ended;
             ended.pid = spawn({"/bin/true"}, environmentWith({}), nullptr);
             ASSERT_GT(ended.pid, 0);
             const pid_t gone = ended.pid;
             ASSERT_TRUE(ended.stop(0).has_value());
             const auto path = SingleInstance::lockPath(folder);
             std::filesystem::create_directories(folder);
             std::string text;
             {
                 QLockFile lock(QString::fromStdString(path.string()));
                 ASSERT_TRUE(lock.tryLock(0));
                 text = readFile(path).value_or("");
             }
             const auto firstLine = text.find('\n');
             ASSERT_NE(firstLine, std::string::npos);
             writeText(path, std::to_string(gone) + text.substr(firstLine));
         }},
        {"a crash whose number now runs another Kavoli on another folder",
         [&](const std::filesystem::path& folder) {
             // This process is that Kavoli: it holds "elsewhere".
             writeText(SingleInstance::lockPath(folder),
                       std::to_string(::getpid()) + "\nkavoli\n" + InstanceLock::thisMachine() + "\n");
         }},
        {"the socket file of a run that crashed",
         [&](const std::filesystem::path& folder) {
             const std::string path = SingleInstance::serverName(folder).toStdString();
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::copy(path.begin(), path.end(), address.sun_path);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
             ::close(fd);
             ASSERT_TRUE(std::filesystem::exists(path));
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = root() / ("case" + std::to_string(index++));
        c.leave(folder);
        SingleInstance start(folder);
        ASSERT_EQ(start.claim(), SingleInstance::Claim::First);
        expectKnocksReach(start, folder);
    }
    EXPECT_NE(SingleInstance::serverName(root() / "case0"), SingleInstance::serverName(root() / "elsewhere"));
    // The same folder by another spelling is the same folder.
    EXPECT_EQ(SingleInstance::serverName(root() / "case0"),
              SingleInstance::serverName(root() / "x" / ".." / "case0"));
}

} // namespace
