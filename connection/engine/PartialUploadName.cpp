/*
 * Builds and recognises temporary upload names. Each is the target's directory, a dot, the base
 * name cut to fit, and the marker, followed by eight lowercase hex digits of a tag.
 * isPartialUploadOf rebuilds the stem from the target's base name alone, since listed names carry
 * no directory. looksLikePartialUpload checks only the leading dot and the marker-and-tag ending.
 */
#include "connection/engine/PartialUploadName.h"

#include <random>

namespace quindo::engine {

namespace {

constexpr std::string_view Marker = ".quindo-part-";
constexpr std::size_t TagDigits = 8;
constexpr std::size_t MaxName = 255;

// "<dir/>.<base, cut>.quindo-part-": everything but the tag.
std::string stemOf(std::string_view target)
{
    const auto slash = target.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
    std::string_view base = target.substr(dir.size());
    // 255 − 1 − 13 − 8 leaves 233 bytes for the base name.
    const std::size_t room = MaxName - 1 - Marker.size() - TagDigits;
    if (base.size() > room) {
        base = base.substr(0, room);
        // Never half a UTF-8 character: continuation bytes are 10xxxxxx.
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
            base.remove_suffix(1);
        // A lead byte left without its continuation is dropped too: a cut leaving the C3 of "é"
        // (C3 A9) removes the C3.
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0)
            base.remove_suffix(1);
    }
    std::string stem(dir);
    stem += '.';
    stem += base;
    stem += Marker;
    return stem;
}

bool isTag(std::string_view text)
{
    if (text.size() != TagDigits)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

std::string partialUploadName(std::string_view target, std::uint32_t tag)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string name = stemOf(target);
    // Shifts from 28 down to 0 give eight nibbles, high first: tag 0x1a2b gives "00001a2b".
    for (int shift = 28; shift >= 0; shift -= 4)
        name += Digits[(tag >> shift) & 0xF];
    return name;
}

std::uint32_t partialUploadTag()
{
    // One generator per thread, seeded once from random_device.
    thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<std::uint32_t>(random());
}

bool isPartialUploadOf(std::string_view name, std::string_view target)
{
    const auto slash = target.rfind('/');
    const std::string stem = stemOf(slash == std::string_view::npos ? target : target.substr(slash + 1));
    return name.size() == stem.size() + TagDigits && name.substr(0, stem.size()) == stem
        && isTag(name.substr(stem.size()));
}

bool looksLikePartialUpload(std::string_view name)
{
    // The shortest match is 22 bytes: the dot, the 13-byte marker and 8 digits.
    if (name.size() < 1 + Marker.size() + TagDigits || name[0] != '.')
        return false;
    const std::size_t markerAt = name.size() - TagDigits - Marker.size();
    return name.substr(markerAt, Marker.size()) == Marker && isTag(name.substr(markerAt + Marker.size()));
}

}  // namespace quindo::engine
