#pragma once
// One headless device: the app's logic without screens, on a virtual-time run loop, with its own
// data folder (KAVOLI_DATA_DIR, settings and documents together) and its secrets in a file of that
// folder, so that a restart keeps its sign-in. Settings of the services come from the environment
// (KAVOLI_GOOGLE_*). Between commands the loop keeps running what arrives from other threads (request
// answers), but the virtual clock moves only by "advance".
//
// Environment: KAVOLI_DATA_DIR (required), KAVOLI_DEVICE_CLOCK (seconds since 1970 for the virtual
// clock at the first start; a restart resumes from the clock the device had).

#include "Json.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class FakeBrowser;
class ManualRunLoop;

class Device {
  public:
    Device();
    ~Device();

    // Sets the process up as the app does at launch; false with a reason on stderr when it cannot.
    bool launch();
    // Reads commands from stdin until "quit" or the end of input; returns the exit status.
    int serve(bool announceRestart);

    ManualRunLoop& loop() { return *loop_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // The invoice form holds unsaved edits (its dirty check answers this).
    bool formDirty = false;

    // Runs the loop (real time passes, the virtual clock does not) until predicate holds, at most
    // seconds; whether it held.
    bool pumpUntil(const std::function<bool()>& predicate, double seconds);
    // Starts an operation that reports through a completion (ok, message) and waits for it, at most
    // seconds of real time: {"ok", "message"}, or a failure "no answer within N s".
    Json
    awaitCompletion(const std::function<void(std::function<void(bool, std::optional<std::string>)>)>& start,
                    double seconds);

    // Moves the virtual clock and remembers it for a restart.
    void advance(double seconds);
    // Replaces this process with a fresh start of the program on the same folder; returns only on
    // failure.
    Json restart();
    void requestQuit() { quit_ = true; }

    // One command line in, one JSON answer out.
    Json execute(const std::string& line);

  private:
    void saveClock() const;

    std::shared_ptr<ManualRunLoop> loop_;
    std::unique_ptr<FakeBrowser> browser_;
    std::filesystem::path dataDir_;
    bool quit_ = false;
};
