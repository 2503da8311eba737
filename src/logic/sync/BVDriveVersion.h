#pragma once
// Which uploads a version of the data file on Drive holds. Every upload writes, in the file's
// appProperties (set with the content in one request), a new id of its own under "kavoliUpload"
// and the ids of the version it was made on, newest first, under "kavoliBasedOn". Drive has no
// conflict test: an upload whose lookup came before another device's upload landed replaces that
// upload unseen. The device whose upload was replaced tells it from the newer version's ids, which
// lack its own last upload.

#include "Json.h"

#include <string>
#include <string_view>
#include <vector>

struct BVDriveVersion {
    // This version's upload first, then the uploads it was made on, newest first; empty when the
    // file did not say (written by a client that does not keep them).
    std::vector<std::string> ids;

    bool known() const { return !ids.empty(); }
    bool holds(std::string_view uploadId) const;

    // The version an upload with uploadId makes on top of this one (the ids it carries are bounded).
    BVDriveVersion madeOnBy(const std::string& uploadId) const;
    // The appProperties that tell this version (empty object when it is not known). For an update
    // of a file a version made on nothing says so with a null "kavoliBasedOn", which removes the
    // ids an earlier upload left there; a new file needs no such key.
    Json appProperties(bool update = false) const;
    // From a file's metadata as Drive answers it; unknown when it has no readable "kavoliUpload".
    static BVDriveVersion fromMetadata(const Json& metadata);

    // The ids joined by "," (as kept in the settings), and back.
    std::string text() const;
    static BVDriveVersion fromText(std::string_view text);

    // A new upload id (random, 12 base64url characters).
    static std::string newUploadId();
};
