#include "WebAuthSession.h"

#include "HttpClient.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class WebAuthSessionTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        WebAuthSession::setOpener([this](const std::string& url) {
            opened.push_back(url);
            return openerWorks;
        });
    }
    void TearDown() override
    {
        WebAuthSession::setOpener(nullptr);
        KavoliTest::TearDown();
    }

    // Starts session; its outcome lands in callbackURL / error.
    bool start(WebAuthSession& session)
    {
        return session.start("https://accounts.example/auth?x=1", [this](auto url, auto err) {
            ++completions;
            callbackURL = url;
            error = err;
        });
    }

    // What a browser gets for url.
    HttpResponse browse(const std::string& url, const std::string& method = "GET")
    {
        std::optional<HttpResponse> out;
        HttpRequest r;
        r.method = method;
        r.url = url;
        HttpClient::shared().send(r, [&](HttpResponse resp) { out = std::move(resp); });
        EXPECT_TRUE(loop().runUntil([&] { return out.has_value(); }, 10));
        return out.value_or(HttpResponse{});
    }

    std::vector<std::string> opened;
    bool openerWorks = true;
    int completions = 0;
    std::optional<std::string> callbackURL;
    std::optional<WebAuthSession::Error> error;
};

TEST_F(WebAuthSessionTest, OnlyAGetOfTheRedirectPathEndsItOnce)
{
    auto session = WebAuthSession::create();
    ASSERT_TRUE(session);
    const std::string redirect = session->redirectURI();
    ASSERT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u);
    ASSERT_EQ(redirect.substr(redirect.size() - 15), "/oauth2redirect");
    ASSERT_TRUE(start(*session));
    EXPECT_EQ(opened, std::vector<std::string>{"https://accounts.example/auth?x=1"});

    const std::string base = redirect.substr(0, redirect.size() - 15);
    EXPECT_EQ(browse(base + "/").status, 404);
    EXPECT_EQ(browse(base + "/oauth2redirect/x?code=a").status, 404);
    EXPECT_EQ(browse(base + "/oauth2redirectx?code=a").status, 404);
    EXPECT_EQ(browse(redirect + "?code=a", "POST").status, 404);
    loop().runPending();
    EXPECT_EQ(completions, 0);

    HttpResponse page = browse(redirect + "?code=c%2F1&state=s&note=%3Cb%3Ehi%3C%2Fb%3E");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(WebAuthSession::kDonePage), std::string::npos);
    EXPECT_EQ(page.body.find("hi"), std::string::npos) << "the page echoes nothing";
    EXPECT_EQ(page.body.find("c%2F1"), std::string::npos);
    ASSERT_TRUE(loop().runUntil([&] { return completions > 0; }, 10));
    EXPECT_EQ(callbackURL, redirect + "?code=c%2F1&state=s&note=%3Cb%3Ehi%3C%2Fb%3E");
    EXPECT_FALSE(error);

    // One shot: the listener is gone.
    HttpResponse again = browse(redirect + "?code=b");
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->kind, HttpError::Kind::CannotConnect);
    loop().runPending();
    EXPECT_EQ(completions, 1);
}

TEST_F(WebAuthSessionTest, ListensOnTheIPv4LoopbackOnly)
{
    auto session = WebAuthSession::create();
    ASSERT_TRUE(session);
    ASSERT_TRUE(start(*session));
    const std::string redirect = session->redirectURI();
    const std::string port = redirect.substr(17, redirect.find('/', 17) - 17);
    HttpResponse v6 = browse("http://[::1]:" + port + "/oauth2redirect?code=a");
    ASSERT_TRUE(v6.error);
    EXPECT_EQ(v6.error->kind, HttpError::Kind::CannotConnect);
}

TEST_F(WebAuthSessionTest, CancelledByTheCallerByTimeAndByANewSession)
{
    struct Case {
        const char* name;
        std::function<void(WebAuthSession&)> end;
    };
    std::shared_ptr<WebAuthSession> newer;
    const Case cases[] = {
        {"cancel()", [](WebAuthSession& s) { s.cancel(); }},
        {"ten minutes",
         [this](WebAuthSession&) {
             loop().advance(WebAuthSession::kTimeoutSeconds - 1);
             loop().runPending();
             EXPECT_EQ(completions, 0) << "not before ten minutes";
             loop().advance(1);
         }},
        {"a new session",
         [&newer](WebAuthSession&) {
             newer = WebAuthSession::create();
             ASSERT_TRUE(newer);
             EXPECT_TRUE(newer->start("https://accounts.example/auth", [](auto, auto) {}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        completions = 0;
        error.reset();
        auto session = WebAuthSession::create();
        ASSERT_TRUE(session);
        ASSERT_TRUE(start(*session));
        c.end(*session);
        loop().runPending();
        ASSERT_EQ(completions, 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, WebAuthSession::kCancelled);
        EXPECT_FALSE(callbackURL);
        HttpResponse late = browse(session->redirectURI() + "?code=a");
        ASSERT_TRUE(late.error) << "the listener closed";
        session->cancel(); // a second end changes nothing
        loop().runPending();
        EXPECT_EQ(completions, 1);
        newer.reset();
    }
}

TEST_F(WebAuthSessionTest, AFailingOpenerEndsItUnstarted)
{
    openerWorks = false;
    auto session = WebAuthSession::create();
    ASSERT_TRUE(session);
    EXPECT_FALSE(start(*session));
    HttpResponse r = browse(session->redirectURI() + "?code=a");
    ASSERT_TRUE(r.error);
    loop().advance(WebAuthSession::kTimeoutSeconds + 1);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(start(*session)) << "a session runs once";
}

} // namespace
