#pragma once

// The TIFF page counter: a text value in the current user's registry store that the image pass
// sets to the page count of the last TIFF it read (the caller sets it back to "0").
namespace vlt::filterlink {

// Writes `pages` as the counter's value; false when the store cannot be written.
bool writeTiffPageCount(int pages);

}  // namespace vlt::filterlink
