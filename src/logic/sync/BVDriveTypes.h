#pragma once
// What the Drive client's calls hand back: errors with their domain, code and Vietnamese text,
// and the result of a file lookup.

#include "BVDriveVersion.h"

#include <functional>
#include <optional>
#include <string>

struct DriveError {
    std::string domain = "BVDrive"; // "BVDrive" for ours; transport errors keep their own
    long code = 0;
    std::string description;
    std::string reason; // Google's "errors[0].reason" of an HTTP error answer, when it gave one

    static DriveError make(long code, std::string description)
    {
        return DriveError{"BVDrive", code, std::move(description), {}};
    }
};

using OptionalError = std::optional<DriveError>;

// One file on Drive: its id, modification time and the uploads its version holds, or none of
// either with no error when nothing was found and nothing failed.
struct DriveLookup {
    std::optional<std::string> fileId;
    std::optional<double> mtime;
    OptionalError error;
    BVDriveVersion version;

    static DriveLookup failure(OptionalError error)
    {
        DriveLookup lookup;
        lookup.error = std::move(error);
        return lookup;
    }
};

using DriveCompletion = std::function<void(bool ok, std::optional<std::string> message)>;

// One data file of the shared name that the signed-in account can see on Drive (its own included).
struct SharedFileCandidate {
    std::string fileId;
    std::string ownerEmail;  // the first owner's address; empty when missing
    double modifiedTime = 0; // seconds since 1970; 0 when missing or unreadable
    bool canEdit = false;
    bool ownedByMe = false;
};
