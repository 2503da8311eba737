#pragma once
// The generated document (of the benchmarks' size setting) as the data file of a scratch
// installation.

#include "GeneratedYears.h"
#include "Json.h"
#include "ScratchInstallation.h"

#include <string>

class DocumentOnDisk {
public:
    explicit DocumentOnDisk(const std::string& name, const FiveYearDocumentOptions& options = benchmarkOptions());

    // Puts the generated document back as a new file, so the next read parses it.
    void reset() const;

    const ScratchInstallation scratch; // first: the folders exist before the file is written
    const Json document;
    const std::string bytes;
};
