// The Secret Service store against a real service: a private session bus (dbus-daemon) with
// gnome-keyring's secret component on a throw-away keyring, started for this test binary only.

#include "SecretStore.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts program with args; stdin and stdout through the given descriptors (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd)
{
    // The actions run in the child just before the program starts. A descriptor made by dup2 loses
    // close-on-exec, so the pipe end given here survives as 0 or 1 while the O_CLOEXEC originals
    // close.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until posix_spawnp has
    // returned.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The p variant looks argv[0] up on PATH. A failed start is reported as -1, the value that
    // stopProcess() ignores.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether name has an owner on the session bus; asked without libsecret, whose first failure
// would stay in its cached service object.
bool nameHasOwner(const char* name)
{
    // The connection goes to the address in DBUS_SESSION_BUS_ADDRESS, so SetUpTestSuite() sets
    // that variable before the first call.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // The question goes to the bus daemon itself and waits at most 1000 ms. The call takes over
    // the floating reference of the argument tuple, so only the reply has to be released here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    // "(b)" writes a gboolean, which is as wide as an int; a C++ bool would be too small for it.
    // It stays FALSE when no reply came.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

// The guard matters because kill() with 0 or -1 signals a whole group of processes, not one child.
// After SIGTERM it waits without a time limit until the child is reaped, and resetting pid makes a
// second call do nothing.
void stopProcess(pid_t& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The bus and the keyring are started once for the whole suite, so their state is static. Setup
// runs in a fixed order: bus, environment variables, keyring, wait for its name, probe. A step
// that fills skipReason makes SetUp() skip each test instead of failing it.
class SecretServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
            // "command -v" is built into the shell, hence system(); a status other than 0 means
            // that the program is not on PATH.
            if (system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0) {
                skipReason = std::string(program) + " is not installed (scripts/install-deps installs it)";
                return;
            }
        }
        // mkdtemp() writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kavoli-secrets-XXXXXX";
        if (!mkdtemp(pattern)) {
            skipReason = "no temporary folder";
            return;
        }
        folder = pattern;
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "run");
        // A runtime directory has to be accessible to its owner alone (0700), while
        // create_directories() leaves the mode to the umask.
        fs::permissions(folder / "run", fs::perms::owner_all);
        // No service files: nothing is started on demand, so only our unlocked keyring answers.
        std::ofstream(folder / "bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << folder.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        // With --nofork the pid returned is the daemon's own, the one to stop later. The daemon
        // prints its address as one line on descriptor 1, the write end of the pipe.
        busPid = spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder / "bus.conf").string(),
                        "--print-address=1"},
                       -1, out[1]);
        // Unless this copy of the write end is closed, the read loop below would never see the end
        // of the pipe, and would hang if the daemon exits without printing an address.
        close(out[1]);
        std::string address;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(out[0]);
        if (busPid <= 0 || address.empty()) {
            skipReason = "dbus-daemon did not start";
            return;
        }
        // These variables must be set before the keyring starts, because spawn() hands on the
        // current environ, and before this process first uses the session bus. They also keep the
        // keyring's files inside the throw-away folder.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);

        int in[2];
        // Close-on-exec, so that the keyring holds no write end and sees the end of its password.
        if (pipe2(in, O_CLOEXEC) != 0) return;
        keyringPid =
            spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, in[0], -1);
        close(in[0]);
        // The throw-away keyring's password; it guards nothing.
        const std::string password = "kavoli-test";
        (void)!write(in[1], password.data(), password.size());
        // The password is sent without a newline; closing the last write end is what marks its end
        // for the keyring.
        close(in[1]);

        // Bounded wait for the keyring to claim its name on the bus.
        for (int i = 0; i < 200 && !nameHasOwner("org.freedesktop.secrets"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The wait above gives up after 200 pauses of 50 ms, so about 10 s plus the time of the
        // calls. Libsecret is first used here, once the name is owned or the wait is over.
        if (!LibsecretSecretStore::probe())
            skipReason = "gnome-keyring-daemon did not answer on the private bus";
    }

    static void TearDownTestSuite()
    {
        // The keyring is a client of the bus, so it goes first.
        stopProcess(keyringPid);
        stopProcess(busPid);
        // The folder is empty when setup stopped before mkdtemp() succeeded. With the error_code
        // overload a failed removal does not throw out of the teardown.
        if (!folder.empty()) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }

    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running, so no test touches a store when
        // setup gave a reason.
        if (!skipReason.empty()) GTEST_SKIP() << "Secret Service test skipped: " << skipReason;
    }

    static inline std::string skipReason;
    static inline fs::path folder;
    static inline pid_t busPid = -1;
    static inline pid_t keyringPid = -1;
};

// The keyring starts out empty, so the first get() must find nothing. The second set() for the
// same service and account must replace the first value, and its non-ASCII text must come back
// unchanged. The same account name under another service has to survive both that and the removal.
TEST_F(SecretServiceTest, StoresReadsAndForgetsPerServiceAndAccount)
{
    LibsecretSecretStore store;
    EXPECT_EQ(store.get("org.kavoli.test.cloud", "api_token"), std::nullopt);
    EXPECT_TRUE(store.set("org.kavoli.test.cloud", "api_token", "first"));
    EXPECT_TRUE(store.set("org.kavoli.test.cloud", "api_token", "mã-bí-mật"));
    EXPECT_TRUE(store.set("org.kavoli.test.drive", "api_token", "other service"));
    EXPECT_EQ(store.get("org.kavoli.test.cloud", "api_token"), "mã-bí-mật");

    // Another store (another run of the app) reads what the service holds, not a cache.
    LibsecretSecretStore fresh;
    EXPECT_EQ(fresh.get("org.kavoli.test.cloud", "api_token"), "mã-bí-mật");
    EXPECT_EQ(fresh.get("org.kavoli.test.drive", "api_token"), "other service");

    EXPECT_TRUE(store.remove("org.kavoli.test.cloud", "api_token"));
    EXPECT_EQ(store.get("org.kavoli.test.cloud", "api_token"), std::nullopt);
    LibsecretSecretStore after;
    EXPECT_EQ(after.get("org.kavoli.test.cloud", "api_token"), std::nullopt);
    EXPECT_EQ(after.get("org.kavoli.test.drive", "api_token"), "other service");
    // Removing an account that was never stored counts as success.
    EXPECT_TRUE(store.remove("org.kavoli.test.cloud", "never-set"));
}

TEST_F(SecretServiceTest, InstallsItselfWhenTheServiceAnswers)
{
    EXPECT_TRUE(SecretStore::installSystemOrMemory());
    // The cast gives a null pointer for any other kind of store, so this checks which one was
    // installed, not just that the call returned true.
    EXPECT_NE(dynamic_cast<LibsecretSecretStore*>(&SecretStore::shared()), nullptr);
    SecretStore::setShared(nullptr);
}

} // namespace
