#pragma once
// Google's token endpoint, userinfo and the Drive files the backup engine uses, in memory on
// 127.0.0.1, for the Drive engine's tests. Modification times come from a counter that moves one
// second with every write, so equal and later times are the test's to choose.

#include "FakeHttpServer.h"
#include "Json.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
#include <string>

class DriveFake : public FakeHttpServer {
  public:
    struct File {
        std::string name, mimeType, content;
        std::vector<std::string> parents;
        double modifiedTime = 0;
        bool trashed = false;
        bool appData = false;
        Json appProperties = Json::object(); // as the uploads set them, key by key
    };

    DriveFake();

    // Points the engine's Google addresses at this server (environment of the test process).
    void install();

    // Files.
    std::string addFile(File file);
    std::optional<File> file(const std::string& id) const;
    void setTrashed(const std::string& id, bool trashed);
    void removeFile(const std::string& id);
    void setModifiedTime(const std::string& id, double seconds);
    // New content, ten seconds later, as another device's upload leaves it.
    void writeAsAnotherDevice(const std::string& id, std::string content);
    std::size_t fileCount() const;
    // The id of the first non-trashed file of that name, or "".
    std::string idOfFile(const std::string& name) const;

    // Tokens. The next code exchange answers exchangeAnswer (default: tokens, one hour, both scopes);
    // set between requests, under the lock the server's thread reads them with.
    void setExchange(Json exchangeAnswer, bool userinfoFails);
    void setRefreshLifetime(double seconds);

    std::string lastMultipartContentType() const;
    std::string lastMultipartBody() const;
    // Form fields of the last token request.
    std::map<std::string, std::string> lastTokenRequest() const;
    static std::string timeText(double seconds);

  private:
    FakeResponse list(const FakeRequest& request);
    FakeResponse metadataOrContent(const FakeRequest& request);
    bool authorised(const FakeRequest& request) const;

    mutable std::mutex mutex_;
    Json exchangeAnswer_;
    double refreshLifetime_ = 3600;
    std::string email_ = "chu@example.com";
    bool userinfoFails_ = false;
    std::map<std::string, File> files_;
    int nextId_ = 1;
    double clock_ = 1767225600; // 2026-01-01T00:00:00Z
    std::set<std::string> accessTokens_;
    std::string refreshToken_ = "google-refresh"; // the fixture's signed-in device
    int issued_ = 0;
    std::string multipartType_, multipartBody_;
    std::map<std::string, std::string> tokenRequest_;
};
