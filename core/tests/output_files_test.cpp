// What a batch leaves on disk whatever its sources are: plain permissions
// on every output, no copy of a file that is not the image its name says,
// and names cut alike to the file system's limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/text.hpp"
#include "engine/executor.hpp"
#include "image/loader.hpp"
#include "image_fixtures.hpp"
#include "storage/pending_file.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

class OutputFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::fresh_dir("output-files");
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path source(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
        const fs::path p = dir_ / "in" / name;
        testing::spit(p, bytes);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }

    // A batch of `sources` into out/<name>, shaped by `shape`, on
    // `threads` workers (1: one by one).
    BatchResult run(const std::string& name, const std::vector<fs::path>& sources,
                    const std::function<void(ProcessingJob&)>& shape, size_t threads = 2) {
        ProcessingJob job;
        job.input_dir = dir_ / "in";
        job.output_dir = dir_ / "out" / name;
        for (const fs::path& p : sources)
            job.sources.push_back(ImageSource::from_path(p));
        shape(job);
        PipelineExecutor ex;
        ex.set_thread_count(threads);
        auto r = ex.execute(job, {});
        EXPECT_TRUE(r);
        return r ? *r : BatchResult{};
    }

    fs::path dir_;
};

RenameConfig named_by(const std::string& tmpl) {
    RenameConfig r;
    r.template_ = tmpl;
    return r;
}

