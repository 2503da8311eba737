// The detail screen's exports, each checked by a real reader: pdfinfo for the PDF, openpyxl for
// the workbook, Qt's image reader for the PNG and JPG in the photo library and the shared copies.
#include "BVDetailFixture.h"

#include "BVInvoiceCard.h"
#include "Files.h"
#include "Paths.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>

using namespace detail_fixture;

namespace {

// Drives the detail screen's exports as a user would, by taps and sheet answers, then opens the
// resulting files with outside readers. SetUp stores and opens one invoice, chooseExport walks
// through the export sheet, and sharedFile and exported give the offered path and the expected
// one, so comparing them shows what would be sent. Presentations live in the shared Presenter, so
// a test that goes on to another export answers the open sheet first. Further tests make the photo
// folder, file writing or rendering fail, and expect an alert in place of a share sheet.
struct Tool {
    int status = -1;
    QString output;
};

// A program that cannot start or runs past 60 seconds yields the default Tool, whose status of -1
// fails the callers' check for 0.
Tool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error text joins the normal output, so the message printed by a failed check includes what
    // the tool complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

class DetailExportTest : public DetailTest {
  protected:
    // The house is owed while the invoice itself is paid by transfer, so the workbook test can
    // tell the two payments apart.
    Json inv = invoice("inv", Json::array({house("Xưởng Tư", 0, owed())}), paid("ck"));

