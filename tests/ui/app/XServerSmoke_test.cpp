// The real app in a real X server (Xvfb): it starts with a scratch data folder, shows its window, and
// closes cleanly, with status 0, when the session ends it with SIGTERM. Every wait is bounded.
#include "ChildProcess.h"
#include "Files.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace test_process;

class XServerSmoke : public KavoliTest {};

TEST_F(XServerSmoke, TheAppStartsShowsItsWindowAndEndsCleanlyOnSigterm)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/Xvfb")) << "scripts/install-deps installs xvfb";
    const char* binary = std::getenv("KAVOLI_BINARY");
    ASSERT_TRUE(binary && std::filesystem::exists(binary)) << "the test runs with KAVOLI_BINARY set (ctest)";
    // Xvfb picks a free display and writes its number into the pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    Child server;
    server.pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1366x768x24",
                        "-nolisten", "tcp", "-noreset"},
                       environmentWith({}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ASSERT_GT(server.pid, 0);
    std::string display;
    const auto started = std::chrono::steady_clock::now();
    pollfd wait{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (display.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&wait, 1, 200) <= 0) continue;
        char c[16];
        const ssize_t n = ::read(fds[0], c, sizeof c);
        if (n <= 0) break;
        display.append(c, n);
    }
    ::close(fds[0]);
    ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb did not start";
    display = ":" + display.substr(0, display.find('\n'));
    const auto named = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The display is named before it surely takes connections: the app, unable to connect, would
    // end at once. Wait, bounded, until a client gets through.
    bool reachable = false;
    const auto readyBy = std::chrono::steady_clock::now() + 20s;
    while (!reachable && std::chrono::steady_clock::now() < readyBy) {
        reachable = run("xwininfo -root -display " + display + " >/dev/null 2>&1 && echo ok").find("ok") == 0;
        if (reachable) break;
        int status = 0;
        ASSERT_NE(::waitpid(server.pid, &status, WNOHANG), server.pid) << "Xvfb ended on " << display;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(reachable) << "Xvfb took no connection on " << display;

    const std::filesystem::path data = root() / "scratch-data";
    std::filesystem::create_directories(data);
    const std::string log = (root() / "kavoli.log").string();
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    posix_spawn_file_actions_addopen(&output, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&output, 1, 2);
    Child app;
    app.pid = spawn({binary}, environmentWith({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                                      "KAVOLI_DATA_DIR=" + data.string()}),
                    &output);
    posix_spawn_file_actions_destroy(&output);
    ASSERT_GT(app.pid, 0);

    // The window, mapped and viewable, within a bounded wait.
    std::string info;
    const auto shownBy = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < shownBy) {
        info = run("xwininfo -display " + display + " -name Kavoli 2>/dev/null");
        if (info.find("IsViewable") != std::string::npos) break;
        int status = 0;
        ASSERT_NE(::waitpid(app.pid, &status, WNOHANG), app.pid)
            << "the app ended at start-up (status " << status << "; Xvfb named " << display << " after "
            << named.count() << " ms); its output:\n" << readFile(log).value_or("(none)");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(info.find("IsViewable"), std::string::npos)
        << "no window named Kavoli was shown; the app's output:\n" << readFile(log).value_or("(none)");
    EXPECT_NE(info.find("Width: 390"), std::string::npos) << info;

    const std::optional<int> status = app.stop(SIGTERM, 30s);
    ASSERT_TRUE(status.has_value()) << "the app did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    server.stop(SIGTERM);
}
