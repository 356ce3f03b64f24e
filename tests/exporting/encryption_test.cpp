// Encrypted sources: the output keeps the source's encryption when asked
// (passwords, permissions, method) with everything in it readable, and is
// plainly unencrypted otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exporting/export_runner.h"
#include "layout/region_grid.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/mupdf_util.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::exporting {
namespace {

namespace fs = std::filesystem;
using fixtures::Cipher;

// What pdf_authenticate_password grants `password` on a fresh open of
// `path`: 0 refused, 1 no password needed, bit 2 user, bit 4 owner.
int granted(const fs::path& path, const std::string& password) {
    fz_context* ctx = pdf::thread_context();
    pdf::detail::PdfDocHolder doc;
    int result = 0;
    const std::string name = path.string();
    pdf::detail::guarded(ctx, [&] {
        doc.reset(pdf_open_document(ctx, name.c_str()));
        result = pdf_authenticate_password(ctx, doc.get(), password.c_str());
    });
    return result;
}

// Exports every page of `source` (opened with `password`) cut at the middle
// into `output`, keeping the encryption or not.
int export_file(const fs::path& source, const std::string& password, const fs::path& output,
                bool keep_encryption) {
    OpenedDocument opened = open_for_export(source.string(), password);
    ExportJob job;
    for (int p = 0; p < opened.page_count; ++p) job.pages.push_back(p);
    job.settings.grid = layout::get_grid_points({0.5}, {});
    job.settings.options.keep_encryption = keep_encryption;
    job.output_path = output.string();
    pdf::OutputDocument out;
    return run_export(*opened.session, job, out);
}

pdf::Encryption encryption_of(const fs::path& path, const std::string& password) {
    std::unique_ptr<pdf::Document> document = pdf::Document::open(path.string(), password);
    return document->encryption();
}

pdf::RgbImage first_page(const fs::path& path, const std::string& password) {
    std::unique_ptr<pdf::Document> document = pdf::Document::open(path.string(), password);
    return document->render(0, document->page_rect(0), 0.5);
}

std::vector<std::string> outline_titles(const fixtures::ReadNavigation& nav) {
    std::vector<std::string> titles;
    for (const auto& entry : nav.outline) titles.push_back(entry.title);
    return titles;
}

constexpr int kNoPrintNoCopy = -1 & ~(PDF_PERM_PRINT | PDF_PERM_COPY | PDF_PERM_PRINT_HQ);

struct KeepCase {
    Cipher cipher;
    std::string user;    // "" opens without asking
    std::string opened;  // the password the source is opened with
    int permissions;
};

class KeptEncryption : public ::testing::TestWithParam<KeepCase> {};

// The output answers to the source's user and owner passwords alike (the
// owner password also where the source was opened with the user password
// and the program never learnt it), by the same method and key length with
// the same permissions, and its pages, links and outline read as those of
// the unencrypted export: the objects written after MuPDF's own are
// encrypted too.
TEST_P(KeptEncryption, OutputOpensAndLocksAsTheSourceDoes) {
    const KeepCase& c = GetParam();
    fixtures::TempDir dir("keep-encryption");
    fixtures::write_navigation_pdf(dir.file("plain.pdf"));
    fixtures::write_encrypted_copy(dir.file("plain.pdf"), dir.file("in.pdf"), c.cipher, c.user,
                                   "owner pw", c.permissions);
    ASSERT_EQ(export_file(dir.file("in.pdf"), c.opened, dir.file("kept.pdf"), true), 6);
    ASSERT_EQ(export_file(dir.file("plain.pdf"), "", dir.file("reference.pdf"), false), 6);

    const pdf::Encryption source = encryption_of(dir.file("in.pdf"), c.opened);
    const pdf::Encryption kept = encryption_of(dir.file("kept.pdf"), c.opened);
    ASSERT_TRUE(source.encrypted);
    EXPECT_EQ(kept, source);
    EXPECT_EQ(kept.permissions & PDF_PERM_PRINT, c.permissions & PDF_PERM_PRINT);

    if (c.user.empty()) {
        EXPECT_EQ(granted(dir.file("kept.pdf"), ""), granted(dir.file("in.pdf"), ""));
    } else {
        EXPECT_EQ(granted(dir.file("kept.pdf"), ""), 0);
        EXPECT_EQ(granted(dir.file("kept.pdf"), c.user) & 2, 2);
        EXPECT_EQ(granted(dir.file("kept.pdf"), c.user) & 4, 0);
    }
    EXPECT_EQ(granted(dir.file("kept.pdf"), "owner pw") & 4, 4);
    EXPECT_EQ(granted(dir.file("kept.pdf"), "wrong"), granted(dir.file("in.pdf"), "wrong"));

    const pdf::RgbImage reference = first_page(dir.file("reference.pdf"), "");
    const pdf::RgbImage drawn = first_page(dir.file("kept.pdf"), c.opened);
    EXPECT_EQ(drawn.width, reference.width);
    EXPECT_TRUE(drawn.samples == reference.samples);
    const fixtures::ReadNavigation want = fixtures::read_navigation(dir.file("reference.pdf"));
    const fixtures::ReadNavigation got = fixtures::read_navigation(dir.file("kept.pdf"), c.opened);
    EXPECT_FALSE(got.repaired);
    EXPECT_EQ(outline_titles(got), outline_titles(want));
    ASSERT_FALSE(outline_titles(got).empty());
    ASSERT_EQ(got.links.size(), want.links.size());
    for (std::size_t p = 0; p < want.links.size(); ++p) {
        ASSERT_EQ(got.links[p].size(), want.links[p].size()) << p;
        for (std::size_t k = 0; k < want.links[p].size(); ++k)
            EXPECT_EQ(got.links[p][k].uri, want.links[p][k].uri) << p << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ciphers, KeptEncryption,
    ::testing::Values(KeepCase{Cipher::Rc4_40, "user pw", "user pw", -1},
                      KeepCase{Cipher::Rc4_128, "user pw", "owner pw", kNoPrintNoCopy},
                      KeepCase{Cipher::Aes128, "user pw", "user pw", kNoPrintNoCopy},
                      KeepCase{Cipher::Aes128, "", "", kNoPrintNoCopy},
                      KeepCase{Cipher::Aes256, "user pw", "user pw", kNoPrintNoCopy},
                      KeepCase{Cipher::Aes256, "user pw", "owner pw", -1},
                      KeepCase{Cipher::Aes256, "", "", kNoPrintNoCopy}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Without the option an encrypted source gives an unencrypted output, and
// with it an unencrypted source still gives one.
TEST(Encryption, DroppedUnlessKeptAndNeverAdded) {
    fixtures::TempDir dir("drop-encryption");
    fixtures::write_navigation_pdf(dir.file("plain.pdf"));
    fixtures::write_encrypted_copy(dir.file("plain.pdf"), dir.file("in.pdf"), Cipher::Aes256,
                                   "user pw", "owner pw", kNoPrintNoCopy);
    ASSERT_EQ(export_file(dir.file("in.pdf"), "user pw", dir.file("dropped.pdf"), false), 6);
    ASSERT_EQ(export_file(dir.file("plain.pdf"), "", dir.file("unencrypted.pdf"), true), 6);
    for (const char* name : {"dropped.pdf", "unencrypted.pdf"}) {
        EXPECT_EQ(granted(dir.file(name), ""), 1) << name;
        EXPECT_FALSE(encryption_of(dir.file(name), "").encrypted) << name;
        EXPECT_EQ(outline_titles(fixtures::read_navigation(dir.file(name))).size(), 5u) << name;
    }
    EXPECT_TRUE(encryption_of(dir.file("in.pdf"), "user pw").encrypted);
}

// An independent reader agrees: qpdf finds the kept file sound, opens it with
// the user password and reports the source's permissions (skipped where
// qpdf is not installed).
TEST(Encryption, QpdfReadsTheKeptEncryption) {
    if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no qpdf";
    fixtures::TempDir dir("qpdf-encryption");
    fixtures::write_navigation_pdf(dir.file("plain.pdf"));
    fixtures::write_encrypted_copy(dir.file("plain.pdf"), dir.file("in.pdf"), Cipher::Rc4_128,
                                   "user pw", "owner pw", kNoPrintNoCopy);
    ASSERT_EQ(export_file(dir.file("in.pdf"), "user pw", dir.file("kept.pdf"), true), 6);
    const auto show = [&](const char* name) {
        const std::string command =
            "qpdf --show-encryption '--password=user pw' '" + dir.file(name).string() + "' 2>&1";
        std::string text;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                text.append(buffer, n);
            pclose(pipe);
        }
        return text;
    };
    const std::string kept = show("kept.pdf");
    EXPECT_NE(kept.find("Supplied password is user password"), std::string::npos) << kept;
    EXPECT_NE(kept.find("print low resolution: not allowed"), std::string::npos) << kept;
    EXPECT_EQ(kept, show("in.pdf"));
    const std::string check =
        "qpdf --check '--password=user pw' '" + dir.file("kept.pdf").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
}  // namespace carvelle::exporting
