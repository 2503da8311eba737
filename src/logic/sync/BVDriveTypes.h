#pragma once
// What the Drive client's calls hand back: errors with their domain, code and Vietnamese text,
// and the result of a file lookup.

#include <functional>
#include <optional>
#include <string>

struct DriveError {
    std::string domain = "BVDrive"; // "BVDrive" for ours; transport errors keep their own
    long code = 0;
    std::string description;

    static DriveError make(long code, std::string description)
    {
        return DriveError{"BVDrive", code, std::move(description)};
    }
};

using OptionalError = std::optional<DriveError>;

// One file on Drive: its id and modification time, or none of either with no error when nothing
// was found and nothing failed.
struct DriveLookup {
    std::optional<std::string> fileId;
    std::optional<double> mtime;
    OptionalError error;
};

using DriveCompletion = std::function<void(bool ok, std::optional<std::string> message)>;
