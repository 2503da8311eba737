#include "ForkedDataServer.h"

#include "HttpClient.h"

#include <httplib.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

ForkedDataServer::ForkedDataServer(const std::string& getAnswer, long long putVersion)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    child_ = fork();
    if (child_ == 0) {
        close(pipeFds[0]);
        httplib::Server server;
        server.set_payload_max_length(kHttpBodyLimit);
        server.Get("/api/data", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(getAnswer, "application/json");
        });
        server.Put("/api/data", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"version\":" + std::to_string(putVersion) + "}", "application/json");
        });
        int port = server.bind_to_any_port("127.0.0.1");
        if (write(pipeFds[1], &port, sizeof port) != sizeof port) _exit(1);
        close(pipeFds[1]);
        server.listen_after_bind();
        _exit(0);
    }
    close(pipeFds[1]);
    if (child_ > 0 && read(pipeFds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(pipeFds[0]);
}

ForkedDataServer::~ForkedDataServer()
{
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
}
