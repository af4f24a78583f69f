// Content types for the files the preview server sends: by the file name's extension, and for
// a name without a known extension (a captured "list.asp", a file named "y" from an address
// with a query) by the file's first bytes, so that a captured page opens as a page and an
// image as an image.
#ifndef PLATFORM_WEBSERVER_CONTENT_TYPE_H_
#define PLATFORM_WEBSERVER_CONTENT_TYPE_H_

#include <string_view>

namespace lanzhou::webserver {

// How many leading bytes SniffContentType looks at; fewer are fine.
inline constexpr std::size_t kSniffLength = 512;

// The type of a file named `name` (no folder needed) by its extension, compared without
// regard to ASCII case; empty when the extension is not one the server knows. Extensions of
// server-side scripts (asp, php, jsp, ...) are unknown on purpose: what was captured from
// them is whatever the script produced.
std::string_view ContentTypeByName(std::string_view name);

// The type that the file's first bytes show: an image, audio, video, font or archive
// signature, an HTML or XML document, otherwise "text/plain" for text and
// "application/octet-stream" for anything holding control bytes.
std::string_view SniffContentType(std::string_view head);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_CONTENT_TYPE_H_