    void SetUp() override
    {
        DetailTest::SetUp();
        open(inv);
    }
    // For "pdf" this gives hoadon-PC-20261021-1405.pdf in the temporary folder. The name depends
    // only on the invoice number, so exporting again aims at the same path.
    std::filesystem::path exported(const char* extension) const
    {
        return Paths::tempDir() / (std::string("hoadon-") + kNumber + "." + extension);
    }
    // The file the share sheet on top offers.
    static std::filesystem::path sharedFile()
    {
        // An empty path comes back when nothing is presented, when the top is another kind, or
        // when it offers more or less than one file. Comparing that with exported() then fails
        // with a readable message.
        const Presentation* p = Presenter::shared().top();
        if (!p || p->kind() != Presentation::Kind::Share || p->files().size() != 1) return {};
        return p->files().front();
    }
    // Sorted by name, not by time, so the last entry need not be the newest.
    QStringList photos() const { return QDir(PhotoLibrary::folder()).entryList(QDir::Files, QDir::Name); }
    // The fatal assertions need a void function, and a failure ends only this helper; the calling
    // test runs on to its own checks.
    void chooseExport(const QString& action)
    {
        ASSERT_TRUE(tap("Xuất file khác (Ảnh / Excel)"));
        ASSERT_EQ(shown(),
                  "Xuất hoá đơn | Ảnh PNG/JPG lưu thẳng vào Thư viện ảnh; PDF/Excel mở bảng chia sẻ | "
                  "Ảnh PNG, Ảnh JPG, File PDF, File Excel (.xlsx), Huỷ");
        ASSERT_TRUE(answer(action));
    }
};

TEST_F(DetailExportTest, PdfIsOnePageSharedFromTheTemporaryFolder)
{
    // Both ways to the PDF: the big button and the export sheet.
    for (const bool fromSheet : {false, true}) {
        SCOPED_TRACE(fromSheet ? "export sheet" : "button");
        if (fromSheet)
            chooseExport("File PDF");
        else
            ASSERT_TRUE(tap("Chia sẻ PDF"));
        ASSERT_EQ(sharedFile(), exported("pdf"));
        const Tool info = runTool("pdfinfo", {pathText(exported("pdf"))});
        ASSERT_EQ(info.status, 0) << info.output.toStdString();
        // The newline right after the 1 matters: without it, 10 or 12 pages would match too.
        EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.output.toStdString();
        // Only the width is fixed; the height may be any whole number.
        EXPECT_TRUE(info.output.contains(QRegularExpression("Page size:\\s+760 x \\d+")))
            << info.output.toStdString();
        // The sheet is closed so that the second way to the PDF starts from the bare screen.
        ASSERT_TRUE(answer("Huỷ"));
    }
}

TEST_F(DetailExportTest, WorkbookOpensInASpreadsheetReaderWithThePaymentShown)
{
    // The lambda returns a value, so it can only use a non-fatal check; it skips parsing when the
    // reader failed, because the output is then an error text.
    auto readExported = [this] {
        const Tool read = runTool(
            "/usr/bin/python3", {KAVOLI_TEST_SOURCE_DIR "/tools/xlsx_check.py", pathText(exported("xlsx"))});
        EXPECT_EQ(read.status, 0) << read.output.toStdString();
        return read.status == 0 ? Json::parse(read.output.toStdString()) : Json::object();
    };
    chooseExport("File Excel (.xlsx)");
    ASSERT_EQ(sharedFile(), exported("xlsx"));
    const Json book = readExported();
    EXPECT_EQ(book["sheets"], Json::array({"HoaDon"}));
    EXPECT_EQ(book["cells"]["B3"]["value"], kNumber);
    EXPECT_EQ(book["cells"]["B5"]["value"], "Xưởng Tư");
    // Row 5 is the house, and this cell holds the house's own payment: it reads owed although the
    // invoice is paid.
    EXPECT_EQ(book["cells"]["F5"]["value"], "Còn nợ");
    ASSERT_TRUE(answer("Huỷ"));

    // After the house is marked paid the next workbook says so.
    ASSERT_TRUE(tap("Xưởng Tư — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"));
    ASSERT_TRUE(answer("Tiền mặt"));
    chooseExport("File Excel (.xlsx)");
    // The path is the same as before, so this also shows that the second export replaced the first
    // workbook; a stale file would still say "Còn nợ".
    const Json after = readExported();
    EXPECT_EQ(after["cells"]["F5"]["value"], "Đã trả");
    EXPECT_EQ(after["cells"]["G5"]["value"], "Tiền mặt");
}

// The extension and the format differ for JPG: the file ends in "jpg" while Qt reports "jpeg".
struct ImageCase {
    const char* action;
    const char* extension;
    const char* format;
};

TEST_F(DetailExportTest, ImagesGoToThePhotoLibraryThenCanBeShared)
{
    const ImageCase cases[] = {{"Ảnh PNG", "png", "png"}, {"Ảnh JPG", "jpg", "jpeg"}};
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.action);
        // Taken before the export, because the PNG from the first round is still in the library
        // during the second.
        const QStringList before = photos();
        chooseExport(c.action);
        EXPECT_EQ(
            shown(),
            "Đã lưu ảnh vào Thư viện | Ảnh hoá đơn đã được lưu vào Thư viện ảnh của bạn. | Chia sẻ, Xong");
        const QStringList added =
            QStringList(photos()).filter(QRegularExpression(QString("\\.%1$").arg(c.extension)));
        // Counting within one extension gives, for example, 0 before and 1 after, whatever other
        // images are there.
        ASSERT_EQ(added.size() - before.filter(QRegularExpression(QString("\\.%1$").arg(c.extension))).size(),
                  1);
        QImageReader library(PhotoLibrary::folder() + "/" + added.last());
        EXPECT_EQ(library.format(), c.format);
        EXPECT_EQ(library.size().width(), 1520) << "760 points at twice the resolution";
        ASSERT_TRUE(answer("Chia sẻ"));

        // The shared file is the copy in the temporary folder, not the one in the library.
        ASSERT_EQ(sharedFile(), exported(c.extension));
        QImageReader shared(pathText(exported(c.extension)));
        EXPECT_EQ(shared.format(), c.format);
        EXPECT_EQ(shared.size(), library.size());
        ASSERT_TRUE(answer("Huỷ"));
    }
}

TEST_F(DetailExportTest, ExportingAgainReplacesTheTemporaryFileButAddsAPhoto)
{
    for (int i = 0; i < 2; ++i) {
        chooseExport("Ảnh PNG");
        ASSERT_TRUE(answer("Chia sẻ"));
        ASSERT_TRUE(answer("Huỷ"));
    }
    // The listing covers the whole folder, so a leftover file under another name would fail here
    // as well.
    EXPECT_EQ(QDir(pathText(Paths::tempDir())).entryList(QDir::Files).join(" ").toStdString(),
              "hoadon-PC-20261021-1405.png");
    // The second photo gets "-2" yet comes first, since "-" sorts before "." at the point where
    // the names part.
    EXPECT_EQ(photos().join(" ").toStdString(), "hoadon-PC-20261021-1405-2.png hoadon-PC-20261021-1405.png");
}

