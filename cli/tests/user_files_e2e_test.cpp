// Undo, and damaged or hostile per-user files, through the built program.
#include <spng.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <random>
#include <set>

#include "e2e_home.hpp"
#include "image/encoder.hpp"
#include "storage/history_store.hpp"
#include "storage/preset_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using storage::HistoryEntry;
using testing::Ran;
using namespace std::chrono_literals;

// A small noisy PNG.
std::string png_bytes(uint32_t seed) {
    auto image = Image::allocate(40, 30, PixelLayout::Rgb8);
    std::mt19937 noise(seed);
    for (uint32_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->stride(); ++x)
            image->row(y)[x] = static_cast<uint8_t>(noise());
    return *OutputEncoder{}.encode(*image, ImageFormat::Png, std::nullopt);
}

class UserFiles : public testing::ScratchHome {
  protected:
    storage::HistoryStore history() const {
        return storage::HistoryStore(config_dir() / "history.json");
    }
    void images(const std::vector<std::string>& names) {
        fs::create_directories(work() / "in");
        uint32_t seed = 1;
        for (const auto& n : names)
            std::ofstream(work() / "in" / n, std::ios::binary) << png_bytes(seed++);
    }
    void preset_file(const std::string& file, const std::string& text) {
        fs::create_directories(config_dir() / "presets");
        std::ofstream(config_dir() / "presets" / file) << text;
    }
};

// Guards undo against a relative history path run from another folder and
// against files changed or replaced since the batch wrote them.
TEST_F(UserFiles, UndoTakesBackOnlyWhatTheBatchWrote) {
    images({"a.png", "b.png", "c.png", "d.png"});
    Ran batch = run({"process", "in", "-o", "out", "--format", "webp"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const auto entries = history().list().value();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].outputs.size(), 4u);
    for (const auto& f : entries[0].output_files)
        EXPECT_TRUE(fs::path(f).is_absolute()) << f;

    // Unrelated files under the same relative names elsewhere.
    fs::create_directories(work() / "elsewhere/out");
    std::ofstream(work() / "elsewhere/out/a.webp") << "unrelated";
    std::ofstream(work() / "out/b.webp", std::ios::app) << "edited";
    fs::remove(work() / "out/c.webp");
    fs::create_directories(work() / "out/c.webp/user");
    std::ofstream(work() / "out/c.webp/user/keep.txt") << "mine";

    cwd_ = work() / "elsewhere";
    Ran undo = run({"undo"});
    EXPECT_EQ(undo.status, 0);
    EXPECT_EQ(undo.out, "Undoing batch: 4 images from " + fs::canonical(work() / "in").native() +
                            "\n2 files moved to trash\n"
                            "2 files were left in place: changed or replaced since the batch "
                            "wrote them\n");
    const std::string out = fs::canonical(work() / "out").native();
    // Outputs are recorded in the order they finished.
    EXPECT_EQ(testing::count_of(undo.err, "\n"), 2u) << undo.err;
    EXPECT_EQ(testing::count_of(undo.err,
                                "  Left " + out + "/b.webp: changed since the batch wrote it\n"),
              1u);
    EXPECT_EQ(
        testing::count_of(undo.err, "  Left " + out + "/c.webp: not a regular file any more\n"),
        1u);
    EXPECT_FALSE(fs::exists(work() / "out/a.webp"));
    EXPECT_FALSE(fs::exists(work() / "out/d.webp"));
    EXPECT_TRUE(fs::exists(work() / "out/b.webp"));
    EXPECT_TRUE(fs::exists(work() / "out/c.webp/user/keep.txt"));
    EXPECT_EQ(testing::slurp(work() / "elsewhere/out/a.webp"), "unrelated");
    EXPECT_TRUE(history().list().value().empty());
}

