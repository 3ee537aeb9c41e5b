// The XMP properties that tell where a picture was taken, as exiftool reads
// them as location: GPS fields in any namespace, the IPTC extension's
// location structures, the position a drone writes, Darwin Core's location
// terms, and the places other programs keep in namespaces of their own.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "metadata/metadata.hpp"
#include "metadata/xmp_property_index.hpp"

namespace zintavel::location_xmp {

inline constexpr std::string_view kAnyNs = kAnyXmpNamespace;
inline constexpr std::string_view kNsIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
inline constexpr std::string_view kNsDji = "http://www.dji.com/drone-dji/1.0/";
inline constexpr std::string_view kNsDwc = "http://rs.tdwg.org/dwc/index.htm";
inline constexpr std::string_view kNsXmpDM = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr std::string_view kNsMediaPro = "http://ns.iview-multimedia.com/mediapro/1.0/";
inline constexpr std::string_view kNsPhotoMechanic = "http://ns.camerabits.com/photomechanic/1.0/";
// Sony Ericsson phones' cell tower: a place as well.
inline constexpr std::string_view kNsCell = "http://developer.sonyericsson.com/cell/1.0/";
// Where a Google depth photo's device stood on the earth.
inline constexpr std::string_view kNsEarthPose = "http://ns.google.com/photos/dd/1.0/earthpose/";

// Darwin Core's Location class: the terms of its dctermsLocation structure,
// which tools also write as properties of their own.
inline constexpr std::array<std::string_view, 46> kDarwinCoreTerms = {
    "dctermsLocation",
    "continent",
    "coordinatePrecision",
    "coordinateUncertaintyInMeters",
    "country",
    "countryCode",
    "county",
    "decimalLatitude",
    "decimalLongitude",
    "footprintSpatialFit",
    "footprintSRS",
    "footprintWKT",
    "geodeticDatum",
    "georeferencedBy",
    "georeferencedDate",
    "georeferenceProtocol",
    "georeferenceRemarks",
    "georeferenceSources",
    "georeferenceVerificationStatus",
    "higherGeography",
    "higherGeographyID",
    "island",
    "islandGroup",
    "locality",
    "locationAccordingTo",
    "locationID",
    "locationRemarks",
    "maximumDepthInMeters",
    "maximumDistanceAboveSurfaceInMeters",
    "maximumElevationInMeters",
    "minimumDepthInMeters",
    "minimumDistanceAboveSurfaceInMeters",
    "minimumElevationInMeters",
    "municipality",
    "pointRadiusSpatialFit",
    "stateProvince",
    "verbatimCoordinates",
    "verbatimCoordinateSystem",
    "verbatimDepth",
    "verbatimElevation",
    "verbatimLatitude",
    "verbatimLocality",
    "verbatimLongitude",
    "verbatimSRS",
    "verticalDatum",
    "waterBody",
};

// Location properties outside Darwin Core, with or without an IPTC twin
// (those with one are paired in the IPTC table of the rules).
inline constexpr std::array<XmpProperty, 22> kProperties = {{
    // Vendors write GPS data in namespaces of their own (DJI drones as
    // drone-dji:GpsLatitude).
    {kAnyNs, "GPS*"},
    {kNsDji, "Latitude"},
    {kNsDji, "Longitude"},
    {kNsDji, "AbsoluteAltitude"},
    {kNsDji, "RelativeAltitude"},
    // Where the drone's rangefinder found its subject: a place as well.
    {kNsDji, "LRFTargetLat"},
    {kNsDji, "LRFTargetLon"},
    {kNsDji, "LRFTargetAlt"},
    {kNsDji, "LRFTargetAbsAlt"},
    {kNsIptcExt, "LocationCreated"},
    {kNsIptcExt, "LocationShown"},
    {kNsIptcExt, "Sublocation"},
    {kNsXmpDM, "shotLocation"},
    {kNsMediaPro, "Location"},
    {kNsMediaPro, "City"},
    {kNsMediaPro, "State"},
    {kNsMediaPro, "Country"},
    {kNsPhotoMechanic, "CountryCode"},
    {kNsCell, "*"},
    {kNsEarthPose, "Latitude"},
    {kNsEarthPose, "Longitude"},
    {kNsEarthPose, "Altitude"},
}};

// Fields removed inside a kept structure: GPS fields (exiftool reads them
// flattened, as "LocationGPSLatitude"), the earth pose of a depth photo's
// device, and Darwin Core's terms.
inline constexpr std::array<XmpProperty, 4> kFields = {{
    {kAnyNs, "GPS*"},
    {kNsEarthPose, "Latitude"},
    {kNsEarthPose, "Longitude"},
    {kNsEarthPose, "Altitude"},
}};

// The table above and Darwin Core's terms together.
template <size_t N>
constexpr auto with_darwin_core(const std::array<XmpProperty, N>& table) {
    std::array<XmpProperty, N + kDarwinCoreTerms.size()> out{};
    size_t i = 0;
    for (const XmpProperty& p : table)
        out[i++] = p;
    for (const std::string_view term : kDarwinCoreTerms)
        out[i++] = {kNsDwc, term};
    return out;
}

inline constexpr auto kLocationProperties = with_darwin_core(kProperties);
inline constexpr auto kLocationFields = with_darwin_core(kFields);

}  // namespace zintavel::location_xmp
