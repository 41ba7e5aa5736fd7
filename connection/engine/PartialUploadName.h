#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quindo::engine {

// The name an upload is stored under until the server has the whole file:
// ".<name>.quindo-part-<8 hex>" in the target's own directory, so that the
// rename stays within one directory (RNFR/RNTO across directories fails on
// many servers) and a listing shows what it is. The leading dot hides it from
// the usual listings; the random part keeps two clients apart. A long name is
// cut (at a UTF-8 character boundary) so that the whole stays within the
// 255 bytes most file systems allow.
std::string partialUploadName(std::string_view target, std::uint32_t tag);
// A fresh random tag.
std::uint32_t partialUploadTag();
// True for any name partialUploadName(target, ...) can give: a left-over of an upload of target.
bool isPartialUploadOf(std::string_view name, std::string_view target);
// True for any name that has the shape, whatever its target.
bool looksLikePartialUpload(std::string_view name);

}  // namespace quindo::engine
