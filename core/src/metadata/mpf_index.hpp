// The index of a multi-picture JPEG (an APP2 "MPF" segment in the first
// image whose entries give each image's size and its offset from the
// segment's own TIFF header), kept right when a rewrite resizes or moves
// the images.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zintavel::exif {

// A stretch of the file before a rewrite and where it is afterwards.
struct MovedSpan {
    size_t old_start = 0;
    size_t old_size = 0;
    size_t new_start = 0;
    size_t new_size = 0;
    // One image rewritten on its own (its size may differ), rather than
    // bytes copied as they were.
    bool rewritten = false;
};

// Points the index entries in `out` (the rewritten `old`, both starting with
// the first image) at their images: an entry whose image began a rewritten
// span takes that span's new start and size, one inside a copied span moves
// with it. `spans` are in file order. Entries pointing anywhere else, and
// files without an index, are left as they are.
void update_mpf_index(std::string_view old, std::string& out, std::span<const MovedSpan> spans);

}  // namespace zintavel::exif
