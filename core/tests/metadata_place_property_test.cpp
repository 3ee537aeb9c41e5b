// The promise of the location rules as a property: no output of privacy or
// strip-gps tells where a picture was taken. Every carrier fixture, and
// mutations of each (segments doubled, cut short, under odd identifiers),
// goes through both rules to every output (a copy, JPEG, PNG, WebP, AVIF,
// TIFF); exiftool then reads every output and the thumbnails it finds in
// them, and any position tag or known coordinate left fails.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "carrier_fixtures.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "job_fixture.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

enum class Mutation : uint8_t { None, Doubled, CutShort, OddIdentifiers };

constexpr std::string_view kMutationNames[] = {"", "-doubled", "-cut-short", "-odd-identifiers"};

bool starts_with_bytes(std::string_view payload, std::string_view prefix) {
    return payload.substr(0, prefix.size()) == prefix;
}

// One metadata segment or chunk as the mutation leaves it.
std::string mutated_payload(std::string payload, Mutation m) {
    if (m == Mutation::CutShort && payload.size() > 24) payload.resize(payload.size() - 5);
    if (m != Mutation::OddIdentifiers) return payload;
    const std::string exif("Exif\0\0", 6), xmp("http://ns.adobe.com/xap/1.0/\0", 29);
    // As odd writers spell the identifiers exiftool also accepts.
    if (starts_with_bytes(payload, exif)) return std::string("Exif\0\xFF", 6) + payload.substr(6);
    if (starts_with_bytes(payload, xmp))
        return std::string("XMP\0://ns.adobe.com/xap/1.0/\0", 29) + payload.substr(29);
    return payload;
}

