#pragma once
// The lock that makes one data folder one running app. The kernel's file lock says whether a
// process of this machine holds the folder now, so a lock left by a crash or a reused process
// number never stands in the way. The lock file also names the holder's machine while it runs:
// a folder on a stick or a shared disk may be locked by a machine whose locks this one cannot
// see, so a name of another machine left in it is the person's to judge. A normal end clears it.

#include "FileLock.h"

#include <filesystem>
#include <optional>
#include <string>

class InstanceLock {
  public:
    enum class Outcome {
        Taken,              // this start holds the folder
        LeftByOtherMachine, // held here, but another machine's run never cleared its name: ask first
        HeldHere,           // a process of this machine holds the folder
        HeldElsewhere,      // held, and the file names another machine
        NoLock,             // the folder takes no lock file; nothing is held
    };

    // Tries the lock once, without waiting.
    static InstanceLock tryTake(const std::filesystem::path& lockFile);

    Outcome outcome() const { return outcome_; }
    // The machine the lock file names when it is not this one (both "other machine" outcomes).
    const std::string& otherMachine() const { return otherMachine_; }
    // Why the folder takes no lock (NoLock).
    const std::string& error() const { return error_; }
    // After LeftByOtherMachine, when the person chose to open anyway: the file names this machine.
    void takeOver();

    // This machine's name as the lock file writes it.
    static std::string thisMachine();

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

  private:
    InstanceLock() = default;
    void record();

    std::filesystem::path file_;
    std::optional<FileLock> lock_;
    Outcome outcome_ = Outcome::NoLock;
    std::string otherMachine_;
    std::string error_;
    bool recorded_ = false; // the file names this run, and is cleared when it ends
};
