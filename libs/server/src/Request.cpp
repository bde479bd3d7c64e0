/*
 * Turns a request's path and body into a section and a set of named text fields. A body passes a
 * size check, conversion from CP949 to UTF-8, XML parsing and a check of the root element and its
 * type against the section; the first step that fails ends the parse with a short error text. One
 * table serves both directions between section names and values, and no state is kept between
 * calls.
 */
#include "vlt/server/Request.h"

#include <array>
#include <cerrno>

#include <arpa/inet.h>
#include <iconv.h>
#include <pugixml.hpp>

namespace vlt::server {
namespace {

struct SectionEntry
{
    std::string_view name;
    Section section;
};

// The names must stay string literals: sectionName returns data() as a C string and relies on the
// terminating zero.
constexpr std::array<SectionEntry, 8> kSections{{
    {"LoginStatus", Section::LoginStatus},
    {"UserLogin", Section::UserLogin},
    {"CheckPassword", Section::CheckPassword},
    {"UpdatePassword", Section::UpdatePassword},
    {"SendLog", Section::SendLog},
    {"CheckCompany", Section::CheckCompany},
    {"Schedule", Section::Schedule},
    {"PCInfo", Section::PCInfo},
}};

// CheckPassword shares the type UserLogin and SendLog takes four types, so type and section do not
// map one to one. The comparison is exact, case included.
bool typeFits(Section section, std::string_view type)
{
    switch (section) {
    case Section::LoginStatus:
        return type == "LoginStatus";
    case Section::UserLogin:
    case Section::CheckPassword:
        return type == "UserLogin";
    case Section::UpdatePassword:
        return type == "UpdatePassword";
    case Section::SendLog:
        return type == "SendUserLog" || type == "SendSearchLog" || type == "SendSearchDate"
               || type == "SendSearchLogUpdate";
    case Section::CheckCompany:
        return type == "CheckCompany";
    case Section::Schedule:
        return type == "Schedule";
    case Section::PCInfo:
        return type == "PCInfo";
    }
    // Reached by a value that has no case above; it fits no type.
    return false;
}

// The element's character data, all text and CDATA children joined.
std::string elementText(const pugi::xml_node& node)
{
    std::string text;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        } else if (child.type() == pugi::node_element) {
            // A child element makes the whole value empty, dropping text already gathered, so a
            // field with nested markup reads like an empty one.
            return {};
        }
    }
    return text;
}

}  // namespace

std::optional<Section> sectionFromPath(std::string_view path)
{
    // "/a/UserLogin//" and "UserLogin" both name UserLogin. A path of slashes alone becomes empty
    // and matches no entry.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (const SectionEntry& entry : kSections) {
        if (entry.name == last) {
            return entry.section;
        }
    }
    return std::nullopt;
}

const char* sectionName(Section section)
{
    for (const SectionEntry& entry : kSections) {
        if (entry.section == section) {
            return entry.name.data();
        }
    }
    return "?";
}

std::optional<std::string> cp949ToUtf8(std::string_view text)
{
    const iconv_t cd = ::iconv_open("UTF-8", "CP949");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open reports failure as (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // A two-byte Hangul character becomes three bytes of UTF-8, so three per input byte is ample,
    // and the extra 4 keep the buffer non-empty for empty input.
    std::string out(text.size() * 3 + 4, '\0');
    // Why: iconv takes non-const input pointers but does not write through them.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // iconv returns -1 for an invalid sequence or one cut off at the end, so such text is refused
    // whole, not converted in part.
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // outLeft counts the unused bytes: 10 bytes of ASCII get a buffer of 34, 24 stay unused and
    // the result is 10 long.
    out.resize(out.size() - outLeft);
    return out;
}

// A missing field and an empty one both read as empty text; has() tells them apart.
std::string ParsedRequest::field(std::string_view name) const
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

bool ParsedRequest::has(std::string_view name) const
{
    return fields.find(name) != fields.end();
}

tl::expected<ParsedRequest, std::string> parseRequest(Section section, std::string_view body)
{
    // The limit applies to the raw bytes, before the conversion can lengthen the text.
    if (body.size() > kMaxBodyBytes) {
        return tl::unexpected(std::string("request too large"));
    }
    const std::optional<std::string> utf8 = cp949ToUtf8(body);
    if (!utf8) {
        return tl::unexpected(std::string("body is not CP949 text"));
    }
    pugi::xml_document document;
    // Why: the declaration names the client's code page; the text is UTF-8 by now, so it is
    // parsed as such, and no DOCTYPE is accepted (no entity tricks).
    const pugi::xml_parse_result parsed =
        document.load_buffer(utf8->data(),
                             utf8->size(),
                             pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype,
                             pugi::encoding_utf8);
    if (!parsed) {
        return tl::unexpected(std::string("malformed XML"));
    }
    // pugixml drops a DOCTYPE silently by default; parse_doctype keeps it as a node so that this
    // loop can find and refuse it.
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_doctype) {
            return tl::unexpected(std::string("malformed XML"));
        }
    }
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "request") {
        return tl::unexpected(std::string("root element is not request"));
    }
    ParsedRequest request;
    // A missing attribute reads as an empty string, which no section accepts.
    request.type = root.attribute("type").value();
    if (!typeFits(section, request.type)) {
        return tl::unexpected(std::string("request type does not match the section"));
    }
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        // The first occurrence of a field counts.
        request.fields.emplace(child.name(), elementText(child));
    }
    return request;
}

bool isIpAddress(const std::string& text)
{
    // Sixteen bytes hold either family's address; the parsed value is discarded, as the answer is
    // just whether it parses.
    std::array<unsigned char, 16> buffer{};
    return ::inet_pton(AF_INET, text.c_str(), buffer.data()) == 1
           || ::inet_pton(AF_INET6, text.c_str(), buffer.data()) == 1;
}

}  // namespace vlt::server
