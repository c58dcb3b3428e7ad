// The files the server serves from the binary, embedded at build time (cmake/embed.cmake): the
// page (page.html, its script and style inside it) and the API's OpenAPI document.
#pragma once

#include <string_view>

namespace optimum::serve {

extern const std::string_view page_html;
extern const std::string_view openapi_json;

} // namespace optimum::serve
