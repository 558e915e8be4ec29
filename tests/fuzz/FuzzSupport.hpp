#pragma once

#include <boost/json/value.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace marvolt::fuzz {

/// Ends the run as a finding when a property does not hold.
inline void require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

/// A folder under the temporary folder for the whole run, removed at exit.
class RunFolder {
public:
    RunFolder()
    {
        std::string pattern = (base() / "marvolt-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        path_ = pattern;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    /// $TMPDIR when set, else memory-backed /dev/shm where there is one: the runs write
    /// files many thousand times.
    static std::filesystem::path base()
    {
        std::error_code error;
        if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error)) {
            return "/dev/shm";
        }
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};

/// Equal in every detail: kinds, member order, and doubles to the bit (so -0.0 != 0.0).
inline bool sameJson(const boost::json::value& a, const boost::json::value& b)
{
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case boost::json::kind::null:
        return true;
    case boost::json::kind::bool_:
        return a.get_bool() == b.get_bool();
    case boost::json::kind::int64:
        return a.get_int64() == b.get_int64();
    case boost::json::kind::uint64:
        return a.get_uint64() == b.get_uint64();
    case boost::json::kind::double_: {
        const double x = a.get_double();
        const double y = b.get_double();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case boost::json::kind::string:
        return a.get_string() == b.get_string();
    case boost::json::kind::array: {
        const auto& x = a.get_array();
        const auto& y = b.get_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameJson(x[i], y[i])) return false;
        }
        return true;
    }
    case boost::json::kind::object: {
        const auto& x = a.get_object();
        const auto& y = b.get_object();
        if (x.size() != y.size()) return false;
        auto j = y.begin();
        for (auto i = x.begin(); i != x.end(); ++i, ++j) {
            if (i->key() != j->key() || !sameJson(i->value(), j->value())) return false;
        }
        return true;
    }
    }
    return false;
}

}  // namespace marvolt::fuzz