// Guards against per-user files that are devices, pipes or damaged: every
// command ends promptly with the file named, and good presets stay usable.
TEST_F(UserFiles, DamagedAndSpecialFilesAreNamedAndNeverBlock) {
    images({"a.png"});
    preset_file("Good.json", R"({"name": "Good", "description": "works"})");
    preset_file("Bad.json", "{\"name\": \"Bad\",");
    ASSERT_EQ(::mkfifo((config_dir() / "presets/Pipe.json").c_str(), 0644), 0);
    const std::string presets = (config_dir() / "presets").native();

    Ran list = finish_within(spawn({"preset", "list"}), 10s);
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("User presets:\n  Good - works\n"), std::string::npos) << list.out;
    EXPECT_NE(
        list.err.find("Warning: skipped preset file " + presets + "/Bad.json: Preset error: "),
        std::string::npos)
        << list.err;
    EXPECT_NE(list.err.find("Warning: skipped preset file " + presets + "/Pipe.json: I/O error: " +
                            presets + "/Pipe.json is not a regular file\n"),
              std::string::npos)
        << list.err;

    for (const char* name : {"Bad", "Pipe"}) {
        Ran used = finish_within(spawn({"process", "in", "--preset", name}), 10s);
        EXPECT_EQ(used.status, 1) << name;
        EXPECT_TRUE(used.err.starts_with("Failed to load preset '" + std::string(name) + "': "))
            << used.err;
        Ran created = finish_within(spawn({"preset", "create", name}), 10s);
        EXPECT_EQ(created.status, 1) << name;
        EXPECT_NE(created.err.find("exists but cannot be read"), std::string::npos) << created.err;
    }
    EXPECT_EQ(testing::slurp(config_dir() / "presets/Bad.json"), "{\"name\": \"Bad\",");

    // A watermark image that is a pipe fails the image instead of blocking.
    ASSERT_EQ(::mkfifo((work() / "mark.png").c_str(), 0644), 0);
    Ran marked = finish_within(
        spawn({"process", "in", "-o", "marked", "--watermark-image", "mark.png"}), 20s);
    EXPECT_EQ(marked.status, 0);
    EXPECT_NE(marked.out.find("Failed:    1"), std::string::npos) << marked.out;

    // History as a pipe and as an endless device.
    const fs::path file = config_dir() / "history.json";
    fs::remove(file);
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 0)
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        else
            fs::create_symlink("/dev/zero", file);
        const std::string why = "I/O error: " + file.native() + " is not a regular file";
        for (const char* cmd : {"history", "undo"}) {
            Ran r = finish_within(spawn({cmd}), 10s);
            EXPECT_EQ(r.status, 1) << cmd;
            EXPECT_EQ(r.err, "Failed to read history: " + why + "\n") << cmd;
        }
        Ran batch =
            finish_within(spawn({"process", "in", "-o", "out" + std::to_string(kind)}), 20s);
        EXPECT_EQ(batch.status, 0);
        EXPECT_EQ(batch.err.substr(batch.err.find("Warning")),
                  "Warning: failed to save history (undo may not work): " + why + "\n");
        fs::remove(file);
    }

    std::ofstream(config_dir() / "watches.json") << "[{";
    Ran watches = finish_within(spawn({"watch", "list"}), 10s);
    EXPECT_EQ(watches.status, 1);
    EXPECT_TRUE(watches.err.starts_with("Failed to parse " +
                                        (config_dir() / "watches.json").native() + ": "))
        << watches.err;
}

