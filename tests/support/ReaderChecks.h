#pragma once
// Checks of written files by real readers: unzip for the archive and its CRCs, and openpyxl
// (the system interpreter's) for workbooks. Tests write the files under KavoliTest's tempDir().

#include "Json.h"
#include "TestEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A clean installation whose tests hand files to the readers below.
class ReaderCheckTest : public KavoliTest {
  protected:
    // Writes bytes to tempDir()/name and returns that path.
    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        writeText(tempDir() / name, bytes);
        return tempDir() / name;
    }
};

struct ReaderVerdict {
    bool ok = false;
    std::string output; // what the reader printed, for the failure message
};
// `unzip -t`: ok when every entry's CRC and size check out.
ReaderVerdict unzipTest(const std::filesystem::path& archive);

struct UnzipEntry {
    std::string name;
    std::string method; // "Stored" for an uncompressed entry
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    std::string dateTime; // "1980-01-01 00:00"
};
// `unzip -v`: the entries in archive order.
std::vector<UnzipEntry> unzipListing(const std::filesystem::path& archive);

// The entry names as Python's zipfile decodes them (tests/tools/zip_names.py), in archive order; a
// JSON list, or {"error": text} when the archive or a CRC is bad.
Json zipfileNames(const std::filesystem::path& archive);

// The workbook as openpyxl reads it (tests/tools/xlsx_check.py): {"sheets": [names], "widths":
// {letter: width}, "maxRow": n, "cells": {ref: {"value", "type", "bold", "size"}}, "warnings":
// [texts]} of the first sheet, or {"error": text} when it does not open.
Json readWorkbook(const std::filesystem::path& xlsx);
