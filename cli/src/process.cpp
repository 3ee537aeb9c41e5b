/*
 * Turns the arguments of `process` into a run. expand_inputs resolves each input to image paths
 * and fixes the input and output folders from the first input that yields images. process_with
 * refuses an output folder that cannot be made, then builds the job from a preset or from the
 * folders alone. It lays the command-line options over that job and hands the job, images and
 * folders to run_process. cmd_process supplies the engine's services and the user's presets, which
 * process_with takes as parameters.
 */
#include "process.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/text.hpp"
#include "process_job.hpp"
#include "process_run.hpp"
#include "watch/discovery.hpp"

namespace zintavel::cli {

namespace {

namespace fs = std::filesystem;

fs::path output_for(const ProcessArgs& args, const fs::path& input_dir) {
    // An explicit --output is used as given. Otherwise the result is kProcessedFolder under the
    // input folder, e.g. input "photos" gives "photos/" followed by kProcessedFolder.
    return args.output ? fs::path(*args.output) : input_dir / kProcessedFolder;
}

// An output folder that is a file, or would lie below one, fails every
// image alike ("Not a directory"), and so does one that is a link to
// nothing ("File exists") or a link that leads back to itself ("Too many
// levels of symbolic links"): the run is refused before it starts.
std::optional<std::string> output_folder_problem(const fs::path& output) {
    // Names only the output when the output path itself is at fault; otherwise it also names the
    // ancestor `at` that blocks it.
    const auto refused = [&](const fs::path& at, const std::string& what) {
        if (at == output) return "Output folder '" + display_path(output) + "' " + what + "\n";
        return "Output folder '" + display_path(output) + "' cannot be made: '" + display_path(at) +
               "' " + what + "\n";
    };
    // Walks from the output path up through its parents, and the first entry that stat finds
    // decides. A folder means the rest can be created; anything else is refused. Example: output
    // a/b/c where a is a regular file. stat gives ENOTDIR for a/b/c and a/b, then succeeds on a,
    // which is not a folder, so the text is "cannot be made: 'a' is a file, not a folder".
    for (fs::path at = output; !at.empty(); at = at.parent_path()) {
        struct stat st;
        if (::stat(at.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return std::nullopt;
            return refused(at, "is a file, not a folder");
        }
        // errno is copied at once because the lstat and read_symlink calls below can overwrite it.
        const int e = errno;
        // Any other stat failure ends the check with no refusal.
        if (e != ENOENT && e != ENOTDIR && e != ELOOP) return std::nullopt;
        // ENOTDIR means an ancestor is not a folder, so the walk goes up to find it. For ENOENT or
        // ELOOP, a link at this very path is dangling or circular. A failed read_symlink leaves
        // `to` empty in the message.
        if (e != ENOTDIR && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const fs::path to = fs::read_symlink(at, ec);
            return refused(at, "is a link to '" + display_path(to) + "', which " +
                                   (e == ELOOP ? "leads back to itself" : "does not exist"));
        }
        // parent_path of a root such as "/" is the root itself, so this stops the walk there. A
        // relative path instead ends when parent_path becomes empty.
        if (at == at.parent_path()) break;
    }
    return std::nullopt;
}

}  // namespace

ExpandedInputs expand_inputs(const ProcessArgs& args, std::ostream& err) {
    ExpandedInputs out;
    // Becomes true at the first input that yields images. From then on, input_dir and output_dir
    // stay fixed.
    bool anchored = false;
    for (const std::string& input : args.input) {
        const fs::path p(input);
        std::error_code ec;
        // fs::status follows links, so a link to a folder or file is treated as its target. A path
        // that is neither a folder nor a regular file, or cannot be read, gets the "not found"
        // warning.
        const fs::file_status st = fs::status(p, ec);
        if (!ec && fs::is_directory(st)) {
            // The output folder this run would use if this input anchors it.
            const fs::path skip = anchored ? out.output_dir : output_for(args, p);
            auto found = discover_images(p, args.recursive, skip);
            if (!anchored && !found.empty()) {
                anchored = true;
                out.input_dir = p;
                out.output_dir = skip;
            }
            out.images.insert(out.images.end(), found.begin(), found.end());
        } else if (!ec && fs::is_regular_file(st)) {
            if (!has_image_extension(p)) {
                err << "Warning: '" << display_path(p)
                    << "' is not a recognized image format, skipping\n";
                continue;
            }
            if (!anchored) {
                anchored = true;
                // For a relative name such as "a.png", parent_path is empty, so input_dir is empty
                // too.
                out.input_dir = p.parent_path();
                out.output_dir = output_for(args, out.input_dir);
            }
            out.images.push_back(p);
        } else {
            err << "Warning: '" << display_path(p) << "' not found, skipping\n";
        }
    }
    return out;
}

// The output folder is checked before anything is written to out. An unusable output therefore
// stops the command with exit code 1 and no "Found" line.
int process_with(const ProcessArgs& args, Console& console, const BatchServices& services,
                 const UserPresets& presets) {
    ExpandedInputs inputs = expand_inputs(args, console.err);
    if (inputs.images.empty()) {
        console.err << "No images found in the specified input(s)\n";
        return 1;
    }
    if (auto problem = output_folder_problem(inputs.output_dir)) {
        console.err << *problem;
        return 1;
    }
    console.out << "Found " << inputs.images.size() << " image(s)\n";

    ProcessingJob job;
    if (args.preset) {
        auto found = lookup_preset(*args.preset, presets);
        if (!report_preset_lookup(*args.preset, found, console.err)) return 1;
        // found holds a pointer, so two dereferences reach the Preset.
        const Preset& preset = **found;
        console.out << "Using preset: " << preset.name << "\n";
        // With a preset, to_job builds the whole base job. Without one, only the two folders are
        // set and every other field keeps its default. The options below override either base.
        job = preset.to_job(inputs.input_dir, inputs.output_dir);
    } else {
        job.input_dir = inputs.input_dir;
        job.output_dir = inputs.output_dir;
    }
    if (auto applied = apply_options(args, job, console.err); !applied) {
        // The error text already ends in a line feed. It is empty when parse_format has already
        // printed its own message.
        console.err << applied.error();
        return 1;
    }
    // Writes out the lines above before run_process starts producing its own output.
    console.out.flush();
    return run_process(RunInput{std::move(job), std::move(inputs.images), inputs.input_dir,
                                inputs.output_dir, args.preset},
                       console, services);
}

int cmd_process(const ProcessArgs& args, Console& console) {
    return process_with(args, console, engine_services(), user_presets());
}

}  // namespace zintavel::cli
