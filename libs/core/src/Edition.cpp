/*
 * Maps editions to decimal text and back by comparing whole strings, so a padded code such as "01"
 * matches nothing.
 */
#include "vlt/core/Edition.h"

#include <array>

namespace vlt {
namespace {

// Undecided is left out, so editionFromCode() never returns it.
constexpr std::array<Edition, 4> kEditions = {
    Edition::ServerLinked, Edition::ServerLinkedAlt, Edition::ServerAutoLogin, Edition::StandAlone};

}  // namespace

QString editionCode(Edition edition)
{
    return edition == Edition::Undecided ? QString() : QString::number(static_cast<int>(edition));
}

std::optional<Edition> editionFromCode(const QString& code)
{
    for (const Edition edition : kEditions) {
        if (code == editionCode(edition)) {
            return edition;
        }
    }
    return std::nullopt;
}

}  // namespace vlt
