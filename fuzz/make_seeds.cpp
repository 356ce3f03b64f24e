// Writes the seed corpus of the document fuzzer: small PDFs made with the
// test fixtures, one for each kind of page the engine treats specially.
// Usage: carvelle_fuzz_seeds FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/forms_fixture.h"
#include "tests/support/navigation_fixture.h"

namespace {

using namespace carvelle::fixtures;

// Settings without a parameter here, such as the inherited rotation, are set by the caller on the
// returned fixture before it is written.
FixtureDoc doc(std::vector<FixturePage> pages, bool compress = false) {
    FixtureDoc fixture;
    fixture.pages = std::move(pages);
    // Uncompressed content streams give the fuzzer operators to mutate.
    fixture.compress = compress;
    return fixture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    try {
        // A folder that already exists is not an error; a path that cannot be created throws and
        // ends in the handler below.
        fs::create_directories(folder);

        write_pdf(folder / "portrait.pdf", doc({page_of(200, 300)}));
        write_pdf(folder / "landscape-compressed.pdf", doc({page_of(300, 200)}, true));

        // Combines a quarter turn, a crop box smaller than the page and an origin away from zero.
        // The crop keeps 260 x 180 of the 300 x 200 page, which shows as 180 x 260 once turned.
        FixturePage rotated = page_of(300, 200);
        rotated.rotate = 90;
        rotated.crop_box = Rect{20, 10, 280, 190};
        rotated.origin_x = -50;
        rotated.origin_y = 30;
        write_pdf(folder / "rotated-cropped.pdf", doc({rotated}));

        FixturePage text = page_of(200, 120);
        text.text = "Carvelle";
        text.split_contents = true;
        text.marks = {Mark{Rect{60, 40, 140, 80}, kGreen}};
        write_pdf(folder / "text-split-contents.pdf", doc({text}));

        // The rotation is set on the document instead of on its pages, which differ in shape:
        // square, tall and wide.
        FixtureDoc inherited = doc({page_of(100, 100), page_of(80, 160), page_of(160, 80)});
        inherited.inherited_rotate = 270;
        write_pdf(folder / "inherited-rotation.pdf", inherited);

        FixturePage no_media = page_of(612, 792);
        no_media.media_box = false;
        no_media.mark_size = 0;
        // An extreme shape: the page is 800 times as wide as it is high.
        FixturePage thin = page_of(400, 0.5);
        thin.mark_size = 0;
        write_pdf(folder / "odd-boxes.pdf", doc({no_media, thin}));

        write_encrypted_pdf(folder / "encrypted-empty-password.pdf", doc({page_of(200, 300)}), "",
                            "owner");
        write_navigation_pdf(folder / "links-outline.pdf");
        write_forms_pdf(folder / "forms.pdf");
        write_truncated_pdf(folder / "truncated.pdf", doc({page_of(200, 300), page_of(300, 200)}),
                            0.7);
    } catch (const std::exception& error) {
        // The first failure ends the run. Seeds written before it stay in the folder, and status 1
        // tells it apart from the usage error's 2.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
