// The list reader that loads use: the rows of the list rules (list_rules.h), found from a
// bit index of the text's quotes, commas and line ends rather than a character at a time.
#pragma once

#include <cstddef>
#include <string>

#include "store/table.h"

namespace keyvane {

// The rows of a list's decoded text, which begins at byte `start` of `text` (the bytes before
// it, a byte-order mark, are kept but read as nothing), as SplitRows gives them. The cells
// are found and unquoted inside `text` itself, which the rows keep. Raises Error (kTooLarge)
// for a text longer than any file of kMaxReadBytes decodes to.
LoadedRows ReadRows(std::string text, size_t start);

}  // namespace keyvane
