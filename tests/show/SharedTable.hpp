#pragma once

#include "marvolt/core/JsonReader.hpp"

#include <boost/json/value.hpp>

#include <fstream>
#include <sstream>

namespace marvolt::show {

/// One of the tables in tests/shared/ that the server's and the page's tests both read.
inline boost::json::value loadSharedTable(const char* path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return core::readJson(text.str());
}

}  // namespace marvolt::show
