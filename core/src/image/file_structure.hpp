// Whether a file is a whole image of the format its name says, checked as
// its bytes pass once on their way into a copy, which is never decoded: a
// JPEG's segments and scan data to its end marker, a PNG's chunks (the
// critical ones with their CRCs, as the decoder reads them) to IEND, a
// WebP's chunks to its RIFF size, a GIF's blocks to its trailer, a BMP's
// pixel data, an AVIF's boxes, and a TIFF's strips or tiles within the
// file. What follows the image (a JPEG's trailing images) is not checked.
// A JPEG that lacks only its end marker is whole once the copy adds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/types.hpp"

namespace zintavel {

class StructureCheck {
  public:
    explicit StructureCheck(ImageFormat format);
    ~StructureCheck();
    StructureCheck(StructureCheck&&) noexcept;
    StructureCheck& operator=(StructureCheck&&) noexcept;

    // Takes the file's next bytes; false once they show the file is no
    // whole image of its format (and from then on).
    bool feed(std::string_view bytes);
    // After the last bytes: whether the file ended whole. A TIFF's
    // directories, which may lie anywhere, are read again through `fd`
    // (positioned reads of the bytes fed, nothing past them).
    bool finish(int fd);

    // What a copy adds after the bytes fed to be whole: a JPEG's end
    // marker when only that is missing (see jpeg_lacks_only_its_end).
    std::string_view missing_end() const;

    // Why not, in the loader's terms: NotAnImage when the start is no such
    // file, else Damaged.
    ZintavelErrorVariants::LoadCause cause() const;
    const std::string& reason() const;

    struct Walk;

  private:
    std::unique_ptr<Walk> walk_;
};

// Whether the JPEG in the first `size` bytes of `fd`, which stop inside
// scan data, lacks only its end marker: every scan decodes whole, as the
// decoder takes such a file (libjpeg and other readers open it). A file cut
// inside its scan data does not.
bool jpeg_lacks_only_its_end(int fd, uint64_t size);

}  // namespace zintavel
