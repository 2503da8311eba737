/*
 * Runs a child program over two pipes, as a strict exchange of one command line for one answer
 * line. The constructor merges the environment, spawns the child and keeps the parent's pipe ends;
 * send() writes a line and lets readLine() collect the answer through buffer_. A failed write or a
 * missing answer sets dead_, after which send() returns an error without touching the pipes.
 * stop() closes the pipes and reaps the child, and the destructor calls it if nobody has.
 */
#include "DeviceProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

// A pipe may take only part of the text: if 4 of 10 bytes went out, the next round goes on at
// offset 4. An interrupted write is repeated. With SIGPIPE ignored, a child that has gone shows up
// as an error here and gives false.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::filesystem::path DeviceProcess::program()
{
    return KAVOLI_DEVICE_PROGRAM;
}

DeviceProcess::DeviceProcess(std::string name, std::filesystem::path dataDir,
                             std::map<std::string, std::string> env)
    : name_(std::move(name)), dataDir_(std::move(dataDir))
{
    // A device whose test ended early must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec keeps the parent's ends out of this child and of devices started later.
    // Otherwise a stray copy of a write end would keep closing toChild_ from ending the child's
    // input.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // This replaces a KAVOLI_DATA_DIR given by the caller, so the child's folder always matches
    // dataDir().
    env["KAVOLI_DATA_DIR"] = dataDir_.string();
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        // An inherited entry is dropped when env has the same key, so that the child does not get
        // the variable twice. For "LANG=C" the key compared is "LANG".
        if (eq != std::string::npos && env.count(entry.substr(0, eq))) continue;
        variables.push_back(entry);
    }
    for (const auto& [key, value] : env)
        variables.push_back(key + "=" + value);
    // The pointers lead into the strings of variables, so that vector must be complete before this
    // one is filled.
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string path = program().string();
    std::vector<char*> argv = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn() returns the error number itself and does not set errno, hence strerror(failed)
    // below.
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // On a failed start pid_ stays -1, so alive() is false and stop() has nothing to do.
    if (failed != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ADD_FAILURE() << name_ << ": cannot start " << path << ": " << std::strerror(failed);
        return;
    }
    pid_ = pid;
    toChild_ = in[1];
    fromChild_ = out[0];
}

DeviceProcess::~DeviceProcess()
{
    if (pid_ > 0) stop();
}

// Bytes after the newline stay in buffer_ for the next call. The deadline is fixed once, so output
// arriving in small pieces does not extend the wait.
bool DeviceProcess::readLine(std::string& line, double seconds)
{
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
            line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        // The rest is cut to whole milliseconds, so less than 1 ms left counts as expired. This
        // also keeps a negative value, which means waiting for ever, away from poll().
        if (left <= 0) return false;
        pollfd p{fromChild_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 means that the child closed its output; an unfinished line is then not
        // returned.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

Json DeviceProcess::send(const std::string& line, double seconds)
{
    if (!alive()) return {{"ok", false}, {"error", name_ + " is not running"}};
    if (!writeAll(toChild_, line + "\n")) {
        dead_ = true;
        return {{"ok", false}, {"error", name_ + " does not read its commands"}};
    }
    std::string answer;
    if (!readLine(answer, seconds)) {
        // Once an answer is overdue the device cannot be used again: if it came late, it would be
        // taken for the answer to the next command.
        dead_ = true;
        return {{"ok", false}, {"error", name_ + " gave no answer to \"" + line + "\""}};
    }
    // With exceptions switched off, bad JSON comes back as a discarded value. The device stays
    // alive in that case, because its line was read in full.
    Json parsed = Json::parse(answer, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {{"ok", false}, {"error", name_ + " answered no JSON object: " + answer.substr(0, 200)}};
    return parsed;
}

Json DeviceProcess::expectOk(const std::string& line, double seconds)
{
    Json answer = send(line, seconds);
    // contains() is asked first because operator[] would add a null "ok" to the answer. A missing
    // or non-boolean "ok" counts as a failure, which is recorded without ending the test, and the
    // answer is still returned.
    const Json* ok = answer.is_object() && answer.contains("ok") ? &answer["ok"] : nullptr;
    if (!ok || !ok->is_boolean() || !ok->get<bool>())
        ADD_FAILURE() << name_ << ": \"" << line << "\" answered " << answer.dump().substr(0, 500);
    return answer;
}

int DeviceProcess::stop(double seconds)
{
    // A repeated call returns the status kept from the first one, or -1 if the child never
    // started.
    if (pid_ <= 0) return exitStatus_;
    if (!dead_) writeAll(toChild_, "quit\n");
    ::close(toChild_);
    toChild_ = -1;
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    pid_t done = 0;
    // waitpid() gives 0 while the child still runs. It is asked before the clock, so a child that
    // has already ended is reaped even with no time left.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Steady::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == pid_) {
        // A child ended by a signal is reported the way a shell does it: SIGSEGV, 11, gives 139.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exitStatus_ = -1;
    }
    ::close(fromChild_);
    fromChild_ = -1;
    pid_ = -1;
    dead_ = true;
    return exitStatus_;
}
