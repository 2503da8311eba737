#include "FileChooser.h"

#include "Appearance.h"
#include "QtTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {
// The colours of the system's sheets and lists, light and dark.
const DynamicColor kChooserBackground{QColor(242, 242, 247), QColor(28, 28, 30)};
const DynamicColor kChooserList{QColor(255, 255, 255), QColor(44, 44, 46)};
const DynamicColor kChooserControl{QColor(229, 229, 234), QColor(58, 58, 60)};
const DynamicColor kChooserText{QColor(0, 0, 0), QColor(255, 255, 255)};
const DynamicColor kChooserPlaceholder{QColor(60, 60, 67, 128), QColor(235, 235, 245, 128)};

// The folder a chooser opens in: standard when it exists, else the home folder.
QString chooserStartFolder(QStandardPaths::StandardLocation standard)
{
    const QString folder = QStandardPaths::writableLocation(standard);
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}
} // namespace

QFileDialog* FileChooser::make(QWidget* parent, Mode mode, const QString& suggested)
{
    QtTexts::install(); // before the dialog is built: it reads its texts as it builds
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName("kit.fileChooser");
    dialog->setWindowFlags(Qt::Widget); // a part of the window, not a window of its own
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Its own background under every part: nothing of the screen below shows through its gaps.
    dialog->setAutoFillBackground(true);
    Appearance::bind(dialog, QPalette::Window, kChooserBackground);
    Appearance::bind(dialog, QPalette::Base, kChooserList);
    Appearance::bind(dialog, QPalette::AlternateBase, kChooserBackground);
    Appearance::bind(dialog, QPalette::Button, kChooserControl);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        Appearance::bind(dialog, role, kChooserText);
    Appearance::bind(dialog, QPalette::PlaceholderText, kChooserPlaceholder);
    // Set by the app as well, so that they read Vietnamese whatever translation the system has.
    dialog->setLabelText(QFileDialog::LookIn, "Tìm trong:");
    dialog->setLabelText(QFileDialog::FileName, "Tên tệp:");
    dialog->setLabelText(QFileDialog::FileType, "Loại tệp:");
    dialog->setLabelText(QFileDialog::Reject, "Huỷ");
    if (mode == Mode::Save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setLabelText(QFileDialog::Accept, "Lưu");
        dialog->setNameFilter("Mọi tệp (*)");
        dialog->setDirectory(chooserStartFolder(QStandardPaths::DocumentsLocation));
        dialog->selectFile(suggested);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setLabelText(QFileDialog::Accept, "Mở");
        dialog->setNameFilter("Ảnh (*.png *.jpg *.jpeg *.heic *.webp *.bmp)");
        dialog->setDirectory(chooserStartFolder(QStandardPaths::PicturesLocation));
    }
    return dialog;
}