TEST_F(DetailExportTest, APhotoLibraryThatRefusesShowsItsReason)
{
    // A file where the library's folder should be.
    writeText(root() / "blocked", "x");
    // A folder cannot be made beneath a regular file, so saving has to fail. The fixture's
    // TearDown resets the folder.
    PhotoLibrary::setFolder(pathText(root() / "blocked" / "Kavoli"));
    chooseExport("Ảnh JPG");
    const Presentation* p = Presenter::shared().top();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title(), "Xuất ảnh chưa được");
    EXPECT_FALSE(p->message().isEmpty());
    EXPECT_EQ(p->actionTitles(), QStringList({"OK"}));
    EXPECT_FALSE(fileExists(exported("jpg"))) << "nothing to share before the photo is saved";
}

TEST_F(DetailExportTest, AFileThatCannotBeWrittenIsNotShared)
{
    // An older PDF of the same name must not go out in place of the new one.
    writeText(exported("pdf"), "old");
    // Switched on after the old file is written and off right after the tap, so only the export
    // meets the failure.
    setWriteFailureForTesting(0);
    ASSERT_TRUE(tap("Chia sẻ PDF"));
    setWriteFailureForTesting(std::nullopt);
    const Presentation* p = Presenter::shared().top();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind(), Presentation::Kind::Alert);
    EXPECT_EQ(p->title(), "Xuất file chưa được");
    // The old content must survive whole: a failed write may neither empty nor remove the file.
    EXPECT_EQ(readText(exported("pdf")), "old");
}

TEST_F(DetailExportTest, ASharedPhotoThatCannotBeWrittenIsReportedNotShared)
{
    const ImageCase cases[] = {{"Ảnh PNG", "png", "png"}, {"Ảnh JPG", "jpg", "jpeg"}};
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.action);
        // An older image of the same name must not go out in place of the new one.
        writeText(exported(c.extension), "old");
        chooseExport(c.action);
        // Switched on only after chooseExport, so saving to the library still works and the
        // failure hits the copy made for sharing.
        setWriteFailureForTesting(0);
        ASSERT_TRUE(answer("Chia sẻ"));
        setWriteFailureForTesting(std::nullopt);
        const Presentation* p = Presenter::shared().top();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind(), Presentation::Kind::Alert);
        EXPECT_EQ(p->title(), "Xuất file chưa được");
        EXPECT_TRUE(p->message().startsWith("Không ghi được tệp vào máy: ")) << p->message().toStdString();
        // The prefix alone would satisfy the check above; the greater length shows that a reason
        // follows it.
        EXPECT_GT(p->message().size(), QString("Không ghi được tệp vào máy: ").size())
            << "the reason is shown";
        EXPECT_EQ(p->actionTitles(), QStringList({"OK"}));
        EXPECT_EQ(readText(exported(c.extension)), "old");
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(Presenter::shared().count(), 0) << "no share sheet after the alert";
    }
}

TEST_F(DetailExportTest, APdfThatCannotBeMadeIsReported)
{
    // The destructor also runs when a fatal assertion leaves the test early, so the forced failure
    // cannot leak into later tests.
    struct Restore {
        ~Restore() { BVInvoiceCard::setRenderFailsForTesting(false); }
    } restore;
    BVInvoiceCard::setRenderFailsForTesting(true);
    // Both ways to the PDF: the big button and the export sheet.
    for (const bool fromSheet : {false, true}) {
        SCOPED_TRACE(fromSheet ? "export sheet" : "button");
        if (fromSheet)
            chooseExport("File PDF");
        else
            ASSERT_TRUE(tap("Chia sẻ PDF"));
        EXPECT_EQ(shown(), "Xuất file chưa được | Không tạo được tệp PDF của hoá đơn. | OK");
        EXPECT_FALSE(fileExists(exported("pdf")));
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(Presenter::shared().count(), 0);
    }
}

} // namespace
