#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvolt::web {

/// The names a request's Host header may give for this server, so that a page of another
/// site whose name was made to point here (DNS rebinding) is not served: IP literals and
/// "localhost" always, and the host names given at construction.
class AllowedHosts {
public:
    /// Allows names too (letter case aside, a final "." ignored).
    explicit AllowedHosts(std::vector<std::string> names);

    /// Whether hostHeader ("host", "host:port" or "[v6]:port") names this server.
    bool allows(std::string_view hostHeader) const;

private:
    std::vector<std::string> names_;
};

/// This machine's host name, its first label, and their ".local" forms.
std::vector<std::string> machineHostNames();

/// The names of a comma-separated list (blanks around names ignored, empty items skipped).
std::vector<std::string> hostNamesOfList(std::string_view list);

}  // namespace marvolt::web