// A JPEG whose header segments (APPn and comments) are mutated.
std::string mutated_jpeg(const std::string& file, Mutation m) {
    std::string out = file.substr(0, 2);
    size_t p = 2;
    while (p + 4 <= file.size() && static_cast<uint8_t>(file[p]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(file[p + 1]);
        if (marker == 0xDA) break;
        const size_t len =
            size_t{static_cast<uint8_t>(file[p + 2])} << 8 | static_cast<uint8_t>(file[p + 3]);
        const std::string segment = file.substr(p, 2 + len);
        if (marker >= 0xE1 && marker <= 0xFE) {
            const std::string payload = mutated_payload(segment.substr(4), m);
            out += testing::jpeg_segment(marker, payload);
            if (m == Mutation::Doubled) out += testing::jpeg_segment(marker, payload);
        } else {
            out += segment;
        }
        p += 2 + len;
    }
    return out + file.substr(p);
}

// A PNG whose EXIF and text chunks are mutated.
std::string mutated_png(const std::string& file, Mutation m) {
    std::string out = file.substr(0, 8);
    size_t p = 8;
    while (p + 12 <= file.size()) {
        const size_t len = size_t{static_cast<uint8_t>(file[p])} << 24 |
                           size_t{static_cast<uint8_t>(file[p + 1])} << 16 |
                           size_t{static_cast<uint8_t>(file[p + 2])} << 8 |
                           static_cast<uint8_t>(file[p + 3]);
        const std::string type = file.substr(p + 4, 4);
        if (type == "eXIf" || type == "tEXt" || type == "iTXt" || type == "zTXt") {
            std::string data = file.substr(p + 8, len);
            if (type == "eXIf" && m == Mutation::OddIdentifiers)
                data = std::string("Exif\0\0", 6) + data;
            else if (type != "zTXt")
                data = mutated_payload(data, m == Mutation::OddIdentifiers ? Mutation::None : m);
            out += testing::png_chunk(type, data);
            if (m == Mutation::Doubled) out += testing::png_chunk(type, data);
        } else {
            out += file.substr(p, 12 + len);
        }
        p += 12 + len;
    }
    return out + file.substr(p);
}

struct PlaceOutput {
    const char* name;
    std::optional<ImageFormat> format;  // none: a copy (JPEG) or the source's own format
};

const PlaceOutput kPlaceOutputs[] = {
    {"same", std::nullopt},      {"jpeg", ImageFormat::Jpeg}, {"png", ImageFormat::Png},
    {"webp", ImageFormat::WebP}, {"avif", ImageFormat::Avif}, {"tiff", ImageFormat::Tiff},
};

struct PlaceRule {
    const char* name;
    MetadataConfig rule;
};

const PlaceRule kPlaceRules[] = {
    {"privacy", MetadataConfig::Privacy{}},
    {"strip-gps", MetadataConfig::Custom{.strip_gps = true}},
};

// What in exiftool's account of a file tells the place: a position tag, a
// known coordinate, the city.
std::vector<std::string> place_lines(const testing::ExiftoolTags& tags) {
    std::vector<std::string> out;
    for (const auto& [name, value] : tags) {
        const std::string line = name + ": " + value;
        bool place = name.find("GPS") != std::string::npos ||
                     name.find("Latitude") != std::string::npos ||
                     name.find("Longitude") != std::string::npos ||
                     value.find(testing::kCity) != std::string::npos;
        for (const std::string& c : testing::kCoordinateTexts)
            place = place || value.find(c) != std::string::npos;
        if (place) out.push_back(line);
    }
    return out;
}

class PlaceProperty : public testing::FreshDirTest {};

TEST_F(PlaceProperty, NoLocationRuleOutputTellsThePlace) {
    if (!testing::have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    struct Source {
        std::string name;
        fs::path path;
        bool mutated;
    };
    std::vector<Source> sources;
    for (const testing::CarrierFixture& f : testing::carrier_fixtures()) {
        for (size_t m = 0; m < std::size(kMutationNames); ++m) {
            const auto mutation = static_cast<Mutation>(m);
            std::string bytes = f.bytes;
            if (f.container == exif::Container::Jpeg) bytes = mutated_jpeg(bytes, mutation);
            if (f.container == exif::Container::Png) bytes = mutated_png(bytes, mutation);
            if (mutation != Mutation::None && bytes == f.bytes) continue;
            const std::string name = f.name + std::string(kMutationNames[m]);
            const fs::path path = dir_ / "in" / (name + "." + testing::extension_of(f.container));
            fs::create_directories(path.parent_path());
            testing::spit(path, bytes);
            sources.push_back({name, path, mutation != Mutation::None});
        }
    }
    struct Run {
        const Source* source;
        const PlaceOutput* output;
        const PlaceRule* rule;
        fs::path written;
        std::string error;
    };
    std::vector<Run> runs;
    for (const Source& s : sources)
        for (const PlaceOutput& o : kPlaceOutputs)
            for (const PlaceRule& r : kPlaceRules)
                runs.push_back({&s, &o, &r, {}, {}});
    // The jobs run a few at a time, as a batch runs them.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < runs.size(); i = next++) {
            Run& run = runs[i];
            ProcessingJob job;
            job.metadata = run.rule->rule;
            if (run.output->format) job.convert = ConvertConfig::SingleFormat{*run.output->format};
            job.input_dir = run.source->path.parent_path();
            job.output_dir = dir_ / "out" / std::to_string(i);
            job.sources.push_back(ImageSource::from_path(run.source->path));
            auto written = process_single_static(job, job.sources[0], ImageLoader(),
                                                 encoder_for_job(job, 1), 0);
            if (written)
                run.written = written->output_path;
            else
                run.error = written.error().message();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back(work);
    for (auto& w : workers)
        w.join();

    std::vector<fs::path> files;
    for (const Source& s : sources)
        files.push_back(s.path);
    for (const Run& run : runs)
        if (!run.written.empty()) files.push_back(run.written);
    // The thumbnails exiftool finds are read as files too.
    const auto thumbnails = testing::exiftool_thumbnails(files);
    for (const auto& [file, thumb] : thumbnails)
        files.push_back(thumb);
    auto tags = testing::exiftool_batch(files, "-n -u -ee");

    // Each fixture as made tells the place to exiftool (a second image's
    // only to a byte search), so the check reads what it should.
    for (const Source& s : sources) {
        if (s.mutated || s.name == "second-image") continue;
        const std::string file = s.path.string();
        EXPECT_TRUE(
            !place_lines(tags[file]).empty() ||
            (thumbnails.count(file) && !place_lines(tags[thumbnails.at(file).string()]).empty()))
            << s.name << " tells exiftool no place";
    }

    for (const Run& run : runs) {
        const std::string what =
            run.source->name + " to " + run.output->name + " under " + run.rule->name;
        if (run.written.empty()) {
            ADD_FAILURE() << what << ": " << run.error;
            continue;
        }
        std::vector<std::string> lines = place_lines(tags[run.written.string()]);
        if (thumbnails.count(run.written.string()))
            for (const std::string& l :
                 place_lines(tags[thumbnails.at(run.written.string()).string()]))
                lines.push_back("thumbnail " + l);
        // Bytes no reader decodes may still spell the place out.
        const std::string bytes = testing::slurp(run.written);
        for (const std::string& c : testing::kCoordinateTexts)
            if (bytes.find(c) != std::string::npos) lines.push_back("bytes hold " + c);
        if (bytes.find(testing::kCity) != std::string::npos)
            lines.push_back("bytes hold " + std::string(testing::kCity));
        // So may the GPS directory's own numbers, where its entries went.
        for (const auto order : {exif::ByteOrder::Little, exif::ByteOrder::Big})
            if (bytes.find(testing::latitude_rationals(order).substr(0, 16)) != std::string::npos)
                lines.push_back("bytes hold the latitude's rationals");
        EXPECT_TRUE(lines.empty()) << what << ":\n"
                                   << [&] {
                                          std::string all;
                                          for (const std::string& l : lines)
                                              all += "  " + l + "\n";
                                          return all;
                                      }();
    }
}

}  // namespace
}  // namespace zintavel
