#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vlt::server {

class Store;

// Runs one administration command (`company add|list`, `dept add|list`,
// `user add|passwd|disable|enable|delete|list`, `policy set|show`, `schedule add|list|remove`,
// `pc list`, `logs count`) given without the
// program name. Passwords are read from the first line of `in`, never taken from `args`. Prints
// what it did on `out`; refuses bad input with one English line on `err`. Returns 0 on success,
// 2 for bad input, 1 when the storage failed.
int runAdmin(
    Store& store, const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The same, reading passwords from standard input.
int runAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vlt::server
