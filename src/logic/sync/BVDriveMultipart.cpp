#include "BVDriveMultipart.h"

#include "BVDriveEncoders.h"
#include "Uuid.h"

std::string BVDriveMultipartBoundary(const std::string& prefix)
{
    if (auto random = BVRandomBase64URL(12)) return prefix + *random;
    // A boundary only has to differ from the content; it need not be secret.
    std::string uuid;
    for (char c : makeUuid())
        if (c != '-') uuid += c;
    return prefix + uuid.substr(0, 16);
}

std::string BVDriveMultipartRelated(const std::string& boundary, const Json& metadata,
                                    const std::string& mediaType, std::string_view content)
{
    std::string body;
    body.reserve(content.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Type: application/json; charset=UTF-8\r\n\r\n";
    body += dumpJson(metadata);
    body += "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Type: " + mediaType + "\r\n\r\n";
    body += content;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

std::string BVDriveMultipartContentType(const std::string& boundary)
{
    return "multipart/related; boundary=" + boundary;
}
