#pragma once

// The small stateless helpers shared by the whole client, in one include.
#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/foundation/ListFile.h"
#include "vlt/client/foundation/RegistryHelpers.h"
#include "vlt/client/foundation/TextFields.h"
