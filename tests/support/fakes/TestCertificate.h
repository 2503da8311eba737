#pragma once
// A self-signed certificate for a TLS test server, made with OpenSSL for the test that uses it.

#include <filesystem>
#include <optional>

struct TestCertificate {
    std::filesystem::path certFile; // PEM; also the CA file that trusts it
    std::filesystem::path keyFile;  // PEM
};

// Writes cert.pem and key.pem into folder: valid for a day for 127.0.0.1 and localhost.
std::optional<TestCertificate> makeSelfSignedCertificate(const std::filesystem::path& folder);
