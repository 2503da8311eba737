#pragma once
// Browser sign-in, the desktop form of a web-authentication session: a one-shot listener on
// 127.0.0.1 (ephemeral port) receives the sign-in page's redirect. The caller builds its sign-in
// address with redirectURI(), start() opens it in the system browser, and the completion gets
// the full callback URL on the main loop. Only a GET of exactly the redirect path ends the
// session (anything else gets 404); the browser then sees a fixed page that echoes nothing and
// the listener closes. The session is cancelled (code 1) after 10 minutes on the run loop's
// clock, by cancel(), or when another session starts. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

class WebAuthSession : public std::enable_shared_from_this<WebAuthSession> {
  public:
    struct Error {
        int code = 0; // kCancelled when the sign-in was abandoned
        std::string description;
    };
    static constexpr int kCancelled = 1;
    static constexpr double kTimeoutSeconds = 600;
    static constexpr const char* kRedirectPath = "/oauth2redirect";
    static constexpr const char* kDonePage =
        "Kavoli đã nhận kết quả đăng nhập. Bạn có thể đóng trang này và quay lại ứng dụng.";

    // Opens url in the browser; false when it could not.
    using Opener = std::function<bool(const std::string& url)>;
    // Exactly one of callbackURL and error is set.
    using Completion =
        std::function<void(std::optional<std::string> callbackURL, std::optional<Error> error)>;

    // A session listening on 127.0.0.1, or null when no listener could be made.
    static std::shared_ptr<WebAuthSession> create();
    // Replaces the browser opener (null restores the default, xdg-open without a shell).
    static void setOpener(Opener opener);

    ~WebAuthSession();
    // "http://127.0.0.1:<port>/oauth2redirect".
    std::string redirectURI() const;
    // Cancels any other session, opens url and waits for the redirect. False, with the listener
    // closed and the completion never called, when the opener fails or the session already ran.
    bool start(const std::string& url, Completion completion);
    // Ends a started session with kCancelled; nothing happens once it has completed.
    void cancel();

  private:
    struct State;
    WebAuthSession() = default;
    std::shared_ptr<State> state_;
};
