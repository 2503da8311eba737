#pragma once
// Writing an exported file for the share sheet, shared by the invoice detail and the revenue
// reports: the file is written whole into the temporary folder, replacing one of the same name,
// and only a written file is shared.

#include <QString>

#include <filesystem>
#include <string>

class QWidget;

// Writes bytes atomically as fileName in the temporary folder and answers its path. When the
// write fails it shows "Xuất file chưa được" with the reason over `from` and answers an empty
// path: sharing then would hand on an older file of that name, or none.
std::filesystem::path BVWriteExportFile(QWidget* from, const std::string& fileName, const std::string& bytes);

// The alert of a file export that failed.
void BVShowFileExportError(QWidget* from, const QString& message);

// The share sheet of a written export; a file that no application opens shows the export's alert
// with the reason.
void BVShareExportFile(QWidget* from, const std::filesystem::path& path);
