/*
 * Turns a stream of text commands into calls on the app's process-wide singletons. launch()
 * installs the loop, secrets and fake browser before it starts the sync objects, and has to
 * succeed before the other calls, which use loop_. serve() then alternates between running that
 * loop and reading stdin, and hands each full line to execute(), whose JSON goes back to stdout.
 * The virtual time lives in loop_ and is copied to the data folder by advance(), restart() and the
 * normal end of serve(), so the next launch() can resume from it.
 */
#include "Device.h"

#include "BVCloud.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "BVSyncGate.h"
#include "DeviceCommands.h"
#include "FakeGoogle.h"
#include "FileSecretStore.h"
#include "Files.h"
#include "HttpClient.h"
#include "ManualRunLoop.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "WebAuthSession.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace fs = std::filesystem;

namespace {

constexpr const char kClockFile[] = "device-clock";
constexpr const char kSecretsFile[] = "device-secrets.json";

// A zero timeout makes this a plain check that does not block. Hang-up and error count as readable
// so that the read() in serve() runs and ends the loop when the pipe is closed.
bool stdinReadable()
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Writes past stdio, so no answer sits in a buffer that execv would discard. A pipe may accept
// only part of the line, hence the loop from done; an interrupted call is repeated.
bool writeLine(const std::string& text)
{
    std::string line = text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads a leading number and ignores what follows it, so a saved "12.500" with a line end still
// gives 12.5. DeviceArgs::number is stricter and wants the whole word.
std::optional<double> readNumber(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr == text.data()) return std::nullopt;
    return value;
}

double realNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Device::Device() = default;

Device::~Device()
{
    // No answer may arrive into a loop that is gone.
    HttpClient::shared().cancelAllForTesting();
    // The opener holds a bare pointer to the browser, so it has to go before browser_ is freed.
    WebAuthSession::setOpener(nullptr);
    BVDrive::shared().resetForTesting();
    BVCloud::shared().resetForTesting();
    browser_.reset();
    RunLoop::install(std::make_shared<ManualRunLoop>());
    SecretStore::setShared(nullptr);
}

bool Device::launch()
{
    const char* dir = std::getenv("KAVOLI_DATA_DIR");
    if (!dir || !*dir) {
        std::fprintf(stderr, "kavoli-device: KAVOLI_DATA_DIR is not set\n");
        return false;
    }
    dataDir_ = dir;
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (ec) {
        std::fprintf(stderr, "kavoli-device: cannot create %s\n", dataDir_.c_str());
        return false;
    }

    // The wall clock kept running while the device was off: resume from where it was.
    std::optional<double> clock;
    // The saved clock wins; KAVOLI_DEVICE_CLOCK counts only when the file is missing or holds no
    // number, and real time only when both fail.
    if (auto saved = readFile(dataDir_ / kClockFile)) clock = readNumber(*saved);
    if (!clock)
        if (const char* start = std::getenv("KAVOLI_DEVICE_CLOCK")) clock = readNumber(start);
    loop_ = std::make_shared<ManualRunLoop>();
    loop_->setNow(clock.value_or(realNow()));
    RunLoop::install(loop_);

    SecretStore::setShared(std::make_shared<FileSecretStore>(dataDir_ / kSecretsFile));
    browser_ = std::make_unique<FakeBrowser>();
    WebAuthSession::setOpener(
        [browser = browser_.get()](const std::string& url) { return browser->open(url); });

    // As the app shell at launch, without its screens.
    BVStore::registerSettingsDefaults();
    BVStore::unreadableDataFileCopy();
    BVStore::repairLegacyRevenueTonsIfNeeded();
    BVStore::removeLeftoverTemporaryFiles();
    BVSyncGate::removeLeftoverTemporaryFiles();
    UserDefaults::standard().removeLeftoverTemporaryFiles();
    // formDirty is read at each call, so "dirty" and "clean" take effect without registering
    // again.
    BVDrive::shared().setFormDirtyChecker([this] { return formDirty; });
    BVCloud::shared().start();
    BVDrive::shared().start();
    return true;
}

// The restart announcement stands in for the answer to "restart", which the replaced process could
// not give. Returns 1 as soon as an answer cannot be written, and 0 on quit or end of input.
int Device::serve(bool announceRestart)
{
    if (announceRestart && !writeLine(dumpJson(deviceOk({{"restarted", true}})))) return 1;
    std::string line;
    while (!quit_) {
        bool readable = false;
        // Waits at most 5 ms of real time for input, so request answers are still handled while no
        // command comes. The predicate leaves its last result in readable.
        loop_->runUntil([&] { return readable = stdinReadable(); }, 0.005);
        if (!readable) continue;
        // A byte at a time up to the end of the line: nothing after it is taken from the pipe, so
        // the lines after a "restart" reach the restarted program.
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A last line without a newline is dropped, not executed.
        if (n <= 0) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        const std::string command = std::move(line);
        // A moved-from string has no specified content, so it is emptied before the next line is
        // collected.
        line.clear();
        if (!blank && !writeLine(dumpJson(execute(command)))) return 1;
    }
    saveClock();
    return 0;
}

// Splits "save a1 two  words" into the name "save", args.line "a1 two  words" and the words a1,
// two, words. The line must hold at least one character that is not a blank, which serve() checks
// first.
Json Device::execute(const std::string& line)
{
    const auto start = line.find_first_not_of(" \t");
    const auto end = line.find_first_of(" \t", start);
    const std::string name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    DeviceArgs args;
    if (end != std::string::npos) {
        const auto from = line.find_first_not_of(" \t", end);
        if (from != std::string::npos) args.line = line.substr(from);
    }
    // Blanks here are space and tab, as in DeviceArgs::rest(), which walks the same text again;
    // the two must keep splitting alike.
    for (std::size_t i = 0; i < args.line.size();) {
        const auto wordStart = args.line.find_first_not_of(" \t", i);
        if (wordStart == std::string::npos) break;
        const auto wordEnd = args.line.find_first_of(" \t", wordStart);
        args.words.push_back(args.line.substr(wordStart, wordEnd == std::string::npos ? std::string::npos
                                                                                      : wordEnd - wordStart));
        i = wordEnd == std::string::npos ? args.line.size() : wordEnd;
    }
    const auto& table = deviceCommands();
    auto it = table.find(name);
    if (it == table.end()) return deviceFailure("unknown command: " + name);
    try {
        Json answer = it->second.run(*this, args);
        // Work the command left pending runs before its answer is written, but the answer was
        // built earlier and does not show the effects.
        loop_->runPending();
        return answer;
    } catch (const std::exception& e) {
        return deviceFailure(std::string("command failed: ") + e.what());
    }
}

bool Device::pumpUntil(const std::function<bool()>& predicate, double seconds)
{
    return loop_->runUntil(predicate, seconds);
}

Json Device::awaitCompletion(
    const std::function<void(std::function<void(bool, std::optional<std::string>)>)>& start, double seconds)
{
    struct Outcome {
        bool done = false, ok = false;
        std::optional<std::string> message;
    };
    // Shared with the completion, which may be called after the wait has timed out and this
    // function has returned.
    auto outcome = std::make_shared<Outcome>();
    start([outcome](bool ok, std::optional<std::string> message) {
        *outcome = {true, ok, std::move(message)};
    });
    // A timeout does not cancel the operation. It is told apart by its "error" field; a failure
    // the operation reports itself has "message" instead.
    if (!pumpUntil([&] { return outcome->done; }, seconds))
        return deviceFailure("no answer within " + std::to_string(static_cast<int>(seconds)) + " s");
    Json answer = {{"ok", outcome->ok}, {"message", nullptr}};
    if (outcome->message) answer["message"] = *outcome->message;
    return answer;
}

void Device::advance(double seconds)
{
    loop_->advance(seconds);
    saveClock();
}

void Device::saveClock() const
{
    // Keeps milliseconds: 1700000000.25 is stored as "1700000000.250", which readNumber() takes
    // back.
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.3f", loop_->now());
    writeFileAtomically(dataDir_ / kClockFile, std::string(text, static_cast<std::size_t>(n)));
}

Json Device::restart()
{
    // Has to come before execv, which replaces the process without running destructors.
    // Environment, stdin and stdout carry over, so the new start finds the same folder and client.
    saveClock();
    // What the process held in memory goes with it, as when the app is closed and opened again;
    // requests in flight are cut off.
    char self[] = "/proc/self/exe";
    char flag[] = "--restarted";
    char* argv[] = {self, flag, nullptr};
    ::execv(self, argv);
    // Reached only when execv failed, since it does not return on success.
    return deviceFailure(std::string("cannot restart: ") + std::strerror(errno));
}
