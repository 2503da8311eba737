/*
 * Builds the body and the matching content type of a multipart upload. The same boundary string
 * has to go into both, or the receiver cannot split the parts.
 */
#include "BVDriveMultipart.h"

#include "BVDriveEncoders.h"

std::string BVDriveMultipartBoundary(const std::string& prefix)
{
    return prefix + BVRandomLabel(12);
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
    // This leading CR LF belongs to the delimiter, so the content keeps its exact bytes.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

std::string BVDriveMultipartContentType(const std::string& boundary)
{
    return "multipart/related; boundary=" + boundary;
}
