#pragma once
// The multipart/related bodies that create a file on Drive from its metadata and its content.

#include "Json.h"

#include <string>
#include <string_view>

// prefix followed by 16 base64url characters from 12 random bytes, new for every request.
std::string BVDriveMultipartBoundary(const std::string& prefix);

// "--B", the metadata part (JSON), "--B", the content part of mediaType, the closing "--B--";
// every line ends with CR LF.
std::string BVDriveMultipartRelated(const std::string& boundary, const Json& metadata,
                                    const std::string& mediaType, std::string_view content);

// The request's content type for a body made with boundary.
std::string BVDriveMultipartContentType(const std::string& boundary);
