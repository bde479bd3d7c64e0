#include "vlt/client/results/WideViewBook.h"

namespace vlt::client {

WideViewBook::WideViewBook(ResultBook& book)
    : m_book(book)
{}

}  // namespace vlt::client
