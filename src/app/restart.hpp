#pragma once
// Starting the executable anew in place of this process (the restart after an
// update is installed).
#include <string>
#include <vector>

namespace plixta::app {

// Replaces this process with `executable`, started with `arguments` (the
// first is its argv[0]). The new image keeps only standard input, output and
// error: the sockets, listeners and files this process holds would otherwise
// stay open, unused, for the whole life of the new one. Returns only when the
// exec failed, with the text that says why.
std::string exec_in_place(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace plixta::app
