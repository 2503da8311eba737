#pragma once
// The photo library of a desktop: a "Kavoli" folder in the user's pictures folder.

#include <QImage>
#include <QString>

namespace PhotoLibrary {

// The folder images go to (created on demand).
QString folder();
// Points the library somewhere else (tests); an empty text restores the pictures folder.
void setFolder(const QString& path);
// Adds image as a new file named after baseName ("PNG" or "JPG"); an existing file is never replaced.
// Returns the file's path, or an empty text with *error set.
QString save(const QImage& image, const QString& baseName, const char* format, QString* error);

} // namespace PhotoLibrary
