/*
 * Turns a Drive version's ids into appProperties or comma-joined text and back, keeping out
 * whatever does not read as an id when they come in. Order carries the meaning: the first id is
 * the version's own upload and the rest are what it was made on, so madeOnBy puts the new id in
 * front and appProperties splits the first from the others. The lists are cut from the far end,
 * which loses the oldest uploads first.
 */
#include "BVDriveVersion.h"

#include "BVDriveEncoders.h"

#include <algorithm>

namespace {

constexpr const char kUploadKey[] = "kavoliUpload";
// The key's 13 bytes, eight ids of 12 and seven commas make 116; a ninth id with its comma would
// bring it to 129, past the 124.
constexpr const char kBasedOnKey[] = "kavoliBasedOn";
// Drive allows 124 bytes for an appProperties key and its value together: eight ids of 12
// characters and their commas fit beside "kavoliBasedOn".
constexpr std::size_t kBasedOnIds = 8;
constexpr std::size_t kIdLimit = 64;

bool isUploadId(std::string_view id)
{
    return !id.empty() && id.size() <= kIdLimit && BVIsDriveId(id);
}

// The ids of a comma list that read as ids, at most limit of them.
std::vector<std::string> idsOf(std::string_view text, std::size_t limit)
{
    // The limit counts accepted ids, so an empty or unreadable piece is skipped without using up a
    // place.
    std::vector<std::string> ids;
    while (!text.empty() && ids.size() < limit) {
        const auto comma = text.find(',');
        const std::string_view id = text.substr(0, comma);
        if (isUploadId(id)) ids.emplace_back(id);
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the last piece
        // would be read over and over.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

std::string joined(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to)
{
    std::string text;
    for (auto it = from; it != to; ++it) {
        if (!text.empty()) text += ',';
        text += *it;
    }
    return text;
}

} // namespace

bool BVDriveVersion::holds(std::string_view uploadId) const
{
    return std::find(ids.begin(), ids.end(), uploadId) != ids.end();
}

BVDriveVersion BVDriveVersion::madeOnBy(const std::string& uploadId) const
{
    BVDriveVersion next;
    next.ids.push_back(uploadId);
    // On top of nine ids the new version holds its own and the eight newest; the ninth falls off.
    for (std::size_t i = 0; i < ids.size() && i < kBasedOnIds; ++i)
        next.ids.push_back(ids[i]);
    return next;
}

Json BVDriveVersion::appProperties(bool update) const
{
    Json properties = Json::object();
    // The lines below take front() and begin() + 1, which an empty list does not have.
    if (!known()) return properties;
    properties[kUploadKey] = ids.front();
    const auto last = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), kBasedOnIds + 1));
    const std::string basedOn = joined(ids.begin() + 1, last);
    if (!basedOn.empty())
        properties[kBasedOnKey] = basedOn;
    else if (update)
        properties[kBasedOnKey] = nullptr;
    return properties;
}

BVDriveVersion BVDriveVersion::fromMetadata(const Json& metadata)
{
    BVDriveVersion version;
    const Json properties = objectForKey(metadata, "appProperties");
    const auto upload = stringForKey(properties, kUploadKey);
    // Without its own upload id the version stays unknown, even when "kavoliBasedOn" could be
    // read.
    if (!upload || !isUploadId(*upload)) return version;
    version.ids.push_back(*upload);
    for (auto& id : idsOf(stringForKey(properties, kBasedOnKey).value_or(""), kBasedOnIds))
        version.ids.push_back(std::move(id));
    return version;
}

std::string BVDriveVersion::text() const
{
    return joined(ids.begin(), ids.end());
}

BVDriveVersion BVDriveVersion::fromText(std::string_view text)
{
    return BVDriveVersion{idsOf(text, kBasedOnIds + 1)};
}

std::string BVDriveVersion::newUploadId()
{
    return BVRandomLabel(9);
}
