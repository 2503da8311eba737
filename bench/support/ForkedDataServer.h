#pragma once
// A stand-in account server for benchmarks, in a child process of its own so that what it holds
// and copies while answering never counts in the benchmark's memory: GET "/api/data" answers the
// bytes it was started with, PUT "/api/data" answers {"version": putVersion}. Gone with the object.

#include <string>
#include <sys/types.h>

class ForkedDataServer {
  public:
    ForkedDataServer(const std::string& getAnswer, long long putVersion);
    ~ForkedDataServer();
    ForkedDataServer(const ForkedDataServer&) = delete;
    ForkedDataServer& operator=(const ForkedDataServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    pid_t child_ = -1;
    int port_ = 0;
};
