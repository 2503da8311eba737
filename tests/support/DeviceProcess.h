#pragma once
// Test side of the headless device program (kavoli-device): starts it as a child process with its
// own data folder, sends one command a line and reads one JSON answer a line, every wait bounded in
// real time. The child inherits this process's environment (so FakeGoogle::pointSettingsHere()
// reaches it) plus KAVOLI_DATA_DIR and the extra variables given. A device that does not answer in
// time or ends is marked dead, and its answers say so ({"ok": false, "error": ...}).

#include "Json.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

class DeviceProcess {
  public:
    // The program the test build makes.
    static std::filesystem::path program();

    DeviceProcess(std::string name, std::filesystem::path dataDir,
                  std::map<std::string, std::string> env = {});
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess&) = delete;
    DeviceProcess& operator=(const DeviceProcess&) = delete;

    // Started and not yet ended or timed out.
    bool alive() const { return pid_ > 0 && !dead_; }
    const std::string& name() const { return name_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // Sends one command line and waits at most seconds for its answer.
    Json send(const std::string& line, double seconds = 60);
    // send() that also records a failed answer as a test failure naming the device and the line.
    Json expectOk(const std::string& line, double seconds = 60);

    // Sends "quit" and waits (bounded) for the exit; kills the child when it does not end. The exit
    // status (0 for a clean exit; sanitizer reports end it otherwise), or -1 when it was killed.
    int stop(double seconds = 30);

  private:
    bool readLine(std::string& line, double seconds);

    std::string name_;
    std::filesystem::path dataDir_;
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    std::string buffer_;
    bool dead_ = false;
    int exitStatus_ = -1;
};