// Sets the process's umask for one scope.
struct UmaskFor {
    explicit UmaskFor(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskFor() { ::umask(saved); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;
    const mode_t saved;
};

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The roads a batch takes to an output: copies (no operation, a rename
// only, JPEG metadata stripped in the copy) and a re-encode.
struct Road {
    const char* name;
    std::function<void(ProcessingJob&)> shape;
    bool copies;
};

const std::vector<Road>& roads() {
    static const std::vector<Road> all = {
        {"copy", [](ProcessingJob&) {}, true},
        {"rename",
         [](ProcessingJob& j) {
             j.rename = RenameConfig{};
             j.rename->prefix = "new_";
         },
         true},
        {"strip-all", [](ProcessingJob& j) { j.metadata = MetadataConfig::StripAll{}; }, true},
        {"resize", [](ProcessingJob& j) { j.resize = ResizeConfig::ByWidth{8}; }, false},
    };
    return all;
}

// Copies once took their source's whole mode: a planted set-user-ID file
// became a root-owned set-user-ID program, and a 6755 photo stayed 6755
// under strip-all while its re-encode was 0644. Then every output was 0666
// under the umask, and a private 0600 photo came out readable by all.
// Outputs take their source's read and write bits under the umask, as cp
// does, and never more.
TEST_F(OutputFiles, EveryOutputTakesTheReadAndWriteBitsOfItsSource) {
    const UmaskFor mask(027);
    const mode_t modes[] = {04755, 06755, 02711, 01777, 0600, 0777};
    std::vector<fs::path> sources;
    for (const mode_t mode : modes)
        sources.push_back(
            source("m" + std::to_string(mode) + ".jpg", testing::encode_jpeg(16, 12), mode));
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        const BatchResult r = run(road.name, sources, road.shape);
        EXPECT_EQ(r.succeeded, sources.size());
        ASSERT_EQ(r.output_files.size(), sources.size());
        for (size_t i = 0; i < sources.size(); ++i)
            EXPECT_EQ(mode_of(r.output_files[i]), modes[i] & 0666 & ~mode_t{027})
                << r.output_files[i];
    }
}

// A pasted image's output once took the 0600 of the private file the paste
// was saved in, while every other output followed a file of the user's. A
// file the program made itself gives an output as any new file is made:
// 0666 under the umask.
TEST_F(OutputFiles, OutputOfTheProgramsOwnFileIsMadeAsANewFile) {
    const UmaskFor mask(022);
    const fs::path pasted = source("clipboard-1.png", testing::encode_png(10, 8), 0600);
    const fs::path mine = source("mine.png", testing::encode_png(10, 8), 0600);
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        const BatchResult r = run(road.name, {pasted, mine}, [&](ProcessingJob& j) {
            road.shape(j);
            j.sources[0].program_file = true;
        });
        ASSERT_EQ(r.output_files.size(), 2u);
        EXPECT_EQ(mode_of(r.output_files[0]), 0644u) << r.output_files[0];
        EXPECT_EQ(mode_of(r.output_files[1]), 0600u) << r.output_files[1];
    }
}

// Anything named like an image was copied and counted as processed. Each
// such file now fails by name in the words the loader has for it; real
// images, one whose header lies past the part a batch reads included, are
// still copied byte for byte.
TEST_F(OutputFiles, OnlyRealImagesAreCopied) {
    const std::string photo = testing::encode_jpeg(16, 12);
    // Metadata that pushes the frame header past the first 256 KiB.
    std::vector<std::string> padding(5, testing::jpeg_segment(0xE9, std::string(60000, 'p')));
    const std::vector<fs::path> real = {
        source("photo.jpg", photo),
        source("picture.png", testing::encode_png(10, 8)),
        source("late-header.jpg", testing::jpeg_with_segments(photo, padding)),
    };
    const std::vector<fs::path> fake = {
        source("evil.jpg", "#!/bin/sh\necho owned\n", 04755),
        source("notes.png", "just some text, not a picture\n"),
        source("empty.jpg", ""),
        source("png-inside.jpg", testing::encode_png(10, 8)),
        source("half.png", testing::encode_png(10, 8).substr(0, 20)),
    };
    std::vector<fs::path> all = real;
    all.insert(all.end(), fake.begin(), fake.end());
    for (const Road& road : roads()) {
        if (!road.copies) continue;
        SCOPED_TRACE(road.name);
        const BatchResult r = run(road.name, all, road.shape);
        EXPECT_EQ(r.succeeded, real.size());
        ASSERT_EQ(r.failed, fake.size());
        for (size_t i = 0; i < fake.size(); ++i) {
            const auto loaded = ImageLoader().load_pixels(fake[i]);
            ASSERT_FALSE(loaded);
            const ImageFailure want =
                ImageFailure::from(fake[i].filename().string(), loaded.error());
            EXPECT_EQ(r.errors[i].file_name, want.file_name);
            EXPECT_EQ(r.errors[i].problem, want.problem) << r.errors[i].message;
            EXPECT_TRUE(r.errors[i].message.starts_with("Failed to load image '" +
                                                        display_path(fake[i]) + "': "))
                << r.errors[i].message;
        }
        EXPECT_EQ(r.errors.front().problem, "Not an image file");
        ASSERT_EQ(r.output_files.size(), real.size());
        for (size_t i = 0; i < real.size(); ++i) {
            const fs::path out = r.output_files[i];
            EXPECT_TRUE(out.filename().native().ends_with(real[i].filename().native())) << out;
            // Stripping takes the padding out of the JPEG (and a PNG is
            // encoded anew): those are checked by their pictures.
            if (road.name == std::string("strip-all"))
                EXPECT_TRUE(ImageLoader().load_pixels(out)) << out;
            else
                EXPECT_TRUE(testing::slurp(out) == testing::slurp(real[i])) << out;
        }
    }
}

// Cut images passed a copy-only batch as successes (and the desktop
// program showed undecodable outputs), while a re-encode failed them. Every
// road now fails them alike, in the loader's words.
TEST_F(OutputFiles, CutImagesFailOnEveryRoad) {
    const std::string jpeg = testing::encode_jpeg(64, 48);
    const std::string png = testing::encode_png(64, 48);
    const std::vector<fs::path> cut = {
        source("half.jpg", jpeg.substr(0, jpeg.size() / 2)),
        source("headers-only.jpg", jpeg.substr(0, jpeg.find("\xFF\xDA"))),
        source("sixty.png", png.substr(0, 60)),
        source("half.png", png.substr(0, png.size() / 2)),
    };
    const fs::path whole = source("whole.jpg", jpeg);
    std::vector<fs::path> all = cut;
    all.push_back(whole);
    std::vector<Road> more = roads();
    more.push_back(
        {"template", [](ProcessingJob& j) { j.rename = named_by("{name}-{counter}"); }, true});
    more.push_back(
        {"keep-all", [](ProcessingJob& j) { j.metadata = MetadataConfig::KeepAll{}; }, true});
    more.push_back(
        {"privacy", [](ProcessingJob& j) { j.metadata = MetadataConfig::Privacy{}; }, true});
    for (const Road& road : more) {
        SCOPED_TRACE(road.name);
        const BatchResult r = run(road.name, all, road.shape);
        EXPECT_EQ(r.succeeded, 1u);
        ASSERT_EQ(r.failed, cut.size());
        for (const ImageFailure& e : r.errors)
            EXPECT_EQ(e.problem, "The file is damaged or incomplete") << e.message;
        ASSERT_EQ(r.output_files.size(), 1u);
        EXPECT_TRUE(ImageLoader().load_pixels(r.output_files[0]));
    }
}

TEST(ShortenedStem, CutsTheLongestStretchWithoutDigits) {
    struct Case {
        std::string stem;
        size_t room;
        std::string expected;
    };
    const std::string e_acute = "\xC3\xA9";  // two bytes
    const Case cases[] = {
        {"short", 10, "short"},
        {std::string(20, 'a'), 10, "aaaaaaaaaa"},
        // The stretch's start and last bytes stay, and so do the digits.
        {"IMG_0001_" + std::string(30, 'x') + "yz", 20, "IMG_0001_xxxxxxxxxyz"},
        {std::string(30, 'a') + "_0042", 15, "aaaaaaaaaa_0042"},
        {"2024-05-01 " + std::string(40, 'b') + " 7", 24, "2024-05-01 bbbbbbbbbbb 7"},
        // Whole characters only.
        {"a" + std::string(15, 'x') + e_acute + e_acute + e_acute + "z", 12,
         "axxxxx" + e_acute + e_acute + "z"},
        // Digits alone: only the end can go.
        {"123456789", 4, "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string got = shortened_stem(c.stem, c.room);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.size(), c.room);
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

// A 255-byte source converted to WebP (256 bytes) failed with "File name
// too long", and of a batch named by a long template the first image failed
// while the others got numbered names. Every such name is now cut the same
// way, keeps its extension and counter, and the batch counts them.
TEST_F(OutputFiles, LongNamesAreShortenedAlikeAndCounted) {
    const size_t limit = storage::name_limit(dir_);
    ASSERT_GE(limit, 200u);
    const std::string png = testing::encode_png(6, 4);
    std::vector<fs::path> sources;
    for (const char* tail : {"1", "2", "3"})
        sources.push_back(source(std::string(limit - 5, 'n') + tail + ".png", png));
    const auto webp = [](ProcessingJob& j) {
        j.convert = ConvertConfig::SingleFormat{ImageFormat::WebP};
    };
    struct Case {
        const char* name;
        std::function<void(ProcessingJob&)> shape;
        std::vector<std::string> marks;  // each in exactly one name
    };
    const Case cases[] = {
        {"source-names", webp, {"1.webp", "2.webp", "3.webp"}},
        {"template-counter",
         [&](ProcessingJob& j) {
             webp(j);
             j.rename = named_by(std::string(150, 'a') + "_{counter}_" + std::string(150, 'b'));
             j.rename->counter_start = 7;
         },
         {"_7_", "_8_", "_9_"}},
        // No counter: one name for all, numbered from the second on.
        {"template-plain",
         [&](ProcessingJob& j) {
             webp(j);
             j.rename = named_by(std::string(300, 't'));
         },
         {"t.webp", "_1.webp", "_2.webp"}},
        {"copied",
         [&](ProcessingJob& j) { j.rename = named_by(std::string(300, 'c') + "{counter}"); },
         {"c0.png", "c1.png", "c2.png"}},
    };
    for (const size_t threads : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads));
            const BatchResult r = run(c.name + std::to_string(threads), sources, c.shape, threads);
            EXPECT_EQ(r.failed, 0u) << (r.errors.empty() ? "" : r.errors.front().text());
            EXPECT_EQ(r.names_shortened, sources.size());
            ASSERT_EQ(r.output_files.size(), sources.size());
            std::set<std::string> names;
            for (const std::string& out : r.output_files) {
                const std::string name = fs::path(out).filename().native();
                // Numbered names keep room for "_9999".
                EXPECT_GE(name.size(), limit - 3) << name;
                EXPECT_LE(name.size(), limit) << name;
                EXPECT_TRUE(fs::exists(out));
                names.insert(name);
            }
            EXPECT_EQ(names.size(), sources.size());
            for (const std::string& mark : c.marks)
                EXPECT_EQ(std::ranges::count_if(names,
                                                [&](const std::string& name) {
                                                    return name.find(mark) != std::string::npos;
                                                }),
                          1)
                    << mark;
        }
    // Names that fit are left as they are and not counted.
    const fs::path plain = source("plain.png", png);
    const BatchResult fits = run("fits", {plain}, webp);
    EXPECT_EQ(fits.names_shortened, 0u);
    EXPECT_EQ(fits.output_files, std::vector<std::string>{(dir_ / "out/fits/plain.webp").string()});
}

// Every file below `folder` (links as links), by path relative to it, with
// its bytes.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory() || e.is_symlink())
            files[fs::relative(e.path(), folder).native()] =
                e.is_symlink() ? "link" : testing::slurp(e.path());
    return files;
}

// Guards that a batch writes into the output folder it found. Renamed away
// mid-batch with a link to another folder put in its place, the folder was
// followed anew on every write: under overwrite the other folder's
// same-named files were replaced, under auto-rename and skip new files
// appeared there. The other folder is now never touched, and the rest of
// the batch lands in the folder the batch opened, wherever it went.
TEST_F(OutputFiles, OutputFolderSwappedForALinkMidBatchKeepsItsOutputs) {
    const std::string photo = testing::encode_jpeg(16, 12);
    const std::pair<OverwriteAction, const char*> rules[] = {
        {OverwriteAction::Overwrite, "overwrite"},
        {OverwriteAction::AutoRename, "auto-rename"},
        {OverwriteAction::Skip, "skip"}};
    int round = 0;
    for (const auto& [rule, rule_name] : rules)
        for (const Road& road : roads())
            for (const bool preserve : {false, true}) {
                SCOPED_TRACE(std::string(rule_name) + ", " + road.name +
                             (preserve ? ", folders kept" : ""));
                const fs::path base = dir_ / ("swap" + std::to_string(round++));
                const fs::path sub = preserve ? fs::path("sub") : fs::path();
                fs::create_directories(base / "in" / sub);
                fs::create_directories(base / "other" / sub);
                ProcessingJob job;
                job.input_dir = base / "in";
                job.output_dir = base / "in" / "processed";
                job.overwrite = rule;
                job.preserve_directory_structure = preserve;
                road.shape(job);
                for (int i = 0; i < 4; ++i) {
                    const std::string name = "a" + std::to_string(i) + ".jpg";
                    testing::spit(base / "in" / sub / name, photo);
                    job.sources.push_back(ImageSource::from_path(base / "in" / sub / name));
                    // Same-named files where they would be replaced, or
                    // taken as existing, if the link were followed.
                    for (const std::string prefix : {"", "new_"})
                        testing::spit(base / "other" / sub / (prefix + name), "theirs");
                }
                const auto theirs = tree_of(base / "other");
                PipelineExecutor ex;
                ex.set_thread_count(1);
                auto r = ex.execute(job, [&](ProgressUpdate u) {
                    // One by one the update comes before its image: the
                    // first is written, the rest are not yet.
                    if (u.current != 2) return;
                    fs::rename(job.output_dir, base / "moved");
                    fs::create_directory_symlink(base / "other", job.output_dir);
                });
                ASSERT_TRUE(r);
                EXPECT_EQ(r->succeeded, 4u);
                EXPECT_EQ(tree_of(base / "other"), theirs);
                const auto pinned = tree_of(base / "moved");
                EXPECT_EQ(pinned.size(), 4u);
                for (const auto& [name, bytes] : pinned) {
                    EXPECT_FALSE(fs::path(name).filename().native().starts_with(".")) << name;
                    EXPECT_TRUE(ImageLoader().load_pixels(base / "moved" / name)) << name;
                }
            }
}

}  // namespace
}  // namespace zintavel
