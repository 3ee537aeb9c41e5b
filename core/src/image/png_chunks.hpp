// The one walk over a PNG stream's chunks, shared by every reader of PNG
// structure (metadata carriers, the density splice, the optimiser), and the
// chunk writer they share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::png {

inline constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};

struct Chunk {
    std::string_view type;   // the four letters
    std::string_view data;   // what the chunk carries
    std::string_view bytes;  // the whole chunk: length, type, data and CRC
};

// Walks the chunks after the signature, which callers that need it check.
// The CRCs are not checked here (see intact).
class ChunkReader {
  public:
    explicit ChunkReader(std::string_view stream) : d_(stream) {}

    // The next whole chunk; nullopt where the stream ends or a chunk's
    // length runs past it (or past 2^31 - 1, which PNG forbids).
    std::optional<Chunk> next();

    // Just after the last chunk read.
    size_t position() const { return pos_; }
    // Whether the walk stopped at a chunk cut short rather than at the end.
    bool truncated() const { return pos_ <= d_.size() && d_.size() - pos_ >= 12; }

  private:
    std::string_view d_;
    size_t pos_ = kSignature.size();
};

// Whether a chunk of this type is one of the three text forms (tEXt, zTXt,
// iTXt).
inline bool is_text(std::string_view type) {
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

// Whether the chunk's CRC matches its type and data. Decoders discard an
// ancillary chunk whose CRC does not, so nothing here writes one.
bool intact(const Chunk& c);

// Appends a chunk with its length and CRC.
void append_chunk(std::string& out, std::string_view type, std::string_view data);

}  // namespace zintavel::png
