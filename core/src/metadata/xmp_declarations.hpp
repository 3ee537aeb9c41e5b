// XMP properties that declare data a file holds beside its main picture: a
// motion photo's video (Google's camera namespace and its container
// directory) and a gain map (Adobe's and Google's HDR gain map). An output
// that no longer holds that data stops declaring it.
#pragma once

#include <string_view>

namespace zintavel {

// What of the source beside its main picture an output does not hold.
struct NotCarried {
    bool video = false;     // the video after a motion photo's images
    bool gain_map = false;  // the images after the main one (a gain map among them)

    bool any() const { return video || gain_map; }
};

// Whether a top-level property declares data the output does not hold.
bool declares_missing(const NotCarried& gone, std::string_view ns, std::string_view name);

// Whether a field of an item of the container directory (Container:Item's
// Item:Mime, Item:Semantic) names data the output does not hold; the item
// then goes.
bool item_declares_missing(const NotCarried& gone, std::string_view ns, std::string_view name,
                           std::string_view value);

}  // namespace zintavel
