#include "QtTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt's texts by context and source text, as Qt's widgets ask for them. The menus' "&" marks are
// dropped: the app offers no keyboard mnemonics.
const QHash<QString, QString>& qtTextTable()
{
    static const QHash<QString, QString> texts = [] {
        struct Entry {
            const char* context;
            const char* source;
            const char* vietnamese;
        };
        static const Entry entries[] = {
            {"QFileDialog", "Look in:", "Tìm trong:"},
            {"QFileDialog", "File &name:", "Tên tệp:"},
            {"QFileDialog", "Files of type:", "Loại tệp:"},
            {"QFileDialog", "Directory:", "Thư mục:"},
            {"QFileDialog", "&Open", "Mở"},
            {"QFileDialog", "&Save", "Lưu"},
            {"QFileDialog", "&Choose", "Chọn"},
            {"QFileDialog", "Open", "Mở"},
            {"QFileDialog", "Save As", "Lưu thành"},
            {"QFileDialog", "Find Directory", "Chọn thư mục"},
            {"QFileDialog", "All Files (*)", "Mọi tệp (*)"},
            {"QFileDialog", "Directories", "Thư mục"},
            {"QFileDialog", "Files", "Tệp"},
            {"QFileDialog", "Back", "Lùi"},
            {"QFileDialog", "Forward", "Tới"},
            {"QFileDialog", "Parent Directory", "Thư mục cha"},
            {"QFileDialog", "Go back", "Quay lại"},
            {"QFileDialog", "Go forward", "Đi tới"},
            {"QFileDialog", "Go to the parent directory", "Lên thư mục cha"},
            {"QFileDialog", "Create New Folder", "Tạo thư mục mới"},
            {"QFileDialog", "Create a New Folder", "Tạo một thư mục mới"},
            {"QFileDialog", "New Folder", "Thư mục mới"},
            {"QFileDialog", "List View", "Dạng danh sách"},
            {"QFileDialog", "Detail View", "Dạng chi tiết"},
            {"QFileDialog", "Change to list view mode", "Xem dạng danh sách"},
            {"QFileDialog", "Change to detail view mode", "Xem dạng chi tiết"},
            {"QFileDialog", "Sidebar", "Thanh bên"},
            {"QFileDialog", "List of places and bookmarks", "Các nơi và dấu trang"},
            {"QFileDialog", "Recent Places", "Nơi mở gần đây"},
            {"QFileDialog", "&Rename", "Đổi tên"},
            {"QFileDialog", "&Delete", "Xoá"},
            {"QFileDialog", "Show &hidden files", "Hiện tệp ẩn"},
            {"QFileDialog", "&New Folder", "Thư mục mới"},
            {"QFileDialog", "Show ", "Hiện "},
            {"QFileDialog", "Delete", "Xoá"},
            {"QFileDialog", "Are you sure you want to delete '%1'?", "Xoá “%1”?"},
            {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
             "“%1” đang được bảo vệ chống ghi.\nVẫn xoá?"},
            {"QFileDialog", "Could not delete directory.", "Không xoá được thư mục."},
            {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "“%1” đã có.\nThay tệp đó?"},
            {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
             "%1\nKhông tìm thấy tệp.\nHãy kiểm tra lại tên tệp."},
            {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
             "%1\nKhông tìm thấy thư mục.\nHãy kiểm tra lại tên thư mục."},
            {"QFileDialog", "Remove", "Bỏ khỏi danh sách"},
            {"QFileDialog", "My Computer", "Máy tính"},
            {"QFileDialog", "Computer", "Máy tính"},
            {"QFileSystemModel", "Name", "Tên"},
            {"QFileSystemModel", "Size", "Cỡ"},
            {"QFileSystemModel", "Type", "Loại"},
            {"QFileSystemModel", "Kind", "Loại"},
            {"QFileSystemModel", "Date Modified", "Ngày sửa"},
            {"QFileSystemModel", "Computer", "Máy tính"},
            {"QFileSystemModel", "My Computer", "Máy tính"},
            {"QFileSystemModel", "%1 bytes", "%1 byte"},
            {"QFileSystemModel", "Invalid filename", "Tên tệp không hợp lệ"},
            {"QFileSystemModel",
             "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no "
             "punctuation marks.",
             "<b>Không dùng được tên \"%1\".</b><p>Hãy đặt tên khác, ngắn hơn hoặc không có dấu câu."},
            {"QAbstractFileIconProvider", "Drive", "Ổ đĩa"},
            {"QAbstractFileIconProvider", "Folder", "Thư mục"},
            {"QAbstractFileIconProvider", "File", "Tệp"},
            {"QAbstractFileIconProvider", "%1 File", "Tệp %1"},
            {"QAbstractFileIconProvider", "Alias", "Lối tắt"},
            {"QAbstractFileIconProvider", "Shortcut", "Lối tắt"},
            {"QPlatformTheme", "OK", "OK"},
            {"QPlatformTheme", "Open", "Mở"},
            {"QPlatformTheme", "Save", "Lưu"},
            {"QPlatformTheme", "Cancel", "Huỷ"},
            {"QPlatformTheme", "Close", "Đóng"},
            {"QPlatformTheme", "Yes", "Có"},
            {"QPlatformTheme", "&Yes", "Có"},
            {"QPlatformTheme", "No", "Không"},
            {"QPlatformTheme", "&No", "Không"},
            {"QLineEdit", "&Undo", "Hoàn tác"},
            {"QLineEdit", "&Redo", "Làm lại"},
            {"QLineEdit", "Cu&t", "Cắt"},
            {"QLineEdit", "&Copy", "Chép"},
            {"QLineEdit", "&Paste", "Dán"},
            {"QLineEdit", "Delete", "Xoá"},
            {"QLineEdit", "Select All", "Chọn tất cả"},
        };
        QHash<QString, QString> out;
        for (const Entry& e : entries)
            out.insert(QString::fromUtf8(e.context) + QChar(0x1f) + QString::fromUtf8(e.source),
                       QString::fromUtf8(e.vietnamese));
        return out;
    }();
    return texts;
}

// Answers from the table; what it does not hold stays as Qt wrote it.
class AppTexts : public QTranslator {
  public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (!context || !source) return {};
        return qtTextTable().value(QString::fromUtf8(context) + QChar(0x1f) + QString::fromUtf8(source));
    }
};

} // namespace

void QtTexts::install()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    // Translators installed later are asked first: Qt's own translation, where the system has
    // one, before the app's table.
    static AppTexts app;
    QCoreApplication::installTranslator(&app);
    static QTranslator qt;
    if (qt.load(QLocale(QLocale::Vietnamese, QLocale::Vietnam), "qtbase", "_",
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
}
