/*
 * Decides whether a Host header names this server and gathers the names it may give. The
 * constructor and allows() put names through the same normalName(), so the lookup is a plain
 * string comparison, while IP literals bypass the list and are recognised by inet_pton. names_ is
 * filled once, at construction, and only read afterwards.
 */
#include "marvolt/web/HostCheck.hpp"

#include "marvolt/web/HeaderText.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>

namespace marvolt::web {

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

/// A name as compared: lower case, without a final ".".
std::string normalName(std::string_view name)
{
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return lowerCase(name);
}

bool isPort(std::string_view text)
{
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool isAddress(int family, std::string_view text)
{
    // inet_pton needs a terminated string, which a view does not promise, so the text is copied;
    // the length check turns away overlong text first. The buffer has the size of the larger IPv6
    // address, so it serves both families.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    const std::string terminated(text);
    std::array<unsigned char, sizeof(in6_addr)> address{};
    return inet_pton(family, terminated.c_str(), address.data()) == 1;
}

}  // namespace

AllowedHosts::AllowedHosts(std::vector<std::string> names)
{
    names_.push_back("localhost");
    for (const std::string& name : names) {
        if (!name.empty()) names_.push_back(normalName(name));
    }
}

bool AllowedHosts::allows(std::string_view hostHeader) const
{
    std::string_view host = hostHeader;
    if (host.starts_with('[')) {
        // For "[::1]:8080", close is 4, rest is ":8080" and the address tested is "::1".
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return false;
        return isAddress(AF_INET6, host.substr(1, close - 1));
    }
    // An IPv6 address without brackets does not pass: "::1" splits into host ":" and port "1". A
    // colon with no digits after it is refused too.
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        if (!isPort(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    if (isAddress(AF_INET, host)) return true;
    const std::string name = normalName(host);
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::vector<std::string> machineHostNames()
{
    std::array<char, 256> buffer{};
    // The last byte is held back and stays zero, so the name is terminated even if it was cut
    // short.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return {};
    const std::string full = normalName(buffer.data());
    const std::string label = full.substr(0, full.find('.'));
    std::vector<std::string> names{full, full + ".local"};
    // "box.lan" also yields "box" and "box.local"; a name without a dot equals its label, and
    // adding it would only make duplicates.
    if (label != full) {
        names.push_back(label);
        names.push_back(label + ".local");
    }
    return names;
}

std::vector<std::string> hostNamesOfList(std::string_view list)
{
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (!item.empty()) names.emplace_back(item);
    }
    return names;
}

}  // namespace marvolt::web
