#pragma once

#include <optional>

#include <QString>

namespace vlt {

// The edition of an installation, as its settings name it by a digit.
enum class Edition : int
{
    Undecided = 0,        // before the settings have said
    ServerLinked = 1,     // linked to a management server
    ServerLinkedAlt = 2,  // linked to a management server (second server edition)
    ServerAutoLogin = 8,  // linked, with forced automatic login
    StandAlone = 9,       // no server, typically run from a removable drive
};

// The edition's digit as the settings write it ("1", "2", "8", "9"); empty while undecided.
QString editionCode(Edition edition);

// The edition a settings digit names; nothing for any other text (the empty text included).
std::optional<Edition> editionFromCode(const QString& code);

// True for the editions that talk to a management server.
constexpr bool isServerLinked(Edition edition)
{
    return edition == Edition::ServerLinked || edition == Edition::ServerLinkedAlt
           || edition == Edition::ServerAutoLogin;
}

}  // namespace vlt
