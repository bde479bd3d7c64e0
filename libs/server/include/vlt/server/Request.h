#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vlt::server {

// The sections the server answers, named by the last segment of the request path.
enum class Section
{
    LoginStatus,
    UserLogin,
    CheckPassword,
    UpdatePassword,
    SendLog,
    CheckCompany,
    Schedule,
    PCInfo,
};

// The largest request body accepted.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} * 1024;

// The section named by the last non-empty segment of `path` ("/base/UserLogin/" → UserLogin).
[[nodiscard]] std::optional<Section> sectionFromPath(std::string_view path);
[[nodiscard]] const char* sectionName(Section section);

// Converts CP949 (windows-949) text to UTF-8. Empty when `text` is not valid CP949.
[[nodiscard]] std::optional<std::string> cp949ToUtf8(std::string_view text);

// A parsed request: the root's `type` and the text of each child element of the root, by name.
struct ParsedRequest
{
    std::string type;
    std::map<std::string, std::string, std::less<>> fields;

    // The field's text, or empty when absent.
    [[nodiscard]] std::string field(std::string_view name) const;
    [[nodiscard]] bool has(std::string_view name) const;
};

// Decodes a CP949 body and parses it: the root must be `request` with a `type` that the section
// takes. The error is the short text of the 400 reply.
[[nodiscard]] tl::expected<ParsedRequest, std::string> parseRequest(Section section, std::string_view body);

// Whether `text` is an IPv4 or IPv6 address.
[[nodiscard]] bool isIpAddress(const std::string& text);

}  // namespace vlt::server