// A planted program named like a photo was copied as a processed image,
// keeping its set-user-ID bit, and a 6755 photo stayed 6755 under
// strip-all: the program now fails by name and every output is a plain file.
TEST_F(UserFiles, CopiesAreOnlyImagesAndPlainFiles) {
    fs::create_directories(work() / "in");
    std::ofstream(work() / "in/evil.jpg") << "#!/bin/sh\necho owned\n";
    auto photo = Image::allocate(20, 10, PixelLayout::Rgb8);
    std::fill_n(photo->data(), photo->size_bytes(), uint8_t{90});
    std::ofstream(work() / "in/photo.jpg", std::ios::binary)
        << *OutputEncoder{}.encode(*photo, ImageFormat::Jpeg, std::nullopt);
    ASSERT_EQ(::chmod((work() / "in/evil.jpg").c_str(), 04755), 0);
    ASSERT_EQ(::chmod((work() / "in/photo.jpg").c_str(), 06755), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::vector<std::vector<std::string>> runs = {
        {"process", "in", "-o", "plain"},
        {"process", "in", "-o", "renamed", "--rename-prefix", "x_"},
        {"process", "in", "-o", "stripped", "--strip-metadata"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[3]);
        Ran r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("  Succeeded: 1\n  Failed:    1\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nErrors:\n  evil.jpg - Not an image file (Failed to load image '"),
                  std::string::npos)
            << r.out;
        ASSERT_EQ(std::distance(fs::directory_iterator(work() / args[3]), {}), 1);
        const fs::path out = fs::directory_iterator(work() / args[3])->path();
        EXPECT_TRUE(out.filename().native().ends_with("photo.jpg")) << out;
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

// A 255-byte source name converted to WebP failed with "File name too
// long", and a long template failed the first image only: all are now
// written under names cut alike, which the summary says once.
TEST_F(UserFiles, LongNamesAreShortenedAndSaidOnce) {
    const std::string stem(251, 'n');
    images({stem + ".png", "b.png", "c.png"});
    Ran source_name = run({"process", "in/" + stem + ".png", "-o", "long", "--format", "webp"});
    EXPECT_EQ(source_name.status, 0);
    EXPECT_NE(source_name.out.find("  Succeeded: 1\n"), std::string::npos) << source_name.out;
    EXPECT_NE(source_name.out.find("  Shortened: 1 output name too long for the file system\n"),
              std::string::npos)
        << source_name.out;
    EXPECT_TRUE(fs::exists(work() / "long" / (std::string(250, 'n') + ".webp")));

    const std::string tmpl = std::string(300, 't') + "_{counter}";
    Ran templated =
        run({"process", "in", "-o", "templated", "--format", "webp", "--rename-template", tmpl});
    EXPECT_EQ(templated.status, 0);
    EXPECT_NE(templated.out.find("  Succeeded: 3\n"), std::string::npos) << templated.out;
    EXPECT_EQ(templated.out.find("Failed"), std::string::npos) << templated.out;
    const std::string said = "  Shortened: 3 output names too long for the file system\n";
    const size_t at = templated.out.find(said);
    EXPECT_NE(at, std::string::npos) << templated.out;
    EXPECT_EQ(templated.out.find("Shortened", at + said.size()), std::string::npos)
        << templated.out;
    EXPECT_EQ(templated.err.find("Shortened"), std::string::npos) << templated.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(work() / "templated"))
        names.insert(entry.path().filename().native());
    const std::string kept(248, 't');
    EXPECT_EQ(names, (std::set<std::string>{kept + "_1.webp", kept + "_2.webp", kept + "_3.webp"}));
}

// The output folder set to the input folder, names unchanged: each image is
// refused, whatever the overwrite rule, and the summary says in plain words
// why and what to choose instead (it once said only "The image could not be
// processed"). The source is untouched.
TEST_F(UserFiles, OutputIntoTheSourceFolderSaysWhy) {
    fs::create_directories(work() / "same");
    const std::string bytes = png_bytes(5);
    std::ofstream(work() / "same/a.png", std::ios::binary) << bytes;
    for (const char* overwrite : {"overwrite", "auto-rename", "skip"}) {
        Ran r = run({"process", "same", "-o", "same", "--overwrite", overwrite});
        EXPECT_EQ(r.status, 0) << overwrite;
        EXPECT_NE(r.out.find("  Failed:    1\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  a.png - The output would replace the original image. Choose a "
                             "different output folder, or rename the outputs (Output would "
                             "replace its source: "),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(testing::slurp(work() / "same/a.png"), bytes) << overwrite;
        EXPECT_EQ(std::distance(fs::directory_iterator(work() / "same"), {}), 1) << overwrite;
    }
}

// Guards the output folder's bounds and names: a linked subfolder never
// leads outputs out of it, names at the 255-byte limit are written and
// undone, and an empty name becomes "output".
TEST_F(UserFiles, OutputsStayInTheirFolderUnderLegalNames) {
    fs::create_directories(work() / "in/sub");
    std::ofstream(work() / "in/sub/drop.png", std::ios::binary) << png_bytes(3);
    fs::create_directories(work() / "victim");
    std::ofstream(work() / "victim/drop.png") << "the victim's own";
    fs::create_directories(work() / "out");
    fs::create_directory_symlink(work() / "victim", work() / "out/sub");
    Ran linked = run({"process", "in", "-r", "-o", "out", "--preserve-dirs", "--overwrite",
                      "overwrite", "--grayscale"});
    EXPECT_EQ(linked.status, 0);
    EXPECT_NE(linked.out.find("  Failed:    1\n"), std::string::npos) << linked.out;
    EXPECT_NE(linked.out.find("passes through a link out of out"), std::string::npos) << linked.out;
    EXPECT_EQ(testing::slurp(work() / "victim/drop.png"), "the victim's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(work() / "victim"), {}), 1);

    // 250 bytes of name: the source is 254 bytes long, its WebP output 255.
    const std::string stem(250, 'n');
    fs::create_directories(work() / "long");
    std::ofstream(work() / "long" / (stem + ".png"), std::ios::binary) << png_bytes(4);
    for (int round = 0; round < 2; ++round) {
        Ran r = run({"process", "long", "-o", "long-out", "--format", "webp"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Succeeded: 1\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Failed"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::exists(work() / "long-out" / (stem + ".webp")));
    // The second run moved on to a numbered name, shortened to fit.
    EXPECT_TRUE(fs::exists(work() / "long-out" / (std::string(245, 'n') + "_1.webp")));
    Ran undo = run({"undo", "--last", "2"});
    EXPECT_EQ(undo.out.substr(undo.out.find("files moved")), "files moved to trash\n");
    EXPECT_NE(undo.out.find("2 files moved to trash"), std::string::npos) << undo.out << undo.err;
    EXPECT_TRUE(fs::is_empty(work() / "long-out"));

    Ran empty = run({"process", "in/sub", "-o", "named", "--format", "webp", "--rename-regex-find",
                     "^.*$", "--rename-regex-replace", ""});
    EXPECT_EQ(empty.status, 0);
    EXPECT_TRUE(fs::exists(work() / "named/output.webp"));
}

// Guards that a save never replaces a linked per-user file by a regular file:
// a link to a file in the same folder has that file replaced (atomically,
// the link stays), a link out of the folder is left with its file untouched
// and the save says why it did not happen.
TEST_F(UserFiles, LinkedUserFilesAreSavedThroughOrRefusedNeverReplaced) {
    images({"a.png"});
    struct Case {
        const char* file;               // below the configuration folder
        std::vector<std::string> save;  // a command that saves it
        const char* mark;               // in the saved text
        const char* refusal_prefix;     // what the command says when it refuses
    };
    const Case cases[] = {
        {"history.json",
         {"process", "in", "-o", "out", "--format", "webp"},
         "a.webp",
         "Warning: failed to save history (undo may not work): "},
        {"watches.json",
         {"watch", "add", "in", "--preset", "Print Ready"},
         "Print Ready",
         "Failed to write watch config: "},
        {"presets/Mine.json",
         {"preset", "create", "Mine", "--description", "fresh"},
         "fresh",
         "Failed to create preset: "},
    };
    const std::string old_text = "[]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path link = config_dir() / c.file;
        fs::create_directories(link.parent_path());
        const fs::path beside = link.parent_path() / ("kept-" + link.filename().native());
        const fs::path away = work() / "dotfiles" / link.filename();
        fs::create_directories(away.parent_path());
        for (const bool same_folder : {true, false}) {
            const fs::path target = same_folder ? beside : away;
            std::ofstream(target) << (link.filename() == "Mine.json"
                                          ? "{\"name\": \"Mine\", \"description\": \"old\"}"
                                          : old_text);
            fs::remove(link);
            // Relative within the folder, absolute out of it: both forms are read.
            fs::create_symlink(same_folder ? fs::path(beside.filename()) : away, link);
            Ran r = run(c.save);
            ASSERT_TRUE(fs::is_symlink(link)) << r.err;
            const std::string now = testing::slurp(target);
            if (same_folder) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(now.find(c.mark), std::string::npos) << now;
            } else {
                EXPECT_EQ(now.find(c.mark), std::string::npos) << now;
                const std::string why = link.native() +
                                        " was not saved: it is a symbolic link to " +
                                        away.native() + ", outside its folder";
                EXPECT_NE(r.err.find(c.refusal_prefix), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
            }
            // Nothing else was left beside the link.
            for (const auto& e : fs::directory_iterator(link.parent_path()))
                EXPECT_FALSE(e.path().filename().native().ends_with(".tmp")) << e.path();
        }
    }
}

}  // namespace
}  // namespace zintavel

namespace zintavel {
namespace {

// Guards outputs whose folder name is not UTF-8: the history keeps their
// exact bytes and undo takes back the very files.
TEST_F(UserFiles, OutputsUnderNamesThatAreNotUtf8AreUndone) {
    const std::string odd = std::string("sub\xff") + "\xc3(";
    fs::create_directories(work() / "in" / odd);
    std::ofstream(work() / "in" / odd / "x.png", std::ios::binary) << png_bytes(7);
    Ran batch = run({"process", "in", "-r", "-o", "out", "--preserve-dirs"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const fs::path written = fs::canonical(work() / "out") / odd / "x.png";
    ASSERT_TRUE(fs::exists(written));
    const auto entries = history().list().value();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].output_files, std::vector<std::string>{written.native()});
    ASSERT_EQ(entries[0].outputs.size(), 1u);
    EXPECT_EQ(entries[0].outputs[0].path, written.native());

    Ran undo = run({"undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_FALSE(fs::exists(written)) << undo.out;
    EXPECT_TRUE(history().list().value().empty());
}

}  // namespace
}  // namespace zintavel

namespace zintavel {
namespace {

// The pages of a TIFF and the Make each states.
std::vector<std::string> tiff_pages_made(const fs::path& p) {
    std::vector<std::string> makes;
    TIFF* tif = TIFFOpen(p.c_str(), "r");
    if (!tif) return makes;
    do {
        const char* make = nullptr;
        TIFFGetField(tif, TIFFTAG_MAKE, &make);
        makes.emplace_back(make ? make : "");
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return makes;
}

// The built-in "Privacy Clean" preset wrote a 3-page TIFF as one page and a
// 16-bit PNG as 8 bits: both are now copied, without their metadata.
TEST_F(UserFiles, PrivacyCleanKeepsPagesAndDepth) {
    fs::create_directories(work() / "in");
    TIFF* tif = TIFFOpen((work() / "in/scan.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const std::vector<uint8_t> row(8 * 3, 120);
    for (int page = 0; page < 3; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_MAKE, "Acme");
        for (uint32_t y = 0; y < 4; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    {
        // 16 bits a sample, written as a camera or scanner program would.
        std::string samples(6 * 4 * 6, '\0');
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<char>(i * 37 + i / 5);
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_ihdr ihdr{6, 4, 16, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
        spng_set_ihdr(ctx, &ihdr);
        spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        size_t len = 0;
        int err = 0;
        void* png = spng_get_png_buffer(ctx, &len, &err);
        std::ofstream(work() / "in/deep.png", std::ios::binary)
            << std::string_view(static_cast<const char*>(png), len);
        std::free(png);
        spng_ctx_free(ctx);
    }
    ASSERT_EQ(tiff_pages_made(work() / "in/scan.tif"),
              (std::vector<std::string>{"Acme", "Acme", "Acme"}));

    Ran r = run({"process", "in", "-o", "clean", "--preset", "Privacy Clean"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  Succeeded: 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    EXPECT_EQ(tiff_pages_made(work() / "clean/scan.tif"), (std::vector<std::string>{"", "", ""}));
    const auto depth = [](const fs::path& p) {
        std::ifstream png(p, std::ios::binary);
        std::string head(25, '\0');
        png.read(head.data(), 25);
        return static_cast<int>(head[24]);
    };
    ASSERT_EQ(depth(work() / "in/deep.png"), 16);
    EXPECT_EQ(depth(work() / "clean/deep.png"), 16);
}

}  // namespace
}  // namespace zintavel
