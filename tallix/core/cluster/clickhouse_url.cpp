#include "tallix/core/clickhouse_url.h"

#include <cctype>

namespace {

bool isNameChar(char c)
{
    // The cast is needed because isalnum() is undefined for negative values, which a plain char
    // can hold.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

std::string Cclickhouse_target::base() const
{
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

// Leaves the password out, so the result can be shown.
std::string Cclickhouse_target::display() const
{
    return "http://" + (user.empty() ? std::string() : user + "@") + (ipv6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port) + "/" + database;
}

bool ClickhouseParseUrl(const std::string &url, Cclickhouse_target &target, std::string &error)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        error = "not an http:// address: '" + url + "'";
        return false;
    }
    const size_t slash = url.find('/', scheme.size());
    if (slash == std::string::npos || slash + 1 == url.size()) {
        error = "no database in '" + url + "': http://[user@]host:port/DATABASE";
        return false;
    }
    std::string authority = url.substr(scheme.size(), slash - scheme.size());
    const std::string database = url.substr(slash + 1);
    // All that follows the first slash is the database, so a further slash or a "?" is refused
    // here too.
    for (char c : database) {
        if (!isNameChar(c)) {
            error = "not a database name: '" + database + "' (letters, digits and _)";
            return false;
        }
    }
    std::string user;
    // The last '@' divides, so a user name may itself contain one.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (user.find(':') != std::string::npos) {
            error = "a password in the address shows in ps: give it in --password-file or "
                    "TALLIX_CLICKHOUSE_PASSWORD instead";
            return false;
        }
        if (user.empty()) {
            error = "an empty user name in '" + url + "'";
            return false;
        }
    }
    std::string host = authority;
    std::string port;
    bool hasPort = false;
    bool ipv6 = false;
    // Brackets keep the colons of an IPv6 address apart from the one before the port. After the
    // ']' only the end or ":port" may follow.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            error = "an IPv6 address without its ']' in '" + url + "'";
            return false;
        }
        host = authority.substr(1, close - 1);
        ipv6 = true;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                error = "not a host and port: '" + authority + "'";
                return false;
            }
            port = authority.substr(close + 2);
            hasPort = true;
        }
    } else if (authority.find(':') != std::string::npos) {
        // Split at the first colon, so an IPv6 address without brackets fails: "::1" leaves no
        // host, and "fe80::1" leaves the port ":1".
        host = authority.substr(0, authority.find(':'));
        port = authority.substr(authority.find(':') + 1);
        hasPort = true;
    }
    if (host.empty()) {
        error = "no host in '" + url + "'";
        return false;
    }
    int portNumber = 8123;
    // hasPort tells "host", which gets the default, from "host:", which is refused for its empty
    // port.
    if (hasPort) {
        portNumber = 0;
        for (char c : port) {
            // The size is checked before the next digit is added, so a long number can't overflow:
            // "99999999999" stops at its sixth digit, and the 0 set then fails the range check.
            if (!std::isdigit(static_cast<unsigned char>(c)) || portNumber > 65535) {
                portNumber = 0;
                break;
            }
            portNumber = portNumber * 10 + (c - '0');
        }
        if (port.empty() || portNumber < 1 || portNumber > 65535) {
            error = "not a port: '" + port + "'";
            return false;
        }
    }
    // The password isn't touched, since an address can't carry one.
    target.host = host;
    target.ipv6 = ipv6;
    target.port = portNumber;
    target.user = user;
    target.database = database;
    return true;
}
