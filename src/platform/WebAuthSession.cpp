#include "WebAuthSession.h"

#include "RunLoop.h"

#include <httplib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// Opens url with the desktop's xdg-open, passed as one argument and never through a shell.
bool openWithXdgOpen(const std::string& url)
{
    char program[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

std::mutex& globalMutex()
{
    static std::mutex m;
    return m;
}

WebAuthSession::Opener& installedOpener()
{
    static WebAuthSession::Opener opener;
    return opener;
}

} // namespace

struct WebAuthSession::State : std::enable_shared_from_this<WebAuthSession::State> {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    bool accepted = false; // the redirect came (listener side)
    bool started = false;
    bool finished = false; // completed or cancelled (main thread)
    Completion completion;
    std::shared_ptr<RunLoop> loop;
    RunLoop::TimerId timer = 0;

    // The session started last; starting another cancels it.
    static std::weak_ptr<State>& current()
    {
        static std::weak_ptr<State> session;
        return session;
    }

    void closeListener()
    {
        server.stop();
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    }

    // Ends the session once; the completion runs on the main loop.
    void finish(std::optional<std::string> url, std::optional<Error> error)
    {
        if (finished) return;
        finished = true;
        if (timer && loop) loop->cancel(timer);
        timer = 0;
        closeListener();
        Completion done = std::move(completion);
        completion = nullptr;
        if (done && loop)
            loop->post([done = std::move(done), url = std::move(url), error = std::move(error)] {
                done(url, error);
            });
    }
};

std::shared_ptr<WebAuthSession> WebAuthSession::create()
{
    auto session = std::shared_ptr<WebAuthSession>(new WebAuthSession());
    auto state = std::make_shared<State>();
    session->state_ = state;
    // Taken before the listener runs, so that its thread only reads it.
    state->loop = RunLoop::mainPointer();
    std::weak_ptr<State> weak = state;
    state->server.set_keep_alive_max_count(1);
    state->server.set_pre_routing_handler([weak](const httplib::Request& req, httplib::Response& res) {
        auto s = weak.lock();
        bool accept = false;
        if (s && req.method == "GET" && req.path == kRedirectPath) {
            std::lock_guard lock(s->mutex);
            accept = !s->accepted;
            s->accepted = true;
        }
        if (!accept) {
            res.status = 404;
            res.set_content("", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_content(
            std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Kavoli</title></head>"
                        "<body><p>") +
                kDonePage + "</p></body></html>",
            "text/html; charset=utf-8");
        const std::string url = "http://127.0.0.1:" + std::to_string(s->port) + req.target;
        if (s->loop)
            s->loop->post([weak, url] {
                if (auto live = weak.lock()) live->finish(url, std::nullopt);
            });
        return httplib::Server::HandlerResponse::Handled;
    });
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0) return nullptr;
    state->thread = std::thread([s = state.get()] { s->server.listen_after_bind(); });
    // Closing before the listener runs would miss it: wait (bounded) until it does.
    for (int i = 0; i < 5000 && !state->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!state->server.is_running()) {
        state->server.stop();
        state->thread.join();
        return nullptr;
    }
    return session;
}

void WebAuthSession::setOpener(Opener opener)
{
    std::lock_guard lock(globalMutex());
    installedOpener() = std::move(opener);
}

WebAuthSession::~WebAuthSession()
{
    // Abandoned: the listener closes and the completion is never called.
    if (!state_) return;
    state_->finished = true;
    if (state_->timer && state_->loop) state_->loop->cancel(state_->timer);
    state_->closeListener();
}

std::string WebAuthSession::redirectURI() const
{
    return "http://127.0.0.1:" + std::to_string(state_->port) + kRedirectPath;
}

bool WebAuthSession::start(const std::string& url, Completion completion)
{
    State& s = *state_;
    if (s.started || s.finished) return false;
    s.started = true;
    {
        std::lock_guard lock(globalMutex());
        if (auto previous = State::current().lock(); previous && previous != state_)
            previous->finish(std::nullopt, Error{kCancelled, "Đã huỷ đăng nhập"});
        State::current() = state_;
    }
    Opener opener;
    {
        std::lock_guard lock(globalMutex());
        opener = installedOpener();
    }
    const bool opened = opener ? opener(url) : openWithXdgOpen(url);
    if (!opened) {
        s.finished = true;
        s.closeListener();
        return false;
    }
    s.completion = std::move(completion);
    std::weak_ptr<State> weak = state_;
    s.timer = s.loop->after(kTimeoutSeconds, [weak] {
        if (auto live = weak.lock()) {
            live->timer = 0;
            live->finish(std::nullopt, Error{kCancelled, "Đã huỷ đăng nhập"});
        }
    });
    return true;
}

void WebAuthSession::cancel()
{
    if (state_->started) state_->finish(std::nullopt, Error{kCancelled, "Đã huỷ đăng nhập"});
}
